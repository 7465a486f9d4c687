// The save of tomel import as a whole: the words --add-keywords puts into
// the dictionary go in with the books or not at all, a save that stands is
// reported as one, and what an interrupted import left is named for what it
// is.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "store/faulty_files.h"
#include "store/save_journal.h"
#include "support/recording_files.h"
#include "tools/catalogue_fixture.h"
#include "tools/command_line.h"
#include "tools/command_tools.h"
#include "tools/tool_run.h"

namespace tomel {
namespace {

using testing::FaultyFiles;
using testing::Killed;
using testing::RecordingFiles;
using testing::RunTool;
using testing::TempDir;
using Files = std::map<std::string, std::string>;

// The real file system, but a directory's sync fails once the journal has
// been removed (the directory's disk went away just then).
class DirectorySyncFails : public FileOps {
 public:
  int Open(const char* path, int flags, mode_t mode) override {
    const int fd = real_.Open(path, flags, mode);
    if (fd >= 0 && (flags & O_DIRECTORY)) directories_.insert(fd);
    return fd;
  }
  ssize_t PRead(int fd, void* b, std::size_t n, off_t at) override {
    return real_.PRead(fd, b, n, at);
  }
  ssize_t PWrite(int fd, const void* b, std::size_t n, off_t at) override {
    return real_.PWrite(fd, b, n, at);
  }
  int FileSize(int fd, off_t& size) override { return real_.FileSize(fd, size); }
  int Fsync(int fd) override {
    if (journal_gone_ && directories_.count(fd)) {
      errno = EIO;
      return -1;
    }
    return real_.Fsync(fd);
  }
  int Ftruncate(int fd, off_t length) override { return real_.Ftruncate(fd, length); }
  int Reserve(int fd, off_t offset, off_t length) override {
    return real_.Reserve(fd, offset, length);
  }
  int Close(int fd) override {
    directories_.erase(fd);
    return real_.Close(fd);
  }
  int Rename(const char* from, const char* to) override { return real_.Rename(from, to); }
  int Unlink(const char* path) override {
    const int r = real_.Unlink(path);
    if (r == 0 && std::string(path).ends_with("TOMEL.JNL")) journal_gone_ = true;
    return r;
  }

 private:
  FileOps& real_ = SystemFiles();
  std::set<int> directories_;
  bool journal_gone_ = false;
};

// tomel import ARGS... with its save on ops.
testing::ToolResult ImportWith(std::vector<std::string> args, FileOps& ops) {
  args.insert(args.begin(), "import");
  return RunTool(args, "/nonexistent/tomel", nullptr, &ops);
}

class ImportSavesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::RawBook cat, dog;
    cat.title = "猫";
    dog.title = "犬";
    testing::WriteCatalogue(dir, {cat, dog});
    testing::WriteDictionary(dir, {"小説"});
    input.Write("books.csv", "title,year,tags\nA,2001,詩\nB,2002,小説\n");
  }
  std::vector<std::string> Args(const TempDir& into) const {
    return {"--add-keywords", input.File("books.csv"), into.path()};
  }
  std::vector<std::string> Args() const { return Args(dir); }
  // The record files and the dictionary: what must be old or new together.
  static Files Catalogue(const TempDir& of) {
    Files files;
    for (const char* name : testing::kRecordFiles) files[name] = of.Read(name);
    files["KEYWORD.DAT"] = of.Read("KEYWORD.DAT");
    return files;
  }
  Files Catalogue() const { return Catalogue(dir); }

  TempDir dir, input;
};

// Stopped at any file operation of its save, then started again, or failing
// at any one of them, the import leaves the books and the dictionary both
// as they were or both as they are meant to be.
TEST_F(ImportSavesTest, AddedKeywordsAndTheBooksAreOldOrNewTogether) {
  const Files before = Catalogue();
  Files after;
  int operations = 0;
  {
    FaultyFiles counter(FaultyFiles::COUNT, 0);
    ASSERT_EQ(ImportWith(Args(), counter).status, 0);
    operations = counter.calls();
    after = Catalogue();
    ASSERT_NE(after.at("KEYWORD.DAT"), before.at("KEYWORD.DAT"));
  }
  bool saw_old = false, saw_new = false;
  for (FaultyFiles::Mode mode : {FaultyFiles::KILL, FaultyFiles::FAIL_ONCE}) {
    for (int at = 1; at <= operations; ++at) {
      TempDir fresh;
      for (const auto& [name, bytes] : before) fresh.Write(name, bytes);
      FaultyFiles ops(mode, at);
      int status = -1;
      try {
        status = ImportWith(Args(fresh), ops).status;
      } catch (const Killed&) {
      }
      ASSERT_TRUE(RecoverInterruptedSave(BuildDataPaths(fresh.path() + "/")));
      const Files now = Catalogue(fresh);
      EXPECT_TRUE(now == before || now == after)
          << (mode == FaultyFiles::KILL ? "stopped" : "failing") << " at " << at;
      if (mode == FaultyFiles::FAIL_ONCE) {
        EXPECT_EQ(now == after, status == EXIT_DONE || status == EXIT_UNSYNCED) << at;
      }
      saw_old = saw_old || now == before;
      saw_new = saw_new || now == after;
    }
  }
  EXPECT_TRUE(saw_old && saw_new);
}

