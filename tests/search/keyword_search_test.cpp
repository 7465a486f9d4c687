/*
 * Tests the keyword search from the bottom up: the byte scans in memory, the scan of BK_KEY.DAT
 * that reports matching record numbers, and the dialogue that picks up to three keywords and
 * starts the search. Each book has six keyword bytes, with 255 for an unused place. The fast scans
 * are checked against a plain form or a simple loop on random data. The dialogue runs on scripted
 * keys, which have to be queued before the call.
 */
#include "search/keyword_search.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "search/byte_search.h"
#include "search/search_fixture.h"
#include "support/screen_text.h"

namespace tomel {
namespace {

using testing::ColorAt;
using testing::SpanText;
using testing::TestBook;
using testing::TrimmedRow;

TEST(ByteSearchTest, EveryFormThisMachineRunsAgreesWithThePlainForm) {
  std::vector<VectorLevel> levels;
  // Levels above that of the machine are left out, as their instructions could not run. The
  // comparison relies on VectorLevel being declared in rising order.
  for (VectorLevel level : {VectorLevel::Sse2, VectorLevel::Avx2, VectorLevel::Avx512})
    if (level <= MachineVectorLevel()) levels.push_back(level);
  std::mt19937 rng(11);
  // end is at most 5000 and distance at most 59, so p + distance reaches 5058 at the most and
  // stays inside the 300 spare bytes.
  std::vector<unsigned char> bytes(5000 + 300);
  for (int round = 0; round < 200; ++round) {
    // Few distinct values, so that pairs and keywords are everywhere.
    for (auto& b : bytes) b = static_cast<unsigned char>(rng() % 5 == 0 ? rng() % 4 : 255);
    // end is at least 1, which keeps the remainder for from defined and from below end.
    const std::size_t end = 1 + rng() % 5000, from = rng() % end, distance = rng() % 60;
    const auto first = static_cast<unsigned char>(rng() % 4);
    const auto last = static_cast<unsigned char>(rng() % 4);
    // A record is six bytes, so an end below 6 gives no record; the test for 0 avoids a division
    // by zero, and the record loop below then does not run.
    const std::size_t records = end / 6, start = records == 0 ? 0 : rng() % records;
    unsigned char wanted_set[BYTE_SET_MAX + 1];
    // The values 4 and 5 never occur in bytes, which holds only 0 to 3 and 255, so the sets also
    // contain members that cannot be found.
    for (auto& b : wanted_set) b = static_cast<unsigned char>(rng() % 8 == 0 ? 255 : rng() % 6);
    const unsigned char wanted[3] = {static_cast<unsigned char>(rng() % 4),
                                     static_cast<unsigned char>(rng() % 4),
                                     static_cast<unsigned char>(rng() % 4)};
    for (VectorLevel level : levels) {
      for (std::size_t p = from; p < end; ++p) {
        const std::size_t want =
            FindBytePairWith(VectorLevel::Plain, bytes.data(), p, end, first, last, distance);
        ASSERT_EQ(FindBytePairWith(level, bytes.data(), p, end, first, last, distance), want);
        // The loop's own step then resumes one past the hit, so hits that follow closely are
        // compared too; a result of end finishes the loop.
        p = want;
      }
      for (int count = 1; count <= BYTE_SET_MAX; ++count) {
        // The second set starts at wanted_set + 1 and has at most BYTE_SET_MAX members, which is
        // why the array is one longer than that.
        const int second = 1 + (count * 5) % BYTE_SET_MAX;
        for (std::size_t p = from; p < end; ++p) {
          const std::size_t want = FindSetPairWith(VectorLevel::Plain, bytes.data(), p, end,
                                                   wanted_set, count, wanted_set + 1, second - 1 + 1);
          ASSERT_EQ(FindSetPairWith(level, bytes.data(), p, end, wanted_set, count, wanted_set + 1,
                                    second),
                    want);
          p = want;
        }
        for (std::size_t p = from; p < end; ++p) {
          const std::size_t want =
              FindByteInSetWith(VectorLevel::Plain, bytes.data(), p, end, wanted_set, count);
          ASSERT_EQ(FindByteInSetWith(level, bytes.data(), p, end, wanted_set, count), want);
          p = want;
        }
      }
      for (int n = 1; n <= 3; ++n)
        for (std::size_t r = start; r < records; ++r) {
          const std::size_t want =
              FindKeywordRecordWith(VectorLevel::Plain, bytes.data(), r, records, wanted, n);
          ASSERT_EQ(FindKeywordRecordWith(level, bytes.data(), r, records, wanted, n), want)
              << n << " level " << static_cast<int>(level);
          // Here the position is a record number, not a byte offset, and the search goes on with
          // the record after the hit.
          r = want;
        }
    }
  }
}

class KeywordScanTest : public ::testing::Test, public testing::SearchFixture {
 protected:
  // Returns the matching record numbers in the order they are reported. The scan must return 0
  // even when the callback ends it early.
  std::vector<int32_t> Matches(std::vector<unsigned char> keywords, int stop_after = -1) {
    std::vector<int32_t> found;
    EXPECT_EQ(ForEachKeywordMatch(state.paths, keywords.data(), static_cast<int>(keywords.size()),
                                  state.record_count,
                                  [&](int32_t r) {
                                    found.push_back(r);
                                    // False ends the scan. The size is at least 1 by now, so the
                                    // default of -1 never equals it and the scan runs through.
                                    return static_cast<int>(found.size()) != stop_after;
                                  }),
              0);
    return found;
  }
};

TEST_F(KeywordScanTest, ABookMatchesWhenItCarriesEveryChosenKeywordAnywhere) {
  std::vector<TestBook> books(6);
  books[0].keywords = {1, 2, 255, 255, 255, 255};
  books[1].keywords = {255, 255, 255, 255, 2, 1};  // any position, any order
  books[2].keywords = {1, 255, 255, 255, 255, 255};  // lacks 2
  books[3].keywords = {3, 4, 5, 6, 2, 1};
  books[4].keywords = {0, 0, 0, 0, 0, 0};
  books[5].keywords = {255, 255, 255, 255, 255, 255};
  Write(books);
  EXPECT_EQ(Matches({1, 2}), (std::vector<int32_t>{0, 1, 3}));
  EXPECT_EQ(Matches({1, 1}), (std::vector<int32_t>{0, 1, 2, 3}));  // twice is once
  EXPECT_EQ(Matches({1, 2, 3}), (std::vector<int32_t>{3}));
  EXPECT_EQ(Matches({1, 2, 3, 4, 5, 6}), (std::vector<int32_t>{3}));
  EXPECT_EQ(Matches({0}), (std::vector<int32_t>{4}));
  EXPECT_EQ(Matches({1, 2}, 2), (std::vector<int32_t>{0, 1}));
  // No keyword is not a keyword: it finds nothing, alone or beside others.
  EXPECT_EQ(Matches({NO_KEYWORD}), (std::vector<int32_t>{}));
  EXPECT_EQ(Matches({NO_KEYWORD, 1, NO_KEYWORD, 2}), (std::vector<int32_t>{0, 1, 3}));
  // Keyword numbers the file does not hold read as none chosen.
  dir.Write("BK_KEY.DAT", dir.Read("BK_KEY.DAT").substr(0, 6 * 3 + 2));
  // The cut file has 20 bytes: books 0 to 2 whole and the first two bytes of book 3. The 1 of book
  // 3 was its sixth byte, so that book no longer matches.
  EXPECT_EQ(Matches({1}), (std::vector<int32_t>{0, 1, 2}));
  dir.Remove("BK_KEY.DAT");
  const unsigned char one = 1;
  // A file that cannot be opened gives -1, distinct from the 0 of a scan that found nothing.
  EXPECT_EQ(ForEachKeywordMatch(state.paths, &one, 1, 6, [](int32_t) { return true; }), -1);
}

TEST_F(KeywordScanTest, BlockScanAgreesRecordByRecordAcrossBlocks) {
  std::mt19937 rng(3);
  std::vector<TestBook> books(100003);  // more than two blocks
  for (auto& b : books)
    for (auto& k : b.keywords) k = static_cast<unsigned char>(rng() % 3 == 0 ? rng() % 6 : 255);
  Write(books);
  for (const std::vector<unsigned char>& wanted :
       {std::vector<unsigned char>{4}, {0, 5}, {1, 2, 3}, {5, 4, 3, 2}}) {
    std::vector<int32_t> expected;
    // The reference answer looks for each wanted keyword in all six places of every book, so an
    // error in how the scan joins its blocks shows up as a differing record number.
    for (int32_t r = 0; r < state.record_count; ++r) {
      bool all = true;
      for (unsigned char k : wanted) {
        bool has = false;
        for (unsigned char c : books[static_cast<std::size_t>(r)].keywords) has = has || c == k;
        all = all && has;
      }
      if (all) expected.push_back(r);
    }
    EXPECT_EQ(Matches(wanted), expected) << wanted.size();
  }
}

TEST_F(KeywordScanTest, ScanKeywordsFillsTheHitListOrSaysTheFileDidNotOpen) {
  std::vector<TestBook> books(1001);
  for (auto& b : books) b.keywords[3] = 9;
  Write(books);
  const unsigned char nine = 9;
  ASSERT_EQ(ScanKeywords(state, &nine, 1), 0);
  // Too many matches is no failure: the scan returns 0 and the count carries the marker instead of
  // a number.
  EXPECT_EQ(state.hits.count, HITS_TOO_MANY);
  dir.Remove("BK_KEY.DAT");
  keys.Then([](const Console& c) {
        EXPECT_EQ(TrimmedRow(c, MESSAGE_ROW), "ファイルオープンエラー。何かキーを押して下さい");
      })
      .Key(' ');
  EXPECT_EQ(ScanKeywords(state, &nine, 1), -3);
  // The marker left by the scan before must be gone, or the failed scan would seem to have found
  // books.
  EXPECT_EQ(state.hits.count, 0);
}

class KeywordDialogueTest : public ::testing::Test, public testing::SearchFixture {
 protected:
  // Numbers here count from 0, while the picker counts from 1. Keyword 255 is therefore the
  // picker's 256, and its text appears for an empty slot because NO_KEYWORD is the same value.
  void SetUp() override {
    NameKeyword(0, "小説");
    NameKeyword(1, "歴史");
    NameKeyword(2, "文学");
    NameKeyword(255, "最後");
  }
  // The dialogue on a screen as the search handler draws it.
  int Choose(unsigned char* slots) {
    // The dialogue recolors these rows but does not draw them, so they must be on the screen
    // first. Slot texts go to column 23, just behind the numbers.
    for (int i = 0; i < 3; ++i) state.console.PutText(20, 10 + i, std::to_string(i + 1) + ":");
    state.console.PutText(20, 13, Sj("検索開始"));
    state.console.PutText(20, 14, Sj("中　止　"));
    return ChooseSearchKeywords(state, slots, 23, 10);
  }
  static std::string Sj(std::string_view utf8) { return testing::Sj(utf8); }
};

TEST_F(KeywordDialogueTest, PicksInSlotsOneAndThreeAndStarts) {
  keys.Then([](const Console& c) {
    EXPECT_EQ(ColorAt(c, 20, 10), COLOR_SELECTED);
    EXPECT_EQ(ColorAt(c, 20, 11), COLOR_NORMAL);
    EXPECT_EQ(TrimmedRow(c, MESSAGE_ROW),
              "キーワードを選択して下さい.リターンキーを押すと選択画面が表示されます.");
  });
  // Slot 1: keyword 2 (歴史); the cursor goes on to slot 2.
  keys.Key(KEY_CR).Key(KEY_RIGHT).Key(KEY_CR);
  // In the picker RIGHT leads from keyword 1 to 2 and DOWN from 1 to 3, as it lists two to a row.
  keys.Then([](const Console& c) {
    EXPECT_EQ(SpanText(c, 23, 10, 4), "歴史");
    EXPECT_EQ(ColorAt(c, 20, 11), COLOR_SELECTED);
    EXPECT_EQ(ColorAt(c, 20, 10), COLOR_NORMAL);
  });
  // Slot 3: keyword 3 (文学), then the start button.
  keys.Key(KEY_DOWN).Key(KEY_CR).Key(KEY_DOWN).Key(KEY_CR);
  keys.Then([](const Console& c) {
    EXPECT_EQ(SpanText(c, 23, 12, 4), "文学");
    EXPECT_EQ(ColorAt(c, 20, 13), COLOR_SELECTED);
    EXPECT_EQ(ColorAt(c, 27, 13), COLOR_SELECTED);
    EXPECT_EQ(TrimmedRow(c, MESSAGE_ROW), "検索を開始します.");
  });
  keys.Key(KEY_CR);
  // The 7s show that every slot is overwritten, the unused second one with NO_KEYWORD. The result
  // is the number of keywords chosen, and the slots hold numbers from 0, so 歴史 is 1.
  unsigned char slots[3] = {7, 7, 7};
  EXPECT_EQ(Choose(slots), 2);
  EXPECT_EQ(slots[0], 1);
  EXPECT_EQ(slots[1], NO_KEYWORD);
  EXPECT_EQ(slots[2], 2);
}

TEST_F(KeywordDialogueTest, ACancelledPickLeavesTheCursorAndWritesTheSlotText) {
  // ESC in the picker on an empty slot: the slot shows keyword 256's text,
  // the cursor stays; ESC then in the dialogue ends it.
  keys.Key(KEY_CR).Key(KEY_ESC);
  keys.Then([](const Console& c) {
    EXPECT_EQ(SpanText(c, 23, 10, 4), "最後");
    EXPECT_EQ(ColorAt(c, 20, 10), COLOR_SELECTED);
    EXPECT_EQ(TrimmedRow(c, MESSAGE_ROW),
              "キーワードを選択して下さい.リターンキーを押すと選択画面が表示されます.");
  });
  keys.Key(KEY_ESC);
  unsigned char slots[3];
  EXPECT_EQ(Choose(slots), -2);
  // Checked on the console after the return, because queued checks run only while the dialogue
  // waits for keys.
  EXPECT_EQ(ColorAt(state.console, 20, 10), COLOR_NORMAL);
}

TEST_F(KeywordDialogueTest, RowsWrapAndTheButtonsEndTheDialogue) {
  struct Case {
    std::vector<int> keys;
    int result;
  } cases[] = {
      // Up from slot 1 is the cancel button.
      {{KEY_UP, KEY_CR}, -2},
      // Down from the cancel button is slot 1: pick keyword 1, then start.
      {{KEY_UP, KEY_DOWN, KEY_CR, KEY_CR, KEY_DOWN, KEY_DOWN, KEY_CR}, 1},
      // The start button with every slot empty.
      {{KEY_UP, KEY_UP, KEY_CR}, -2},
      // Other keys move nothing: TAB, then start from slot 1's row is a pick.
      {{KEY_TAB, 'x', KEY_UP, KEY_UP, KEY_CR}, -2},
      // ESC on a button.
      {{KEY_UP, KEY_ESC}, -2},
  };
  // In the second case UP and DOWN wrap back to slot 1, two returns pick keyword 1 and move to
  // slot 2, and two steps down reach the start button: result 1. With no keyword picked, the same
  // button gives -2, like a cancel.
  for (const Case& c : cases) {
    for (int k : c.keys) keys.Key(k);
    unsigned char slots[3];
    EXPECT_EQ(Choose(slots), c.result);
    // A key left over would also be read by the next case and shift its whole path.
    EXPECT_EQ(keys.KeysLeft(), 0u);
  }
}

TEST_F(KeywordDialogueTest, SearchJoinsTheChosenKeywordsIntoTheLabel) {
  std::vector<TestBook> books(3);
  books[0].title = "One";
  // Only the first and third books carry both keywords 1 and 2, in either order; the second lacks
  // 2 and must stay out of the list.
  books[0].keywords = {2, 1, 255, 255, 255, 255};
  books[1].title = "Two";
  books[1].keywords = {1, 255, 255, 255, 255, 255};
  books[2].title = "Three";
  books[2].keywords = {255, 255, 255, 255, 1, 2};
  Write(books);
  // Slot 1: 歴史, slot 3: 文学, start.
  keys.Key(KEY_CR).Key(KEY_RIGHT).Key(KEY_CR);
  keys.Key(KEY_DOWN).Key(KEY_CR).Key(KEY_DOWN).Key(KEY_CR).Key(KEY_CR);
  keys.Then([](const Console& c) {
    EXPECT_EQ(SpanText(c, 1, 1, 14), "キーワード検索");
    EXPECT_EQ(TrimmedRow(c, 3), "検索データ [ 歴史 and 文学 ]");
    EXPECT_EQ(SpanText(c, 40, 1, 14), "データ数     2");
    EXPECT_EQ(TrimmedRow(c, 6), "     1    One");
    // The list numbers records from 1, so record 2 appears as 3.
    EXPECT_EQ(TrimmedRow(c, 7), "     3    Three");
  });
  keys.Key(KEY_ESC);
  // Back on the input screen, with three empty slots: ESC ends the search.
  keys.Then([](const Console& c) {
    EXPECT_EQ(TrimmedRow(c, 9), "           キーを入力して下さい.(３個まで,ESC:中止)");
    EXPECT_EQ(TrimmedRow(c, 10), "                   1:");
    EXPECT_EQ(TrimmedRow(c, 14), "                   中　止　");
  });
  keys.Key(KEY_ESC);
  SearchByKeyword(state);
  EXPECT_EQ(keys.KeysLeft(), 0u);
  // The keyword search never switches the front end on.
  for (const std::string& call : fep.Calls()) EXPECT_NE(call, "on");
}

}  // namespace
}  // namespace tomel
