// Many records appended as one save: stopped or failing at any operation,
// the files are as before or hold every record; the journal stays small.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "store/faulty_files.h"
#include "store/save_journal.h"
#include "store/store_fixture.h"

namespace tomel {
namespace {

using testing::FaultyFiles;
using testing::Killed;
using testing::Snapshot;
using Files = std::map<std::string, std::string>;

// Records of k books, each byte of book i being c + i.
RecordImages Books(int k, char c) {
  RecordImages images;
  for (int f = 0; f < RECORD_FILES; ++f)
    for (int i = 0; i < k; ++i) images[f] += std::string(RECORD_SIZES[f], static_cast<char>(c + i));
  return images;
}

// Three pieces of two books each behind what stands; true when done.
bool AppendSix(testing::StoreFixture& f, FileOps& ops, int32_t& first) {
  RecordAppend append(f.state.paths, ops);
  if (append.Begin(first, f.state.record_count == 0, 6) != SAVE_DONE) return false;
  for (char c : {'A', 'C', 'E'})
    if (!append.Write(Books(2, c))) {
      append.Abandon();
      return false;
    }
  // Only the directory's sync after the journal's removal failing leaves
  // the save standing all the same.
  const SaveResult result = append.Finish();
  return result == SAVE_DONE || result == SAVE_UNSYNCED;
}

TEST(RecordAppendTest, StoppedOrFailingAnywhereItIsAllOrNothing) {
  for (int books : {0, 2}) {
    Files after;
    int operations = 0;
    {
      testing::StoreFixture f;
      f.WriteBooks(books);
      FaultyFiles counter(FaultyFiles::COUNT, 0);
      int32_t first = -5;
      ASSERT_TRUE(AppendSix(f, counter, first));
      EXPECT_EQ(first, books);
      operations = counter.calls();
      after = Snapshot(f.dir);
      RecordImages all = Books(books, 'a');
      RecordImages added = Books(6, 'A');
      for (int i = 0; i < RECORD_FILES; ++i)
        EXPECT_EQ(after[testing::kRecordFiles[i]], all[i] + added[i]);
    }
    for (FaultyFiles::Mode mode : {FaultyFiles::FAIL_ONCE, FaultyFiles::KILL}) {
      for (int at = 1; at <= operations; ++at) {
        testing::StoreFixture f;
        f.WriteBooks(books);
        const Files before = Snapshot(f.dir);
        FaultyFiles ops(mode, at);
        int32_t first = 0;
        bool done = false;
        try {
          done = AppendSix(f, ops, first);
        } catch (const Killed&) {
        }
        FaultyFiles next_start(FaultyFiles::COUNT, 0);
        ASSERT_TRUE(RecoverInterruptedSave(f.state.paths, next_start));
        // A roll-back at the next start keeps what it cuts aside.
        const Files now = testing::WithoutKeptCuts(Snapshot(f.dir), before);
        EXPECT_TRUE(now == (done ? after : before) || (mode == FaultyFiles::KILL && now == after))
            << books << " books, " << (mode == FaultyFiles::KILL ? "stopped" : "failing") << " at "
            << at << " of " << operations;
      }
    }
  }
}

TEST(RecordAppendTest, JournalHoldsTheOldLengthsOnly) {
  testing::StoreFixture f;
  f.WriteBooks(3);
  const Files before = Snapshot(f.dir);
  RecordAppend append(f.state.paths, SystemFiles());
  int32_t first = 0;
  ASSERT_EQ(append.Begin(first, false, 1000), SAVE_DONE);
  EXPECT_EQ(first, 3);
  const std::size_t journal = f.dir.Read("TOMEL.JNL").size();
  EXPECT_LT(journal, 200u);
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(append.Write(Books(20, 'A')));
  EXPECT_EQ(f.dir.Read("TOMEL.JNL").size(), journal);
  EXPECT_EQ(f.dir.Read("BK_TITL.DAT").size(), (3u + 1000u) * RECORD_SIZES[FILE_TITLE]);
  append.Abandon();
  EXPECT_EQ(Snapshot(f.dir), before);
}

// The disk blocks an append sets aside ahead of its writes are given back
// as it ends, finished or abandoned: the files take no more room than
// their bytes.
TEST(RecordAppendTest, BlocksSetAsideAheadGoAsItEnds) {
  auto room = [](const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return static_cast<int64_t>(st.st_blocks) * 512 - static_cast<int64_t>(st.st_size);
  };
  for (bool finish : {true, false}) {
    testing::StoreFixture f;
    f.WriteBooks(3);
    const std::string& notes = f.state.paths.record_files[FILE_NOTES];
    RecordAppend append(f.state.paths, SystemFiles());
    int32_t first = 0;
    ASSERT_EQ(append.Begin(first, false, 1000), SAVE_DONE);
    ASSERT_TRUE(append.Write(Books(20, 'A')));
    // Where the file system can, a stretch beyond the bytes written.
    const bool reserved = room(notes) >= (1 << 20) - 64 * 1024;
    if (finish)
      EXPECT_EQ(append.Finish(), SAVE_DONE);
    else
      append.Abandon();
    for (const std::string& path : f.state.paths.record_files)
      EXPECT_LT(room(path), 64 * 1024) << path << (reserved ? "" : " (nothing set aside)");
    EXPECT_EQ(f.dir.Read("BK_NOTE.DAT").size(),
              (finish ? 23u : 3u) * RECORD_SIZES[FILE_NOTES]);
  }
}

// The journal of a three-book append to two books, left as a stopped
// program leaves it.
std::string LeftJournal(testing::StoreFixture& f) {
  f.WriteBooks(2);
  {
    RecordAppend append(f.state.paths, SystemFiles());
    int32_t first = 0;
    EXPECT_EQ(append.Begin(first, false, 3), SAVE_DONE);
    EXPECT_TRUE(append.Write(Books(3, 'A')));
  }
  return f.dir.Read("TOMEL.JNL");
}

// A journal as the program seals it: its sum (FNV-1a, 64 bits, low byte
// first) over what comes before it, then the tail.
std::string Resealed(std::string journal) {
  journal.resize(journal.size() - 16);
  uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char c : journal) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  for (int i = 0; i < 8; ++i) journal.push_back(static_cast<char>((h >> (8 * i)) & 0xFF));
  return journal + "JNLWHOLE";
}

TEST(RecordAppendTest, TheJournalOfAThreeBookAppendNamesItsBooks) {
  testing::StoreFixture f;
  const std::string journal = LeftJournal(f);
  EXPECT_EQ(Resealed(journal), journal);
  EXPECT_EQ(InspectJournal(f.state.paths).standing, JOURNAL_WHOLE);
  EXPECT_EQ(InspectJournal(f.state.paths).covers, "at most 3 books from number 3");
  // Damaged, it still names them.
  std::string damaged = journal;
  damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 1);
  f.dir.Write("TOMEL.JNL", damaged);
  EXPECT_EQ(InspectJournal(f.state.paths).standing, JOURNAL_DAMAGED);
  EXPECT_EQ(InspectJournal(f.state.paths).covers, "at most 3 books from number 3");
}

// No save writes a journal of no records: one that says so, sealed as the
// program seals its own, is damaged; nothing is taken from it.
TEST(RecordAppendTest, AJournalOfNoRecordsIsDamaged) {
  testing::StoreFixture f;
  std::string journal = LeftJournal(f);
  // The record count: after the head (8) and the version (4).
  ASSERT_EQ(journal.substr(12, 4), std::string("\3\0\0\0", 4));
  journal.replace(12, 4, std::string(4, '\0'));
  f.dir.Write("TOMEL.JNL", Resealed(journal));
  const Files before = Snapshot(f.dir);
  const JournalFound found = InspectJournal(f.state.paths);
  EXPECT_EQ(found.standing, JOURNAL_DAMAGED);
  EXPECT_EQ(found.covers, "");
  EXPECT_FALSE(RecoverInterruptedSave(f.state.paths));
  EXPECT_EQ(Snapshot(f.dir), before);
}

}  // namespace
}  // namespace tomel
