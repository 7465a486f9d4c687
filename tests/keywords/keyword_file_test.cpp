/*
 * Checks how the keyword dictionary is read from KEYWORD.DAT into the slots and written back, with
 * real files in a temporary directory and with file operations made to fail at a chosen step.
 * Loading sets the flags that saving goes by: unchanged decides whether anything is written,
 * load_was_cut whether the old file must first be kept under another name. Tests put words
 * straight into the slots and clear unchanged themselves, as an edit would. Messages to the user
 * wait for a key, so their answers have to be queued before the call that shows them.
 */
#include "keywords/keyword_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "console/codec.h"
#include "keywords/failing_files.h"
#include "support/screen_text.h"
#include "support/scripted_backend.h"
#include "support/session.h"
#include "support/test_run.h"

namespace tomel {
namespace {

using testing::DirectoryNames;
using testing::FailingFiles;
using testing::ScriptedBackend;
using testing::TempDir;
using testing::TrimmedRow;
using Names = std::vector<std::string>;

const char* const kMessage = "キーワード定義ファイルのエラーです。何かキーを押して下さい";

// Builds the exact form a rewrite gives the file: one line for each slot, empty or not.
// CrLfLines({"a", "b"}) is those two lines and 254 bare line ends.
std::string CrLfLines(const std::vector<std::string>& texts) {
  std::string file;
  for (int i = 0; i < KEYWORD_SLOTS; ++i) {
    if (i < static_cast<int>(texts.size())) file += texts[i];
    file += "\r\n";
  }
  return file;
}

class KeywordFileTest : public ::testing::Test, public testing::TestRun {
 protected:
  std::string Path() const { return dir.File("KEYWORD.DAT"); }
  // Answers `count` messages, each checked to be the dictionary's.
  void Answer(int count) {
    // Queues a check and a key for each message and shows nothing itself. A message that was not
    // expected finds no key here, so tests also compare KeyWaits().
    for (int i = 0; i < count; ++i) {
      keys.Then([](const Console& c) { EXPECT_EQ(TrimmedRow(c, MESSAGE_ROW), kMessage); });
      keys.Keys(" ");
    }
  }
  void Load(FileOps& ops = SystemFiles()) { LoadKeywordFile(state, Path(), ops); }
  void Save(FileOps& ops = SystemFiles()) { SaveKeywordFile(state, Path(), ops); }
  // Leaves the unchanged flag as it is; a test that wants the slot written has to set the flag to
  // 0 as well.
  void SetSlot(int slot, const std::string& sjis) {
    std::memcpy(state.keywords.slots[slot].data(), sjis.c_str(), sjis.size() + 1);
  }
  // The slots' texts up to the last one that is not empty.
  std::vector<std::string> Slots() const {
    std::vector<std::string> texts;
    // Empty slots between two words stay in the list, so a word in the wrong slot still shows;
    // just the empty tail is removed, which spares the tests 256 expected entries.
    for (int i = 0; i < KEYWORD_SLOTS; ++i) texts.emplace_back(state.keywords.Text(i));
    while (!texts.empty() && texts.back().empty()) texts.pop_back();
    return texts;
  }

