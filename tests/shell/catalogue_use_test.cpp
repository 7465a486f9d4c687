// A run that only reads the catalogue opens it without putting the
// directory on disk, and still undoes a save stopped in the middle.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "keywords/failing_files.h"
#include "shell/data_paths.h"
#include "shell/start_checks.h"
#include "store/interrupted_save.h"
#include "store/faulty_files.h"
#include "store/record_files.h"
#include "store/save_journal.h"
#include "store/store_fixture.h"
#include "support/session.h"

namespace tomel {
namespace {

struct Opened {
  bool ok = false;
  std::string errors;
  bool locked_here = false;  // another lock is refused while it is held
};

// Opens the catalogue with file operations told to fail at kSyncDirectory, so the outcome shows
// whether the given use depends on that step. Both locks are locals, so nothing is held over from
// one call to the next.
Opened Open(const std::string& dir, CatalogueUse use) {
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* errors = open_memstream(&text, &size);
  DataLock lock;
  testing::FailingFiles ops(testing::FailingFiles::kSyncDirectory);
  Opened o;
  o.ok = OpenCatalogue(dir, lock, errors, ops, use);
  // The stream must be closed before text and size are read: open_memstream brings them up to date
  // only on a flush or close. The buffer then belongs to the caller, hence the free.
  std::fclose(errors);
  o.errors.assign(text, size);
  std::free(text);
  // Tried while the first lock is still in scope, so LOCK_BUSY means that OpenCatalogue took the
  // lock and kept it.
  DataLock other;
  o.locked_here = other.Acquire(dir) == DataLock::LOCK_BUSY;
  return o;
}

TEST(CatalogueUseTest, OnlyARunThatWritesNeedsTheDirectoryPutOnDisk) {
  testing::TempDir dir;
  const std::string path = dir.path() + "/";
  const Opened reads = Open(path, CatalogueUse::ReadOnly);
  EXPECT_TRUE(reads.ok);
  EXPECT_EQ(reads.errors, "");
  EXPECT_TRUE(reads.locked_here);

  // The same directory and the same failing step as above; only the use differs. The refused open
  // must also leave the lock free.
  const Opened writes = Open(path, CatalogueUse::ReadWrite);
  EXPECT_FALSE(writes.ok);
  EXPECT_EQ(writes.errors, "Tomel: cannot put the catalogue directory " + path +
                               " on disk: Input/output error.\n");
  EXPECT_FALSE(writes.locked_here);
}

TEST(CatalogueUseTest, AReadingRunStillUndoesAnInterruptedSave) {
  testing::TempDir dir;
  // Two books, then an append stopped once all six files hold the third and
  // before the journal is removed.
  for (int i = 0; i < RECORD_FILES; ++i)
    dir.Write(testing::kRecordFiles[i], std::string(2 * RECORD_SIZES[i], 'b'));
  testing::InterruptSave(dir.path() + "/", 2, APPEND_RECORD);
  ASSERT_TRUE(dir.Exists("TOMEL.JNL"));
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* errors = open_memstream(&text, &size);
  DataLock lock;
  // ReadOnly with the real file operations: the undo itself still changes files on disk.
  EXPECT_TRUE(OpenCatalogue(dir.path() + "/", lock, errors, SystemFiles(), CatalogueUse::ReadOnly));
  std::fclose(errors);
  const std::string d = dir.path() + "/";
  EXPECT_EQ(std::string(text, size),
            "Tomel: a save in " + d +
                " stopped in the middle was undone; the bytes beyond the record files' old ends "
                "(the save's unfinished records, or bytes written after it) were kept as " +
                d + "BK_TITL.CUT, " + d + "BK_AUTH.CUT, " + d + "BK_PUBL.CUT, " + d +
                "BK_ISBN.CUT, " + d + "BK_KEY.CUT, " + d + "BK_NOTE.CUT.\n");
  std::free(text);
  EXPECT_FALSE(dir.Exists("TOMEL.JNL"));
  // Comparing whole contents checks length and bytes together: each file is back to its two
  // records of 'b', with nothing of the third left behind.
  for (int i = 0; i < RECORD_FILES; ++i)
    EXPECT_EQ(dir.Read(testing::kRecordFiles[i]), std::string(2 * RECORD_SIZES[i], 'b'));
}

}  // namespace
}  // namespace tomel
