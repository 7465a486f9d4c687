// A modification or a discard whose save fails at any one of its file
// operations shows the file error and no completion, and leaves the six
// files as they were; stopped at any one of them, the next start finds the
// old book or the new one in all six.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "entry/catalogue.h"
#include "entry/discard.h"
#include "entry/modification.h"
#include "store/faulty_files.h"
#include "store/save_journal.h"
#include "store/store_fixture.h"
#include "support/screen_text.h"

namespace tomel {
namespace {

using testing::FaultyFiles;
using testing::Killed;
using testing::Snapshot;
using testing::TrimmedRow;
using Files = std::map<std::string, std::string>;

struct Rewrite {
  const char* name;
  void (*run)(RunState&, FileOps&);
  std::function<void(testing::ScriptedBackend&)> keys;  // up to the save
  const char* done;                                     // the completion message
};

const Rewrite kRewrites[] = {
    {"modification of book 2", ModifyBookWith,
     [](testing::ScriptedBackend& k) {
       k.Keys("2").Key(KEY_CR).Key(KEY_HOME).Type("新しい書名").Key(KEY_CR);
       k.Key(KEY_ESC).Key(KEY_UP).Key(KEY_CR).Keys("y");
     },
     "データ保存終了しました.何かキーを押して下さい."},
    {"discard of book 2", DiscardBookWith,
     [](testing::ScriptedBackend& k) { k.Keys("2").Key(KEY_CR).Keys("yy"); },
     "破棄登録終了しました.何かキーを押して下さい."},
};

// A catalogue in a fresh directory with the dialogue's keys scripted; the
// message row is noted when the dialogue waits for its last key.
struct Attempt {
  explicit Attempt(const Rewrite& r) {
    testing::Catalogue().WriteTo(f.dir);
    f.state.record_count = 4;
    before = Snapshot(f.dir);
    r.keys(f.keys);
    f.keys.Then([this](const Console& c) { message = TrimmedRow(c, MESSAGE_ROW); }).Key(' ');
  }
  testing::StoreFixture f;
  Files before;
  std::string message;
};

TEST(RewriteFaultsTest, FailingSaveShowsTheFileErrorAndChangesNothing) {
  for (const Rewrite& rewrite : kRewrites) {
    Attempt clean(rewrite);
    FaultyFiles counter(FaultyFiles::COUNT, 0);
    rewrite.run(clean.f.state, counter);
    ASSERT_EQ(clean.message, rewrite.done) << rewrite.name;
    ASSERT_NE(Snapshot(clean.f.dir), clean.before) << rewrite.name;
    const Files after = Snapshot(clean.f.dir);
    const int operations = counter.calls();
    const int commit = counter.journal_removal();
    ASSERT_GT(operations, 20) << rewrite.name;
    ASSERT_GT(commit, 0) << rewrite.name;

    for (int at = 1; at <= operations; ++at) {
      Attempt run(rewrite);
      FaultyFiles ops(FaultyFiles::FAIL_ONCE, at);
      rewrite.run(run.f.state, ops);
      EXPECT_EQ(run.f.keys.KeysLeft(), 0u) << rewrite.name << " at " << at;
      EXPECT_EQ(run.f.state.record_count, 4);
      if (at > commit) {
        // Only the directory's sync after the journal's removal failed:
        // the save stands and is not reported as failed.
        EXPECT_EQ(run.message, rewrite.done) << rewrite.name << " failing at " << at;
        EXPECT_TRUE(Snapshot(run.f.dir) == after) << rewrite.name << " failing at " << at;
        ASSERT_EQ(run.f.state.farewell.size(), 1u);
        EXPECT_NE(run.f.state.farewell[0].find("a book was saved, but the data directory could "
                                               "not be put on disk"),
                  std::string::npos);
        continue;
      }
      EXPECT_EQ(run.message, "ファイルオープンエラー。何かキーを押して下さい")
          << rewrite.name << " failing at " << at;
      EXPECT_TRUE(Snapshot(run.f.dir) == run.before)
          << rewrite.name << " failing at " << at << " of " << operations;
      EXPECT_TRUE(run.f.state.farewell.empty());
    }
  }
}

TEST(RewriteFaultsTest, StoppedSaveLeavesTheOldBookOrTheNewOneInAllSixFiles) {
  for (const Rewrite& rewrite : kRewrites) {
    Attempt clean(rewrite);
    FaultyFiles counter(FaultyFiles::COUNT, 0);
    rewrite.run(clean.f.state, counter);
    const Files after = Snapshot(clean.f.dir);
    bool saw_old = false, saw_new = false;
    for (int at = 1; at <= counter.calls(); ++at) {
      Attempt run(rewrite);
      FaultyFiles ops(FaultyFiles::KILL, at);
      EXPECT_THROW(rewrite.run(run.f.state, ops), Killed) << rewrite.name << " at " << at;
      ASSERT_TRUE(RecoverInterruptedSave(run.f.state.paths)) << rewrite.name << " at " << at;
      const Files now = Snapshot(run.f.dir);
      EXPECT_TRUE(now == run.before || now == after) << rewrite.name << " stopped at " << at;
      saw_old = saw_old || now == run.before;
      saw_new = saw_new || now == after;
    }
    EXPECT_TRUE(saw_old && saw_new) << rewrite.name;
  }
}

}  // namespace
}  // namespace tomel
