// tomel backup and restore: a backup is a whole, checked catalogue or
// nothing; --keep removes only the backups it made; a restore stopped at
// any file operation leaves, after the next start, the old catalogue or the
// restored one, byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "store/data_lock.h"
#include "store/faulty_files.h"
#include "store/restore_journal.h"
#include "tools/backup_set.h"
#include "tools/catalogue_fixture.h"
#include "tools/tool_run.h"

namespace tomel {
namespace {

using testing::RawBook;
using testing::RunTool;
using testing::TempDir;
using Files = std::map<std::string, std::string>;
namespace fs = std::filesystem;

RawBook Book(const std::string& title) {
  RawBook b;
  b.title = title;
  return b;
}

// The entries of a directory, by name.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

struct Shelf {
  Shelf() {
    testing::WriteCatalogue(books, {Book("猫"), Book("犬")});
    testing::WriteDictionary(books, {"小説"});
    books.Write("TOMEL.ENV", std::string(3, '\0'));
  }
  TempDir books, disk;
};

TEST(BackupToolTest, ABackupIsTheCatalogueWholeAndChecked) {
  Shelf s;
  const Files before = testing::Snapshot(s.books);
  testing::ToolResult r = RunTool({"backup", s.disk.path(), s.books.path()});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> made = Entries(s.disk.path());
  ASSERT_EQ(made.size(), 1u);
  EXPECT_TRUE(IsBackupName(made[0])) << made[0];
  EXPECT_EQ(r.out, "backup of 2 books in " + s.disk.path() + "/" + made[0] + "\n");
  const std::string backup = s.disk.File(made[0]);
  // The eight files byte for byte, and the mark; the catalogue unchanged.
  Files copied;
  for (const auto& entry : fs::directory_iterator(backup))
    if (entry.path().filename() != BACKUP_MARK)
      copied[entry.path().filename()] = s.disk.Read(made[0] + "/" + entry.path().filename().string());
  EXPECT_EQ(copied, before);
  EXPECT_EQ(testing::Snapshot(s.books), before);
  ASSERT_TRUE(ReadBackupMark(backup + "/"));
  EXPECT_EQ(ReadBackupMark(backup + "/")->from, fs::canonical(s.books.path()).string() + "/");
  // A backup is a catalogue: tomel check finds it sound.
  EXPECT_EQ(RunTool({"check", backup}).status, 0);
  // Made twice in one second, the second takes the next name.
  ASSERT_EQ(RunTool({"backup", s.disk.path(), s.books.path()}).status, 0);
  EXPECT_EQ(Entries(s.disk.path()).size(), 2u);
}

// The copies hold the catalogue's bytes: under a umask of 022 they are open
// to no more than the files they copy.
TEST(BackupToolTest, CopiesHaveAtMostTheModeOfTheCatalogueFiles) {
  Shelf s;
  for (const auto& [name, bytes] : testing::Snapshot(s.books))
    chmod(s.books.File(name).c_str(), 0600);
  const mode_t mask = umask(022);
  testing::ToolResult r = RunTool({"backup", s.disk.path(), s.books.path()});
  umask(mask);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> made = Entries(s.disk.path());
  ASSERT_EQ(made.size(), 1u);
  for (const auto& entry : fs::directory_iterator(s.disk.File(made[0]))) {
    if (entry.path().filename() == BACKUP_MARK) continue;
    struct stat st {};
    ASSERT_EQ(stat(entry.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << entry.path();
  }
}

TEST(BackupToolTest, ARunningProgramsLockRefusesTheBackupAndNothingIsLeft) {
  Shelf s;
  DataLock running;
  ASSERT_EQ(running.Acquire(s.books.path() + "/"), DataLock::LOCK_TAKEN);
  testing::ToolResult r = RunTool({"backup", s.disk.path(), s.books.path()});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("is in use by another Tomel"), std::string::npos) << r.err;
  EXPECT_TRUE(Entries(s.disk.path()).empty());
  // A DEST that does not exist is never made.
  running.Release();
  EXPECT_EQ(RunTool({"backup", s.disk.File("unmounted"), s.books.path()}).status, 3);
  EXPECT_TRUE(Entries(s.disk.path()).empty());
}

// A backup failing or stopped at any file operation leaves nothing with a
// backup's name but a whole backup; a failure leaves nothing at all.
TEST(BackupToolTest, ABackupCutShortNeverLooksLikeOne) {
  Shelf s;
  testing::FaultyFiles counter(testing::FaultyFiles::COUNT, 0);
  ASSERT_EQ(RunTool({"backup", s.disk.path(), s.books.path()}, "/nonexistent/tomel", nullptr,
                    &counter)
                .status,
            0);
  const int operations = counter.calls();
  ASSERT_GT(operations, 20);
  for (testing::FaultyFiles::Mode mode : {testing::FaultyFiles::FAIL_ONCE,
                                          testing::FaultyFiles::KILL}) {
    for (int at = 1; at <= operations; ++at) {
      TempDir disk;
      testing::FaultyFiles ops(mode, at);
      int status = -1;
      try {
        status = RunTool({"backup", disk.path(), s.books.path()}, "/nonexistent/tomel", nullptr,
                         &ops)
                     .status;
      } catch (const testing::Killed&) {
      }
      for (const std::string& name : Entries(disk.path())) {
        if (!IsBackupName(name)) continue;
        EXPECT_TRUE(ReadBackupMark(disk.File(name) + "/")) << name << " at " << at;
        EXPECT_EQ(RunTool({"check", disk.File(name)}).status, 0) << name << " at " << at;
      }
      if (mode == testing::FaultyFiles::FAIL_ONCE && status != 0) {
        EXPECT_TRUE(Entries(disk.path()).empty()) << "failing at " << at;
      }
    }
  }
}

TEST(BackupToolTest, KeepRemovesOnlyTheOldestOfItsOwnBackups) {
  Shelf s;
  // Backups of earlier days, as this command made them.
  const char* const old[] = {"tomel-20261201-080000", "tomel-20261202-080000",
                             "tomel-20261202-080000-2", "tomel-20261202-080000-10"};
  for (const char* name : old) {
    ASSERT_EQ(RunTool({"backup", s.disk.path(), s.books.path()}).status, 0);
    for (const std::string& made : Entries(s.disk.path()))
      if (made.starts_with("tomel-2026122")) fs::rename(s.disk.File(made), s.disk.File(name));
  }
  // What it did not make: a name without a mark, a link to a backup, a
  // marked backup with a file of the user's, other names.
  fs::create_directory(s.disk.File("tomel-20261101-080000"));
  s.disk.Write("tomel-20261101-080000/BK_TITL.DAT", "mine");
  TempDir elsewhere;
  ASSERT_EQ(RunTool({"backup", elsewhere.path(), s.books.path()}).status, 0);
  const std::string outside = elsewhere.File(Entries(elsewhere.path())[0]);
  fs::create_directory_symlink(outside, s.disk.File("tomel-20261102-080000"));
  fs::copy(s.disk.File(old[0]), s.disk.File("tomel-20261103-080000"));
  s.disk.Write("tomel-20261103-080000/notes.txt", "mine");
  fs::create_directory(s.disk.File("tomel-2026"));

  testing::ToolResult r = RunTool({"backup", "--keep", "2", s.disk.path(), s.books.path()});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> left = Entries(s.disk.path());
  // The newest two of its own stay (the -10 sorts after -2); the rest go.
  ASSERT_EQ(left.size(), 6u) << r.out;
  EXPECT_EQ(left[0], "tomel-2026");
  EXPECT_EQ(left[1], "tomel-20261101-080000");
  EXPECT_EQ(left[2], "tomel-20261102-080000");
  EXPECT_EQ(left[3], "tomel-20261103-080000");
  EXPECT_EQ(left[4], "tomel-20261202-080000-10");
  EXPECT_TRUE(left[5].starts_with("tomel-2026122")) << left[5];
  EXPECT_EQ(s.disk.Read("tomel-20261101-080000/BK_TITL.DAT"), "mine");
  EXPECT_EQ(Entries(outside).size(), 9u);  // the eight files and the mark, untouched
  EXPECT_EQ(s.disk.Read("tomel-20261103-080000/notes.txt"), "mine");
  EXPECT_TRUE(fs::exists(s.disk.File("tomel-20261103-080000/BK_TITL.DAT")));
  EXPECT_NE(r.err.find("kept " + s.disk.path() + "/tomel-20261103-080000"), std::string::npos)
      << r.err;
  EXPECT_EQ(RunTool({"backup", "--keep", "0", s.disk.path(), s.books.path()}).status, 2);
}

TEST(RestoreToolTest, ABackupChangedSinceOrUnsoundIsRefused) {
  Shelf s;
  ASSERT_EQ(RunTool({"backup", s.disk.path(), s.books.path()}).status, 0);
  const std::string backup = s.disk.File(Entries(s.disk.path())[0]);
  const Files before = testing::Snapshot(s.books);
  s.disk.Write(Entries(s.disk.path())[0] + "/BK_NOTE.DAT", std::string(960, 'x'));
  testing::ToolResult changed = RunTool({"restore", backup, s.books.path()});
  EXPECT_EQ(changed.status, 1);
  EXPECT_NE(changed.err.find("BK_NOTE.DAT: not as the backup made it"), std::string::npos)
      << changed.err;
  // A copy made by hand is restored only when tomel check finds it sound.
  TempDir hand;
  testing::WriteCatalogue(hand, {Book("猫")});
  hand.Write("BK_NOTE.DAT", "torn");
  testing::ToolResult torn = RunTool({"restore", hand.path(), s.books.path()});
  EXPECT_EQ(torn.status, 1);
  EXPECT_NE(torn.err.find("tomel check finds faults in the backup"), std::string::npos);
  TempDir empty;
  EXPECT_EQ(RunTool({"restore", empty.path(), s.books.path()}).status, 1);
  EXPECT_EQ(RunTool({"restore", s.books.path(), s.books.path()}).status, 2);
  EXPECT_EQ(testing::Snapshot(s.books), before);
  EXPECT_EQ(Entries(s.books.path()).size(), before.size());
}

// The catalogue to restore into (with TOMEL.ENV, which the backup lacks)
// and a backup of another one.
struct RestoreCase {
  RestoreCase() {
    TempDir other;
    testing::WriteCatalogue(other, {Book("鳥"), Book("魚"), Book("虫")});
    testing::WriteDictionary(other, {"詩"});
    EXPECT_EQ(RunTool({"backup", disk.path(), other.path()}).status, 0);
    backup = disk.File(Entries(disk.path())[0]);
    restored = testing::Snapshot(other);
  }
  void Fresh(TempDir& books) {
    testing::WriteCatalogue(books, {Book("猫"), Book("犬")});
    testing::WriteDictionary(books, {"小説"});
    books.Write("TOMEL.ENV", std::string(3, '\0'));
  }
  TempDir disk;
  std::string backup;
  Files restored;
};

TEST(RestoreToolTest, ARestoreKeepsTheFilesBeforeAndCanItselfBeUndone) {
  RestoreCase c;
  TempDir books;
  c.Fresh(books);
  const Files old = testing::Snapshot(books);
  testing::ToolResult r = RunTool({"restore", c.backup, books.path()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(testing::Snapshot(books), c.restored);
  std::string kept;
  for (const std::string& name : Entries(books.path()))
    if (name.starts_with("tomel-before-restore-")) kept = name;
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(r.out, "restored 3 books from " + c.backup + "/; the files before are kept in " +
                       books.path() + "/" + kept + "\n");
  // The files kept are a backup of their own: restored, the old catalogue
  // is back byte for byte.
  ASSERT_EQ(RunTool({"restore", books.File(kept), books.path()}).status, 0);
  EXPECT_EQ(testing::Snapshot(books), old);
}

TEST(RestoreToolTest, ARestoreStoppedAtAnyOperationIsTheOldOrTheRestoredCatalogue) {
  RestoreCase c;
  int operations = 0;
  {
    TempDir books;
    c.Fresh(books);
    testing::FaultyFiles counter(testing::FaultyFiles::COUNT, 0);
    ASSERT_EQ(RunTool({"restore", c.backup, books.path()}, "/nonexistent/tomel", nullptr, &counter)
                  .status,
              0);
    operations = counter.calls();
  }
  ASSERT_GT(operations, 30);
  bool saw_old = false, saw_new = false;
  for (int at = 1; at <= operations; ++at) {
    // Stopped in the restore, then once in each step of the next start's
    // finishing of it, then a start that completes.
    for (int again = 0; again < 60; ++again) {
      TempDir books;
      c.Fresh(books);
      const Files old = testing::Snapshot(books);
      testing::FaultyFiles ops(testing::FaultyFiles::KILL, at);
      EXPECT_THROW(RunTool({"restore", c.backup, books.path()}, "/nonexistent/tomel", nullptr, &ops),
                   testing::Killed);
      bool stopped_again = false;
      if (again > 0) {
        testing::FaultyFiles next(testing::FaultyFiles::KILL, again);
        FileProblem problem;
        try {
          FinishInterruptedRestore(BuildDataPaths(books.path() + "/"), next, problem);
        } catch (const testing::Killed&) {
          stopped_again = true;
        }
      }
      // The next start: any command that opens the catalogue.
      testing::ToolResult start = RunTool({"loans", books.path()});
      ASSERT_EQ(start.status, 1) << "stopped at " << at << ": " << start.err;
      const Files now = testing::Snapshot(books);
      EXPECT_TRUE(now == old || now == c.restored)
          << "stopped at " << at << " of " << operations << ", then at " << again;
      EXPECT_FALSE(books.Exists("TOMEL.RST"));
      saw_old = saw_old || now == old;
      saw_new = saw_new || now == c.restored;
      if (!stopped_again) break;
    }
  }
  EXPECT_TRUE(saw_old && saw_new);
}

// tomel check names it; every other run refuses to work on the files.
TEST(RestoreToolTest, ADamagedRestoreJournalKeepsEveryRunAway) {
  TempDir books;
  testing::WriteCatalogue(books, {Book("猫")});
  books.Write("TOMEL.RJL", "TOMEL restore 1\nbefore ../x\n");
  const Files before = testing::Snapshot(books);
  testing::ToolResult check = RunTool({"check", books.path()});
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.out.find("TOMEL.RJL: a restore stopped in the middle"), std::string::npos)
      << check.out;
  testing::ToolResult r = RunTool({"loans", books.path()});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("a restore of a backup into"), std::string::npos) << r.err;
  EXPECT_EQ(testing::Snapshot(books), before);
}

}  // namespace
}  // namespace tomel
