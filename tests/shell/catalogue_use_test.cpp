// A run that only reads the catalogue opens it without putting the
// directory on disk, and still undoes a save stopped in the middle.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "keywords/failing_files.h"
#include "shell/start_checks.h"
#include "support/session.h"

namespace tomel {
namespace {

struct Opened {
  bool ok = false;
  std::string errors;
  bool locked_here = false;  // another lock is refused while it is held
};

Opened Open(const std::string& dir, CatalogueUse use) {
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* errors = open_memstream(&text, &size);
  DataLock lock;
  testing::FailingFiles ops(testing::FailingFiles::kSyncDirectory);
  Opened o;
  o.ok = OpenCatalogue(dir, lock, errors, ops, use);
  std::fclose(errors);
  o.errors.assign(text, size);
  std::free(text);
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

  const Opened writes = Open(path, CatalogueUse::ReadWrite);
  EXPECT_FALSE(writes.ok);
  EXPECT_EQ(writes.errors, "Tomel: cannot put the catalogue directory " + path +
                               " on disk: Input/output error.\n");
  EXPECT_FALSE(writes.locked_here);
}

TEST(CatalogueUseTest, AReadingRunStillUndoesAnInterruptedSave) {
  testing::TempDir dir;
  // A journal cut short: the save stopped before it wrote any record file.
  dir.Write("TOMEL.JNL", "TOMELJNL cut short");
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* errors = open_memstream(&text, &size);
  DataLock lock;
  EXPECT_TRUE(OpenCatalogue(dir.path() + "/", lock, errors, SystemFiles(), CatalogueUse::ReadOnly));
  std::fclose(errors);
  EXPECT_EQ(std::string(text, size), "");
  std::free(text);
  EXPECT_FALSE(dir.Exists("TOMEL.JNL"));
}

}  // namespace
}  // namespace tomel
