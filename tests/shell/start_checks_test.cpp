// What a run makes sure of before it takes the screen, each refusal said on
// standard error with the directory and the reason.
#include "shell/start_checks.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "keywords/failing_files.h"
#include "shell/printable_text.h"
#include "store/faulty_files.h"
#include "store/record_files.h"
#include "store/save_journal.h"
#include "store/interrupted_save.h"
#include "store/store_fixture.h"
#include "support/session.h"
#include "support/unprivileged.h"

namespace tomel {
namespace {

using testing::Session;
using Files = std::map<std::string, std::string>;

// A file system without locks of the flock kind.
int NoLocks(int) {
  errno = ENOLCK;
  return -1;
}

struct Outcome {
  int status = 0;
  std::string errors;
};

Outcome RunCapturing(Session& session) {
  ::testing::internal::CaptureStderr();
  Outcome outcome;
  outcome.status = session.Run();
  outcome.errors = ::testing::internal::GetCapturedStderr();
  return outcome;
}

// A refused run: the message, a failure status, no listing, no key read.
void ExpectRefused(Session& session, const std::string& message) {
  const Outcome outcome = RunCapturing(session);
  EXPECT_NE(outcome.status, 0);
  EXPECT_EQ(outcome.errors, message);
  EXPECT_EQ(session.listing, "");
  EXPECT_EQ(session.keys.KeyWaits(), 0);
}

// A process that has ended, for a process id no one holds.
pid_t EndedProcess() {
  pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return child;
}

// Two books, then an append stopped once all six files hold the third and
// before the journal is removed: a journal that start-up must undo.
void StopAnAppendBeforeItsEnd(Session& session) {
  testing::WriteQuietStartFiles(session.data);
  for (int i = 0; i < RECORD_FILES; ++i)
    session.data.Write(testing::kRecordFiles[i], std::string(2 * RECORD_SIZES[i], 'b'));
  testing::InterruptSave(session.data.path() + "/", 2, APPEND_RECORD);
  ASSERT_TRUE(session.data.Exists("TOMEL.JNL"));
}

std::string UndoMessage(const std::string& dir, const std::string& file, const char* reason) {
  return "Tomel: a save in " + dir + "/ was stopped in the middle and cannot be undone: " + dir +
         "/" + file + ": " + reason +
         ".\nTomel: the files and TOMEL.JNL are left as they are; the save is undone at the "
         "first start once that is mended.\n";
}

// Once the cause is mended, the next start undoes the save: two books.
void ExpectUndoneAtTheNextStart(Session& session) {
  session.keys.Key(KEY_UP).Key(KEY_CR);
  EXPECT_EQ(session.Run(), 0);
  EXPECT_NE(session.listing.find("レコード数 2\n"), std::string::npos) << session.listing;
  EXPECT_FALSE(session.data.Exists("TOMEL.JNL"));
  for (int i = 0; i < RECORD_FILES; ++i)
    EXPECT_EQ(session.data.Read(testing::kRecordFiles[i]), std::string(2 * RECORD_SIZES[i], 'b'));
}

TEST(StartChecksTest, SaveThatCannotBeUndoneStopsTheRunAndLeavesEveryFile) {
  // The file is moved aside to "saved" and something else put in its place;
  // the mend puts the file back.
  struct Case {
    const char* what;
    const char* file;
    const char* reason;
    std::function<void(const std::string& path, const std::string& saved)> put;
  } cases[] = {
      {"a directory in a record file's place", "BK_NOTE.DAT", "Is a directory",
       [](const std::string& path, const std::string&) {
         std::filesystem::create_directory(path);
       }},
      {"a named pipe in the journal's place", "TOMEL.JNL", "not a regular file",
       [](const std::string& path, const std::string&) {
         ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
       }},
      {"a link in the journal's place", "TOMEL.JNL", "Too many levels of symbolic links",
       [](const std::string& path, const std::string& saved) {
         std::filesystem::create_symlink(saved, path);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session session;
    StopAnAppendBeforeItsEnd(session);
    const std::string path = session.data.File(c.file), saved = session.data.File("saved");
    std::filesystem::rename(path, saved);
    c.put(path, saved);
    const Files before = testing::Snapshot(session.data);
    ExpectRefused(session, UndoMessage(session.data.path(), c.file, c.reason));
    EXPECT_EQ(testing::Snapshot(session.data), before);
    std::filesystem::remove(path);
    std::filesystem::rename(saved, path);
    ExpectUndoneAtTheNextStart(session);
  }
}

// The same with a record file the user may not write, where permissions
// count.
TEST(StartChecksTest, ReadOnlyRecordFileStopsTheUndoBeforeAnyFileChanges) {
  Session session;
  StopAnAppendBeforeItsEnd(session);
  chmod(session.data.File("BK_NOTE.DAT").c_str(), 0444);
  const Files before = testing::Snapshot(session.data);
  std::vector<std::string> owned = {session.data.path()};
  for (const auto& [name, bytes] : before) owned.push_back(session.data.File(name));
  EXPECT_UNPRIVILEGED(owned, [&] {
    ExpectRefused(session, UndoMessage(session.data.path(), "BK_NOTE.DAT", "Permission denied"));
  });
  EXPECT_EQ(testing::Snapshot(session.data), before);
  chmod(session.data.File("BK_NOTE.DAT").c_str(), 0644);
  ExpectUndoneAtTheNextStart(session);
}

// Where the directory cannot be locked, a lock file beside the catalogue
// holds it: a second program, another process, is refused while the first
// runs; one left by a process that ended is taken over.
TEST(StartChecksTest, WithoutLocksALockFileKeepsASecondProgramOut) {
  Session session;
  testing::WriteQuietStartFiles(session.data);
  session.lock_directory = &NoLocks;
  const std::string dir = session.data.path();

  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t first = fork();
  ASSERT_GE(first, 0);
  if (first == 0) {
    // Only this end of each pipe: should the test end early, the read
    // below sees the end and the process goes.
    close(ready[0]);
    close(done[1]);
    DataLock lock(&NoLocks);
    char c = lock.Acquire(dir + "/") == DataLock::LOCK_TAKEN ? 'y' : 'n';
    if (write(ready[1], &c, 1) != 1) _exit(2);
    if (read(done[0], &c, 1) != 1) _exit(2);
    _exit(0);  // ends without releasing, as a killed program does
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  EXPECT_EQ(session.data.Read("TOMEL.LCK"), std::to_string(first) + "\n");
  ExpectRefused(session, "Tomel: the catalogue in " + dir +
                             "/ is in use by another Tomel (process " + std::to_string(first) +
                             ", lock file " + dir + "/TOMEL.LCK).\n");

  ASSERT_EQ(write(done[1], "x", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(first, &status, 0), first);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
  ASSERT_TRUE(session.data.Exists("TOMEL.LCK"));  // left behind

  bool checked = false;
  session.keys
      .Then([&](const Console&) {
        EXPECT_EQ(session.data.Read("TOMEL.LCK"), std::to_string(getpid()) + "\n");
        DataLock second(&NoLocks);
        EXPECT_EQ(second.Acquire(dir + "/"), DataLock::LOCK_BUSY);
        EXPECT_EQ(second.holder(), getpid());
        checked = true;
      })
      .Key(KEY_UP)
      .Key(KEY_CR);
  EXPECT_EQ(session.Run(), 0);
  EXPECT_TRUE(checked);
  EXPECT_FALSE(session.data.Exists("TOMEL.LCK"));  // removed at the end of the run
}

TEST(StartChecksTest, LockFileThatCannotBeMadeRefusesTheRun) {
  Session session;
  testing::WriteQuietStartFiles(session.data);
  session.lock_directory = &NoLocks;
  const std::string dir = session.data.path();
  std::filesystem::create_directory(session.data.File("TOMEL.LCK"));
  ExpectRefused(session, "Tomel: cannot lock the catalogue in " + dir + "/: " + dir +
                             "/TOMEL.LCK: File exists.\n");
  std::filesystem::remove(session.data.File("TOMEL.LCK"));

  // Unprivileged: a directory that may be read but not written.
  chmod(dir.c_str(), 0555);
  EXPECT_UNPRIVILEGED(std::vector<std::string>{dir}, [&] {
    ExpectRefused(session, "Tomel: cannot lock the catalogue in " + dir + "/: " + dir +
                               "/TOMEL.LCK: Permission denied.\n");
  });
  chmod(dir.c_str(), 0700);
}

TEST(StartChecksTest, DirectoryThatCannotBeListedIsRefused) {
  Session session;
  testing::WriteQuietStartFiles(session.data);
  const std::string dir = session.data.path();
  chmod(dir.c_str(), 0300);
  EXPECT_UNPRIVILEGED(std::vector<std::string>{dir}, [&] {
    ExpectRefused(session,
                  "Tomel: cannot read the catalogue directory " + dir + "/: Permission denied.\n");
  });
  chmod(dir.c_str(), 0700);
}

// A directory whose entries cannot be put on disk would fail every save
// later; the run is refused at once, before it locks anything.
TEST(StartChecksTest, DirectoryThatCannotBeSyncedIsRefused) {
  testing::TempDir dir;
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* errors = open_memstream(&text, &size);
  DataLock lock;
  testing::FailingFiles ops(testing::FailingFiles::kSyncDirectory);
  EXPECT_FALSE(OpenCatalogue(dir.path() + "/", lock, errors, ops));
  std::fclose(errors);
  EXPECT_EQ(std::string(text, size), "Tomel: cannot put the catalogue directory " + dir.path() +
                                         "/ on disk: Input/output error.\n");
  std::free(text);
  DataLock other;
  EXPECT_EQ(other.Acquire(dir.path() + "/"), DataLock::LOCK_TAKEN);
}

TEST(StartChecksTest, StaleTemporaryFilesOfEndedRunsAreRemovedAndNothingElse) {
  const std::string ended = std::to_string(EndedProcess());
  const std::string running = std::to_string(getpid());
  const std::vector<std::string> removed = {"KEYWORD.DAT." + ended + "-0.tmp",
                                            "TOMEL.ENV." + ended + "-12.tmp",
                                            "KEYWORD.BAK." + ended + "-99.tmp"};
  const std::vector<std::string> kept = {
      "KEYWORD.DAT." + running + "-0.tmp",  // a process that still runs
      "KEYWORD.DAT." + ended + "-0.TMP",
      "KEYWORD.DAT." + ended + "-0.tmp~",
      "KEYWORD.DAT." + ended + ".tmp",
      "KEYWORD.DAT." + ended + "-.tmp",
      "KEYWORD.DAT.-" + ended + "-0.tmp",
      "KEYWORD.DAT.x" + ended + "-0.tmp",
      "KEYWORD.DAT" + ended + "-0.tmp",
      "XKEYWORD.DAT." + ended + "-0.tmp",
      "BK_TITL.DAT." + ended + "-0.tmp",
      "TOMEL.ENV." + ended + "-0-1.tmp",
      "KEYWORD.DAT.0-0.tmp"};
  Session session;
  testing::WriteQuietStartFiles(session.data);
  for (const std::string& name : removed) session.data.Write(name, "left over");
  for (const std::string& name : kept) session.data.Write(name, "someone's");
  const std::string directory = "TOMEL.ENV." + ended + "-1.tmp";  // not a file
  std::filesystem::create_directory(session.data.File(directory));
  session.keys.Key(KEY_UP).Key(KEY_CR);
  EXPECT_EQ(session.Run(), 0);
  for (const std::string& name : removed) EXPECT_FALSE(session.data.Exists(name)) << name;
  for (const std::string& name : kept) EXPECT_EQ(session.data.Read(name), "someone's") << name;
  EXPECT_TRUE(std::filesystem::is_directory(session.data.File(directory)));
}

TEST(PrintableTextTest, ControlCharactersShowAsQuestionMarks) {
  struct Case {
    std::string path, shown;
  } cases[] = {
      {"/home/user/本/", "/home/user/本/"},
      {"/a\x1b]0;title\x07/", "/a?]0;title?/"},
      {"/a\x1b[2J\r\n\t/",
       "/a?[2J?"
       "?"
       "?/"},
      {"/del\x7f/", "/del?/"},
      {"/c1\xc2\x9b"
       "31m/",
       "/c1?31m/"},  // U+009B, CSI as a character
      {"/raw\x9b"
       "31m/",
       "/raw?31m/"},                         // CSI as a lone byte
      {"/nbsp\xc2\xa0/", "/nbsp\xc2\xa0/"},  // U+00A0 is no control
      {"/cut\xe6\x9c/",
       "/cut?"
       "?/"},  // a character cut short
      {"/overlong\xc0\xaf/",
       "/overlong?"
       "?/"},
      {std::string("/nul\0/", 6), "/nul?/"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PrintableText(c.path), c.shown) << c.path;
}

// A data directory whose name holds escape sequences: the start-up listing
// and the "in use" message show them as '?', never as themselves.
TEST(PrintableTextTest, ListingAndMessagesShowThePathSafely) {
  Session session;
  const std::string name = "shelf\x1b]2;owned\x07\x1b[2J";
  const std::string shown = session.data.path() +
                            "/shelf?]2;owned?"
                            "?[2J/";
  const std::string dir = session.data.File(name);
  std::filesystem::create_directory(dir);
  session.program_path = dir + "/tomel";
  session.keys.Keys("  ").Key(KEY_UP).Key(KEY_CR);
  EXPECT_EQ(session.Run(), 0);
  EXPECT_EQ(session.listing.find('\x1b'), std::string::npos);
  EXPECT_EQ(session.listing.find('\x07'), std::string::npos);
  EXPECT_NE(session.listing.find("タイトルファイル　 " + shown + "BK_TITL.DAT\n"),
            std::string::npos)
      << session.listing;
  EXPECT_NE(session.listing.find("Key word file read. " + shown + "KEYWORD.DAT"),
            std::string::npos);
  EXPECT_EQ(std::filesystem::exists(dir + "/KEYWORD.DAT"), true);  // the files went there

  DataLock holder;
  ASSERT_EQ(holder.Acquire(dir + "/"), DataLock::LOCK_TAKEN);
  Session second;
  second.program_path = session.program_path;
  ExpectRefused(second, "Tomel: the catalogue in " + shown + " is in use by another Tomel.\n");
}

}  // namespace
}  // namespace tomel