  TempDir dir;
};

TEST_F(KeywordFileTest, LinesAsATextReadDeliversThem) {
  std::string lines300;
  std::vector<std::string> first256;
  for (int i = 1; i <= 300; ++i) {
    lines300 += "k" + std::to_string(i) + "\r\n";
    if (i <= 256) first256.push_back("k" + std::to_string(i));
  }
  // Twenty bytes are the longest text a line may hold, and ten double-byte characters come to the
  // same length. One byte more cuts the load.
  const std::string twenty(20, 't');
  const std::string ten_kanji = "あいうえおかきくけこ"_sj;
  // 255 empty texts put the next one into slot 255, the last.
  std::vector<std::string> last_slot_twenty(KEYWORD_SLOTS - 1);
  last_slot_twenty.push_back(twenty);
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> slots;
    int messages;
  } cases[] = {
      {"empty file", "", {}, 0},
      {"short file", "一\r\n\r\n二\r\n"_sj, {"一"_sj, "", "二"_sj}, 0},
      {"more than 256 lines", lines300, first256, 0},
      {"line 257 too long is never read", CrLfLines({}) + std::string(30, 'x') + "\r\n", {}, 0},
      {"20 bytes", twenty + "\r\nnext\r\n", {twenty, "next"}, 0},
      {"ten double-byte characters", ten_kanji + "\r\n", {ten_kanji}, 0},
      {"21 bytes", "a\r\n" + twenty + "u\r\nc\r\n", {"a"}, 1},
      {"last line without line end", "a\r\nb", {"a"}, 0},
      {"21-byte last line without line end", "a\r\n" + twenty + "u", {"a"}, 0},
      {"Ctrl-Z inside a line that would be too long",
       "a\r\n" + std::string(10, 'x') + "\x1a" + twenty + "\r\n",
       {"a"},
       0},
      {"20 bytes in the last slot, then a long line 257",
       std::string(255, '\n') + twenty + "\n" + std::string(21, 'z') + "\n", last_slot_twenty, 0},
      {"Ctrl-Z ends the file", "a\r\nb\x1a\r\nc\r\n", {"a"}, 0},
      {"Ctrl-Z at a line start", std::string("a\r\n\x1a") + "b\r\n", {"a"}, 0},
      {"CR anywhere", "\ra\rb\r\r\nc\r\n\r", {"ab", "c"}, 0},
      {"LF only", "a\nb\n", {"a", "b"}, 0},
      {"any bytes, a NUL ends the text",
       std::string("\xff\xfe\x80\x01\n") + std::string("ab\0cd\n", 6),
       {"\xff\xfe\x80\x01", "ab"},
       0},
      {"a NUL does not hide a 300-byte line",
       std::string("ab\0", 3) + std::string(300, 'y') + "\n",
       {},
       1},
      {"megabytes without a line end", std::string(5 << 20, 'x'), {}, 1},
      {"megabytes of line ends", std::string(4 << 20, '\n'), {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Write("KEYWORD.DAT", c.bytes);
    // The old word and the 0 in the flag are there to be overwritten: a load has to empty the
    // table first and end with unchanged at 1, even when it was cut.
    SetSlot(7, "left over");
    state.keywords.unchanged = 0;
    // The counter runs on over all cases, so each case compares the difference.
    int waits = keys.KeyWaits();
    Answer(c.messages);
    Load();
    EXPECT_EQ(keys.KeyWaits() - waits, c.messages);
    EXPECT_EQ(Slots(), c.slots);
    EXPECT_EQ(state.keywords.unchanged, 1);
    EXPECT_EQ(state.keywords.load_was_cut, c.messages == 1);
  }
}

TEST_F(KeywordFileTest, NoFileToReadLeavesTheTableEmptyAndToBeWritten) {
  SetSlot(0, "old");
  Answer(1);
  Load();  // missing
  EXPECT_EQ(Slots(), Names{});
  // 0 although nobody edited anything: this is what makes the next save create the file.
  EXPECT_EQ(state.keywords.unchanged, 0);
  EXPECT_FALSE(state.keywords.file_kept);

  // Something that cannot be read is no missing file: it is kept, and the
  // empty table is nothing to write.
  std::filesystem::create_directory(Path());
  // The directory made above has the dictionary's name, so there is something at the path but no
  // text to read. With unchanged at 1 a save leaves it alone.
  Answer(1);
  Load();
  EXPECT_EQ(state.keywords.unchanged, 1);
  EXPECT_TRUE(state.keywords.file_kept);
  // The name has to be free again, since mkfifo fails on one that exists.
  std::filesystem::remove(Path());

  // Opening a named pipe for reading normally blocks until someone opens it for writing. No one
  // does here, so a loader that waited would hang the test.
  ASSERT_EQ(mkfifo(Path().c_str(), 0600), 0);  // must not wait for a writer
  Answer(1);
  Load();
  EXPECT_EQ(state.keywords.unchanged, 1);
  EXPECT_TRUE(state.keywords.file_kept);
  EXPECT_EQ(keys.KeyWaits(), 3);
}

TEST_F(KeywordFileTest, ReadErrorInTheMiddleCountsAsACutLoad) {
  std::string file;
  // Nineteen letters and CR LF make 21 bytes a line. The file has to be longer than the 4096 bytes
  // that arrive before the error.
  for (int i = 0; i < 300; ++i) file += std::string(19, 'a' + i % 26) + "\r\n";  // 6300 bytes
  dir.Write("KEYWORD.DAT", file);
  FailingFiles ops(FailingFiles::kRead);
  Answer(1);
  Load(ops);
  EXPECT_EQ(Slots().size(), 4096u / 21);
  EXPECT_TRUE(state.keywords.load_was_cut);
  EXPECT_EQ(state.keywords.unchanged, 1);
}

TEST_F(KeywordFileTest, WrittenAs256CrLfLinesOnlyWhenChanged) {
  dir.Write("KEYWORD.DAT", "a\nb\n");
  Load();
  // The file has two lines ending in a bare LF; a rewrite would turn them into 256 lines with CR
  // LF, so the comparison would show any write.
  Save();  // unchanged: the file keeps its form
  EXPECT_EQ(dir.Read("KEYWORD.DAT"), "a\nb\n");

  SetSlot(5, "五"_sj);
  state.keywords.unchanged = 0;
  Save();
  EXPECT_EQ(dir.Read("KEYWORD.DAT"), CrLfLines({"a", "b", "", "", "", "五"_sj}));
  EXPECT_EQ(DirectoryNames(dir.path()), Names{"KEYWORD.DAT"});  // no copy, no temporary
}

TEST_F(KeywordFileTest, MissingFileIsCreatedAtShutdown) {
  Answer(1);
  // The one queued answer belongs to this call. The save after it has to do without a message.
  Load();
  Save();
  EXPECT_EQ(dir.Read("KEYWORD.DAT"), CrLfLines({}));
}

TEST_F(KeywordFileTest, CutLoadKeepsTheFileAsKeywordBakBeforeTheRewrite) {
  // The second line is one byte too long, so just "a" reaches the slots, and the third line would
  // be gone after a rewrite from the table.
  const std::string original = "a\r\n" + std::string(21, 'x') + "\r\nlost otherwise\r\n";
  dir.Write("KEYWORD.DAT", original);
  Answer(1);
  Load();
  Save();  // not edited: nothing is written
  EXPECT_EQ(DirectoryNames(dir.path()), Names{"KEYWORD.DAT"});

  SetSlot(1, "b");
  state.keywords.unchanged = 0;
  Save();
  // The copy holds the file's own bytes, including the two lines that never came into the table.
  EXPECT_EQ(dir.Read("KEYWORD.BAK"), original);
  EXPECT_EQ(dir.Read("KEYWORD.DAT"), CrLfLines({"a", "b"}));
  EXPECT_EQ(DirectoryNames(dir.path()), (Names{"KEYWORD.BAK", "KEYWORD.DAT"}));
}

TEST_F(KeywordFileTest, FailedWriteIsReportedAndLeavesTheOldFile) {
  const std::string original = "a\r\nb\r\n";
  // The same step fails for the rewrite and for the attempt at KEYWORD.NEW, as both go through the
  // same ops. Whichever step it is, the old bytes stay and no half-written file is left in the
  // directory.
  for (auto step : {FailingFiles::kCreate, FailingFiles::kWrite, FailingFiles::kFsync,
                    FailingFiles::kClose, FailingFiles::kRename}) {
    SCOPED_TRACE(step);
    dir.Write("KEYWORD.DAT", original);
    Load();
    SetSlot(0, "new");
    state.keywords.unchanged = 0;
    FailingFiles ops(step);
    int waits = keys.KeyWaits();
    Answer(1);
    // The state lives on from one step to the next, so the results of the step before have to go
    // first.
    state.farewell.clear();
    state.dictionary_edits_lost = false;
    Save(ops);
    EXPECT_EQ(keys.KeyWaits() - waits, 1);
    EXPECT_EQ(dir.Read("KEYWORD.DAT"), original);
    EXPECT_EQ(DirectoryNames(dir.path()), Names{"KEYWORD.DAT"});
    // KEYWORD.NEW could not be written either: the run is to end saying
    // so, and which edits are lost.
    EXPECT_TRUE(state.dictionary_edits_lost);
    // The farewell counts keywords from 1, so slot 0 is "keyword 1". Slot 1 was not touched and is
    // not named.
    EXPECT_EQ(state.farewell, std::vector<std::string>{
                                  "KEYWORD.DAT could not be rewritten and is left as it was, and "
                                  "the edited dictionary could not be kept as KEYWORD.NEW either: "
                                  "the edits to keyword 1 are lost."});
  }
}

// Files kept beside the dictionary hold its words: they are open to no
// more than KEYWORD.DAT, whatever the umask.
TEST_F(KeywordFileTest, KeptDictionariesHaveAtMostTheDictionarysMode) {
  // Only the rename over KEYWORD.DAT fails: the edits go to KEYWORD.NEW.
  class DictionaryStaysOld : public FailingFiles {
   public:
    // Renames to other names still go through, which is what lets KEYWORD.NEW come into being.
    // errno is set because a failed system call would set it too.
    int Rename(const char* from, const char* to) override {
      if (std::string(to).ends_with("KEYWORD.DAT")) {
        errno = EIO;
        return -1;
      }
      return FailingFiles::Rename(from, to);
    }
  };
  // With 022 a new file would usually come out as 0644, so the 0600 expected below has to come
  // from KEYWORD.DAT itself.
  const mode_t mask = umask(022);
  dir.Write("KEYWORD.DAT", "a\r\n" + std::string(21, 'x') + "\r\n");
  chmod(Path().c_str(), 0600);
  Answer(1);
  Load();
  SetSlot(1, "b");
  state.keywords.unchanged = 0;
  DictionaryStaysOld ops;
  Answer(1);
  Save(ops);
  // The mask belongs to the whole process. It is put back before the ASSERTs, which may leave the
  // test early.
  umask(mask);
  struct stat st {};
  // The backup exists because the 21-byte line cut the load. The mask 0777 takes the file type
  // bits out of st_mode.
  ASSERT_EQ(stat(dir.File("KEYWORD.BAK").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(dir.File("KEYWORD.NEW").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(dir.Read("KEYWORD.NEW"), CrLfLines({"a", "b"}));
}

TEST_F(KeywordFileTest, NoBackupNoRewriteAfterACutLoad) {
  const std::string original = std::string(25, 'x') + "\r\n";
  dir.Write("KEYWORD.DAT", original);
  Answer(1);
  Load();
  // The flag alone asks for a write; no slot was altered. As writing fails, the backup cannot be
  // made, and KEYWORD.DAT must then keep its long line.
  state.keywords.unchanged = 0;
  FailingFiles ops(FailingFiles::kWrite);
  Answer(1);
  Save(ops);
  EXPECT_EQ(dir.Read("KEYWORD.DAT"), original);
  EXPECT_EQ(DirectoryNames(dir.path()), Names{"KEYWORD.DAT"});
  EXPECT_EQ(keys.KeyWaits(), 2);
}

// A KEYWORD.BAK that stands already (the user's own file, a directory, a
// named pipe) is never written over: the backup takes the next free name.
// With every name taken there is no backup, so the cut dictionary is not
// rewritten; the edits are kept beside it instead, and the user is told.
TEST_F(KeywordFileTest, BackupOfACutDictionaryNeverReplacesAnotherFile) {
  const std::string original = "a\r\n" + std::string(25, 'x') + "\r\nlost otherwise\r\n";
  enum Taken { USERS_FILE, DIRECTORY, PIPE, EVERY_NAME };
  for (Taken taken : {USERS_FILE, DIRECTORY, PIPE, EVERY_NAME}) {
    SCOPED_TRACE(taken);
    // A fresh directory for each case, as the blocked names differ. The fixture's Load() and
    // Save() use their own directory, so the functions are called directly here.
    TempDir here;
    const std::string path = here.File("KEYWORD.DAT");
    here.Write("KEYWORD.DAT", original);
    // Collects the names expected at the end. The set keeps them sorted, so names added in any
    // order still fit the comparison below.
    std::set<std::string> names{"KEYWORD.BAK", "KEYWORD.DAT"};
    if (taken == USERS_FILE) here.Write("KEYWORD.BAK", "mine\r\n");
    if (taken == DIRECTORY) std::filesystem::create_directory(here.File("KEYWORD.BAK"));
    if (taken == PIPE) {
      ASSERT_EQ(mkfifo(here.File("KEYWORD.BAK").c_str(), 0600), 0);
    }
    if (taken == EVERY_NAME) {
      std::filesystem::create_directory(here.File("KEYWORD.BAK"));
      // Takes KEYWORD.B01 to KEYWORD.B99, the names tried after KEYWORD.BAK.
      for (int i = 1; i < 100; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "KEYWORD.B%02d", i);
        std::filesystem::create_directory(here.File(name));
        names.insert(name);
      }
    }
    Answer(1);
    LoadKeywordFile(state, path);
    ASSERT_TRUE(state.keywords.load_was_cut);
    SetSlot(1, "b");
    state.keywords.unchanged = 0;
    state.farewell.clear();
    const int waits = keys.KeyWaits();
    Answer(1);
    SaveKeywordFile(state, path);
    // One line in each case: it tells where the old dictionary went, or with no name free, where
    // the edits went.
    ASSERT_EQ(state.farewell.size(), 1u);
    if (taken == EVERY_NAME) {
      EXPECT_EQ(keys.KeyWaits() - waits, 1);
      EXPECT_EQ(here.Read("KEYWORD.DAT"), original);
      EXPECT_EQ(here.Read("KEYWORD.NEW"), CrLfLines({"a", "b"}));
      EXPECT_NE(state.farewell[0].find("kept as KEYWORD.NEW"), std::string::npos);
      names.insert("KEYWORD.NEW");
    } else {
      // A backup under another name is no error, so nothing waits for a key; the farewell alone
      // names the file.
      EXPECT_EQ(keys.KeyWaits() - waits, 0);
      EXPECT_EQ(here.Read("KEYWORD.B01"), original);
      EXPECT_EQ(here.Read("KEYWORD.DAT"), CrLfLines({"a", "b"}));
      EXPECT_NE(state.farewell[0].find("kept as KEYWORD.B01"), std::string::npos);
      names.insert("KEYWORD.B01");
    }
    if (taken == USERS_FILE) {
      EXPECT_EQ(here.Read("KEYWORD.BAK"), "mine\r\n");
    }
    EXPECT_EQ(DirectoryNames(here.path()), Names(names.begin(), names.end()));
  }
}

TEST_F(KeywordFileTest, DirectoryInTheWayIsReportedAndLeftAlone) {
  std::filesystem::create_directory(Path());
  Answer(1);
  Load();
  // The failed load left unchanged at 1, so this save neither touches the directory nor shows a
  // second message.
  Save();  // nothing changed: nothing to say
  EXPECT_EQ(keys.KeyWaits(), 1);
  SetSlot(0, "new");
  state.keywords.unchanged = 0;
  Answer(1);
  Save();
  EXPECT_TRUE(std::filesystem::is_directory(Path()));
  // No backup, temporary file or KEYWORD.NEW is left beside the directory.
  EXPECT_EQ(DirectoryNames(dir.path()), Names{"KEYWORD.DAT"});
  EXPECT_EQ(keys.KeyWaits(), 2);
}

}  // namespace
}  // namespace tomel
