// A save stopped or failing at any one of its file operations leaves the six
// record files parallel: as they were, or (stopped only) holding the new
// book.
#include "store/save_journal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <utility>

#include "store/faulty_files.h"
#include "store/store_fixture.h"
#include "support/screen_text.h"

namespace tomel {
namespace {

using testing::FaultyFiles;
using testing::Killed;
using testing::Snapshot;
using testing::TrimmedRow;
using Files = std::map<std::string, std::string>;

struct Scenario {
  const char* name;
  std::function<void(testing::StoreFixture&)> setup;
  int32_t n;
};

const Scenario kScenarios[] = {
    {"append to two books", [](testing::StoreFixture& f) { f.WriteBooks(2); }, APPEND_RECORD},
    {"rewrite of book 2 of 3", [](testing::StoreFixture& f) { f.WriteBooks(3); }, 1},
    {"rewrite of the only book", [](testing::StoreFixture& f) { f.WriteBooks(1); }, 0},
    {"first book of an empty directory", [](testing::StoreFixture&) {}, APPEND_RECORD},
    {"first book beside stray files",
     [](testing::StoreFixture& f) {
       f.WriteBooks(3);
       f.dir.Remove("BK_TITL.DAT");
       f.dir.Write("BK_ISBN.DAT", "");
       f.state.record_count = 0;
     },
     APPEND_RECORD},
};

// A fresh catalogue of the scenario with the book to save in memory.
struct Attempt {
  explicit Attempt(const Scenario& s) {
    s.setup(f);
    f.FillBook();
    before = Snapshot(f.dir);
    count_before = f.state.record_count;
  }
  testing::StoreFixture f;
  Files before;
  int32_t count_before = 0;
  std::string message;
};

// The files after a clean save of the scenario, and how many operations it
// takes.
Files SavedFiles(const Scenario& s, int& operations, int* journal_removal = nullptr) {
  Attempt run(s);
  FaultyFiles counter(FaultyFiles::COUNT, 0);
  EXPECT_EQ(SaveBookWith(run.f.state, s.n, counter), 0) << s.name;
  operations = counter.calls();
  if (journal_removal != nullptr) *journal_removal = counter.journal_removal();
  return Snapshot(run.f.dir);
}

TEST(SaveJournalTest, SaveFailingAtAnyOperationChangesNothing) {
  for (const Scenario& s : kScenarios) {
    int operations = 0, commit = 0;
    const Files after = SavedFiles(s, operations, &commit);
    ASSERT_GT(operations, 20) << s.name;
    ASSERT_GT(commit, 0) << s.name;
    for (FaultyFiles::Mode mode : {FaultyFiles::FAIL_ONCE, FaultyFiles::FAIL_FROM}) {
      for (int at = 1; at <= operations; ++at) {
        Attempt run(s);
        FaultyFiles ops(mode, at);
        run.f.keys.Then([&](const Console& c) { run.message = TrimmedRow(c, MESSAGE_ROW); })
            .Key('x');
        EXPECT_EQ(SaveBookWith(run.f.state, s.n, ops), -3) << s.name << " at " << at;
        EXPECT_EQ(run.message, "ファイルオープンエラー。何かキーを押して下さい");
        EXPECT_EQ(run.f.state.record_count, run.count_before);
        if (mode == FaultyFiles::FAIL_ONCE) {
          EXPECT_TRUE(Snapshot(run.f.dir) == run.before)
              << s.name << " failing once at " << at << " of " << operations;
          continue;
        }
        // The disk stays broken: what the save could not put back is put
        // back by the next start. Only when it broke after the save was
        // complete (the journal gone) may the new book stay.
        FaultyFiles next_start(FaultyFiles::COUNT, 0);
        EXPECT_TRUE(RecoverInterruptedSave(run.f.state.paths, next_start))
            << s.name << " at " << at;
        const Files recovered = Snapshot(run.f.dir);
        EXPECT_TRUE(recovered == run.before || (at > commit && recovered == after))
            << s.name << " failing from " << at << " of " << operations;
      }
    }
  }
}

TEST(SaveJournalTest, SaveStoppedAtAnyOperationIsWholeOrUndoneAtTheNextStart) {
  for (const Scenario& s : kScenarios) {
    int operations = 0;
    const Files after = SavedFiles(s, operations);
    bool saw_old = false, saw_new = false;
    for (int at = 1; at <= operations; ++at) {
      // Stopped once in the save, then once more in each step of the
      // recovery of the next start, then a start that completes.
      for (int recovery_stop = 0;; ++recovery_stop) {
        Attempt run(s);
        FaultyFiles ops(FaultyFiles::KILL, at);
        EXPECT_THROW(SaveBookWith(run.f.state, s.n, ops), Killed) << s.name << " at " << at;
        bool stopped_again = false;
        if (recovery_stop > 0) {
          FaultyFiles again(FaultyFiles::KILL, recovery_stop);
          try {
            RecoverInterruptedSave(run.f.state.paths, again);
          } catch (const Killed&) {
            stopped_again = true;
          }
        }
        FaultyFiles next_start(FaultyFiles::COUNT, 0);
        ASSERT_TRUE(RecoverInterruptedSave(run.f.state.paths, next_start));
        const Files now = Snapshot(run.f.dir);
        EXPECT_TRUE(now == run.before || now == after)
            << s.name << " stopped at " << at << ", recovery stopped at " << recovery_stop;
        saw_old = saw_old || now == run.before;
        saw_new = saw_new || now == after;
        if (recovery_stop > 0 && !stopped_again) break;
        if (recovery_stop > 100) break;
      }
    }
    EXPECT_TRUE(saw_old && saw_new) << s.name;
  }
}

TEST(SaveJournalTest, JournalLeftBehindIsRolledBackBeforeTheNextStartCountsTheBooks) {
  testing::Session session;
  testing::WriteQuietStartFiles(session.data);
  for (int i = 0; i < RECORD_FILES; ++i)
    session.data.Write(testing::kRecordFiles[i], std::string(2 * RECORD_SIZES[i], 'b'));
  {
    testing::StoreFixture f;
    f.state.paths = BuildDataPaths(session.data.path() + "/");
    f.state.record_count = 2;
    f.FillBook();
    // Stopped when the six files hold the new record, before the journal
    // is removed.
    FaultyFiles ops(FaultyFiles::KILL, 0);
    ops.KillAtUnlinkOf("TOMEL.JNL");
    EXPECT_THROW(SaveBookWith(f.state, APPEND_RECORD, ops), Killed);
    ASSERT_TRUE(session.data.Exists("TOMEL.JNL"));
    ASSERT_EQ(session.data.Read("BK_TITL.DAT").size(), 180u);
  }
  session.keys.Key(KEY_UP).Key(KEY_CR);
  EXPECT_EQ(session.Run(), 0);
  EXPECT_NE(session.listing.find("レコード数 2\n"), std::string::npos) << session.listing;
  EXPECT_FALSE(session.data.Exists("TOMEL.JNL"));
  for (int i = 0; i < RECORD_FILES; ++i) {
    EXPECT_EQ(session.data.Read(testing::kRecordFiles[i]), std::string(2 * RECORD_SIZES[i], 'b'));
  }
}

TEST(SaveJournalTest, JournalCutWhileBeingWrittenIsOnlyRemoved) {
  testing::StoreFixture f;
  f.WriteBooks(2);
  const Files before = Snapshot(f.dir);
  for (const std::string& junk :
       {std::string(), std::string("TOMELJNL\x01"), std::string(300, '\0'),
        std::string("TOMELJNL") + std::string(200, '\xFF') + "JNLWHOLE"}) {
    f.dir.Write("TOMEL.JNL", junk);
    EXPECT_TRUE(RecoverInterruptedSave(f.state.paths));
    EXPECT_EQ(Snapshot(f.dir), before);
  }
}

TEST(SaveJournalTest, NamedPipeInTheJournalsPlaceHoldsNothingUpAndNoSaveGoesAhead) {
  testing::StoreFixture f;
  f.WriteBooks(1);
  const std::string pipe = JournalPath(f.state.paths);
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  auto recovered = std::async(std::launch::async, [&] { return RecoverInterruptedSave(f.state.paths); });
  if (recovered.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    int writer = open(pipe.c_str(), O_WRONLY | O_NONBLOCK);  // lets the reader go
    if (writer >= 0) close(writer);
    recovered.wait();
    FAIL() << "start-up waited on the named pipe";
  }
  EXPECT_FALSE(recovered.get());

  // What is in the journal's place cannot be dealt with, so no save writes.
  f.FillBook();
  const Files before = Snapshot(f.dir);
  std::string shown;
  f.keys.Then([&](const Console& c) { shown = TrimmedRow(c, MESSAGE_ROW); }).Key('x');
  EXPECT_EQ(SaveBook(f.state, APPEND_RECORD), -3);
  EXPECT_EQ(shown, "ファイルオープンエラー。何かキーを押して下さい");
  EXPECT_EQ(Snapshot(f.dir), before);
  EXPECT_EQ(f.state.record_count, 1);
}

}  // namespace
}  // namespace tomel