// The new dictionary is on disk, name and all, after the journal and
// before the journal's removal, which completes the save.
TEST_F(ImportSavesTest, DictionaryReachesTheDiskInsideTheJournalledSave) {
  using Kind = RecordingFiles::Kind;
  RecordingFiles ops;
  ASSERT_EQ(ImportWith(Args(), ops).status, 0);
  SCOPED_TRACE(ops.Dump());
  const std::string d = dir.path() + "/";
  const auto& events = ops.events();
  const int journal = ops.First(Kind::RENAME, d + "TOMEL.JNT");
  ASSERT_GE(journal, 0);
  int renamed = -1;
  for (int i = 0; i < static_cast<int>(events.size()); ++i)
    if (events[i].kind == Kind::RENAME && events[i].to == d + "KEYWORD.DAT") renamed = i;
  ASSERT_GT(renamed, journal);
  const std::string temp = events[renamed].path;
  const int synced = ops.Last(Kind::SYNC, temp, renamed);
  EXPECT_GT(synced, journal);
  const int removed = ops.First(Kind::UNLINK, d + "TOMEL.JNL", journal);
  ASSERT_GT(removed, renamed);
  const int name_synced = ops.First(Kind::SYNC_DIRECTORY, d, renamed);
  EXPECT_GT(name_synced, renamed);
  EXPECT_LT(name_synced, removed);
  for (const char* file : testing::kRecordFiles)
    EXPECT_LT(ops.Last(Kind::SYNC, d + file, removed), renamed) << file;
}

// Once the records are on disk and the journal removed, the books are in:
// a failing sync of the directory after that is said as such, with a
// status of its own, never as "nothing was imported".
TEST_F(ImportSavesTest, BooksInWhenOnlyTheDirectorysSyncFailsAfterwards) {
  DirectorySyncFails ops;
  const testing::ToolResult run = ImportWith(Args(), ops);
  EXPECT_EQ(run.status, EXIT_UNSYNCED);
  EXPECT_EQ(run.status, 4);
  EXPECT_EQ(run.out, "2 books appended (numbers 3 to 4)\n");
  EXPECT_EQ(run.err,
            "tomel import: the books are in, but the catalogue's directory could not be put on "
            "disk after the save (Input/output error); the next start or import puts it on "
            "disk\n");
  EXPECT_EQ(run.err.find("nothing was imported"), std::string::npos);
  EXPECT_FALSE(dir.Exists("TOMEL.JNL"));
  EXPECT_EQ(dir.Read("BK_TITL.DAT").size(), 4u * 60);
  EXPECT_NE(dir.Read("KEYWORD.DAT").find(Utf8ToSjis("詩")), std::string::npos);
  const auto check = RunTool({"check", dir.path()});
  EXPECT_EQ(check.status, 0) << check.out;
}

// A journal names the most books its import could write: an interrupted
// one is never said to have covered books the file did not hold, and its
// roll-back keeps the books it had written in .CUT files.
TEST_F(ImportSavesTest, InterruptedImportIsNamedByItsMostBooksAndItsBooksAreKept) {
  const Files before = Catalogue();
  FaultyFiles ops(FaultyFiles::KILL, 0);
  ops.KillAtUnlinkOf("TOMEL.JNL");
  EXPECT_THROW(ImportWith(Args(), ops), Killed);
  const auto check = RunTool({"check", dir.path()});
  EXPECT_NE(check.out.find("TOMEL.JNL: left by an interrupted save (at most 3 books from number "
                           "3), not yet undone"),
            std::string::npos)
      << check.out;

  const auto repair = RunTool({"check", "--repair", dir.path()});
  EXPECT_EQ(repair.status, 0) << repair.out;
  EXPECT_NE(repair.out.find("moved to BK_TITL.CUT"), std::string::npos) << repair.out;
  EXPECT_EQ(Catalogue(), before);
  for (int i = 0; i < RECORD_FILES; ++i) {
    const std::string name = testing::kRecordFiles[i];
    const std::string cut = name.substr(0, name.rfind('.')) + ".CUT";
    EXPECT_EQ(dir.Read(cut).size(), 2u * RECORD_SIZES[i]) << cut;
  }
  EXPECT_EQ(dir.Read("BK_TITL.CUT").substr(0, 1), "A");
}

// Options that cannot be read are the defaults, which stamp every book: the
// import says so. A missing TOMEL.ENV is a new catalogue's, and no fault.
TEST_F(ImportSavesTest, UnreadableSettingsAreNamed) {
  input.Write("plain.csv", "title,year\nC,2003\n");
  auto quiet = RunTool({"import", "--dry-run", input.File("plain.csv"), dir.path()});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");
  std::filesystem::create_directory(dir.File("TOMEL.ENV"));
  auto told = RunTool({"import", "--dry-run", input.File("plain.csv"), dir.path()});
  EXPECT_EQ(told.status, 0);
  EXPECT_EQ(told.err, "tomel import: " + dir.path() +
                          "/TOMEL.ENV: cannot be read; the default options are used (each book "
                          "is stamped with its registration date)\n");
}

}  // namespace
}  // namespace tomel
