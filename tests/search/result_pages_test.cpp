/*
 * Drives the result heading, the hit pages, the number lookup and the listing with scripted keys,
 * and checks the console between them. A scripted test queues its keys and checks first and then
 * makes the call that consumes them, so a check sees the screen as the keys before it left it. The
 * fixture's state carries the hits, the record count and the paths from the set-up to that call.
 * KeysLeft() at zero shows that the script was read to its end.
 */
#include "search/result_pages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/search_fixture.h"
#include "search/search_menu.h"
#include "support/screen_text.h"

namespace tomel {
namespace {

using testing::ColorAt;
using testing::SpanBytes;
using testing::SpanText;
using testing::Sj;
using testing::TestBook;
using testing::TrimmedRow;

// The limit is 34 bytes, and the length falls to 33 when a double-byte character would begin on
// byte 34. After 31 letters the first kanji fills bytes 32 and 33 and the next would need 34 and
// 35, so 33 is the answer; after 32 letters the kanji ends just on 34.
TEST(ListTitleTest, CutsAt34BytesNeverInsideACharacter) {
  const std::string kanji = Sj("漢");
  std::string thirty;
  for (int i = 0; i < 30; ++i) thirty += kanji;
  struct Case {
    std::string title;
    std::size_t shown;
  } cases[] = {
      {thirty, 34},                                  // 17 characters
      {"a" + thirty.substr(0, 58), 33},              // one byte, then 16 characters
      {std::string(31, 'a') + thirty.substr(0, 8), 33},
      {std::string(32, 'a') + thirty.substr(0, 8), 34},
      {std::string(35, 'a'), 34},
      {std::string(34, 'a'), 34},
      {"short", 5},
      // A first byte takes the byte after it, whatever that is.
      {std::string(33, 'a') + "\x82\x20zz", 33},
  };
  for (const Case& c : cases) EXPECT_EQ(ListTitleLength(c.title), c.shown) << c.title;
}

class ResultPagesTest : public ::testing::Test, public testing::SearchFixture {
 protected:
  // n books "Book 1" .. "Book n", the first author "Author i".
  void WriteNumbered(int n) {
    std::vector<TestBook> books(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      books[static_cast<std::size_t>(i)].title = "Book " + std::to_string(i + 1);
      books[static_cast<std::size_t>(i)].authors[0] = "Author " + std::to_string(i + 1);
    }
    Write(books);
  }
  // Marks the first n records as hits. Records count from 0 while the pages show numbers from 1,
  // so record 0 appears as book 1. Only the hit list is filled: the books must be written
  // separately, and n has to fit both the int16_t count and the records array.
  void HitEvery(int n) {
    state.hits.count = static_cast<int16_t>(n);
    for (int i = 0; i < n; ++i) state.hits.records[static_cast<std::size_t>(i)] = i;
  }
};

TEST_F(ResultPagesTest, HeaderAndLinesStandWhereTheyBelong) {
  std::vector<TestBook> books(2);
  std::string long_title;
  for (int i = 0; i < 30; ++i) long_title += Sj("猫");
  books[0].title = long_title;
  books[0].authors = {Sj("夏目漱石"), Sj("二人目"), ""};
  books[1].title = "No author";
  Write(books);
  HitEvery(2);
  keys.Then([](const Console& c) {
        EXPECT_EQ(SpanText(c, 1, 1, 8), "書名検索");
        EXPECT_EQ(ColorAt(c, 1, 1), COLOR_TITLE);
        EXPECT_EQ(ColorAt(c, 40, 1), COLOR_NORMAL);
        EXPECT_EQ(SpanText(c, 40, 1, 14), "データ数     2");
        EXPECT_EQ(SpanText(c, 60, 1, 14), "page    1/   1");
        EXPECT_EQ(TrimmedRow(c, 3), "検索データ [ " + std::string("猫です") + " ]");
        EXPECT_EQ(TrimmedRow(c, 4), "登録番号  書　名" + std::string(31, ' ') + "著　者");
        EXPECT_EQ(SpanText(c, 1, 5, 2), "─");
        EXPECT_EQ(SpanText(c, 77, 23, 2), "─");
        EXPECT_EQ(TrimmedRow(c, 24), "↑↓:ページ移動  　ESC:検索データ入力に戻る");
        std::string seventeen;
        for (int i = 0; i < 17; ++i) seventeen += "猫";
        // The title of 60 bytes is cut to 17 characters, 34 bytes in columns 11 to 44; three
        // blanks lead to the author in column 48. Only the first author stands on the line.
        EXPECT_EQ(TrimmedRow(c, 6), "     1    " + seventeen + "   夏目漱石");
        EXPECT_EQ(TrimmedRow(c, 7), "     2    No author");
        EXPECT_EQ(TrimmedRow(c, 8), "");
      })
      .Key(KEY_ESC);
  ShowHits(state, SEARCH_TITLE, Sj("猫です"));
  EXPECT_EQ(keys.KeysLeft(), 0u);
}

TEST_F(ResultPagesTest, PagesTurnBothWaysAndWrap) {
  // A page holds 17 lines, so 18 books leave one alone on page 2, and a turn in either direction
  // from either page reaches the other.
  WriteNumbered(18);
  HitEvery(18);
  // The inner lambda copies the three pointers because the check runs after page() has returned;
  // they point at string literals, which last.
  auto page = [&](const char* indicator, const char* first_line, const char* second_line) {
    keys.Then([=](const Console& c) {
      EXPECT_EQ(SpanText(c, 60, 1, 14), indicator);
      EXPECT_EQ(TrimmedRow(c, 6), first_line);
      EXPECT_EQ(TrimmedRow(c, 7), second_line);
    });
  };
  page("page    1/   2", "     1    Book 1                               Author 1",
       "     2    Book 2                               Author 2");
  keys.Key(KEY_DOWN);
  page("page    2/   2", "    18    Book 18                              Author 18", "");
  keys.Key(KEY_DOWN);
  page("page    1/   2", "     1    Book 1                               Author 1",
       "     2    Book 2                               Author 2");
  keys.Key(KEY_UP);
  page("page    2/   2", "    18    Book 18                              Author 18", "");
  // A letter, return, INS and TAB leave page 2 standing. With two pages a single stray turn would
  // make the UP after them end on page 2 instead of page 1.
  keys.Keys("x\r").Key(KEY_INS).Key(KEY_TAB).Key(KEY_UP);
  page("page    1/   2", "     1    Book 1                               Author 1",
       "     2    Book 2                               Author 2");
  // The page keys turn pages as the arrows do.
  keys.Key(KEY_ROLLUP);
  page("page    2/   2", "    18    Book 18                              Author 18", "");
  keys.Key(KEY_ROLLDOWN);
  page("page    1/   2", "     1    Book 1                               Author 1",
       "     2    Book 2                               Author 2");
  keys.Key(KEY_ROLLDOWN);
  page("page    2/   2", "    18    Book 18                              Author 18", "");
  keys.Key(KEY_ESC);
  DrawResultHeader(state.console, SEARCH_TITLE, "x", 18);
  EXPECT_EQ(ShowHitList(state), 0);
  EXPECT_EQ(keys.KeysLeft(), 0u);
}

TEST_F(ResultPagesTest, AOnePageListIsNotDrawnAgain) {
  // Seventeen books fill the page exactly, rows 6 to 22; one more would bring a second page and
  // make the arrow keys draw again.
  WriteNumbered(17);
  HitEvery(17);
  // Once the page stands, the books change in the file: a page drawn again
  // would show them.
  keys.Then([&](const Console& c) {
        EXPECT_EQ(SpanText(c, 60, 1, 14), "page    1/   1");
        EXPECT_EQ(SpanText(c, 11, 22, 7), "Book 17");
        std::vector<TestBook> changed(17);
        for (auto& b : changed) b.title = "Changed";
        testing::WriteCatalogue(dir, changed);
      })
      .Key(KEY_DOWN)
      .Key(KEY_UP)
      .Then([](const Console& c) { EXPECT_EQ(SpanText(c, 11, 6, 6), "Book 1"); })
      .Key(KEY_ESC);
  EXPECT_EQ(ShowHitList(state), 0);
}

TEST_F(ResultPagesTest, NineHundredNinetyNineHitsMakeFiftyNinePages) {
  // 999 hits are 58 full pages of 17, which is 986 lines, and 13 more: page 59 runs from 987 in
  // row 6 to 999 in row 18.
  WriteNumbered(999);
  HitEvery(999);
  keys.Key(KEY_UP)
      .Then([](const Console& c) {
        EXPECT_EQ(SpanText(c, 60, 1, 14), "page   59/  59");
        EXPECT_EQ(TrimmedRow(c, 6).substr(0, 6), "   987");
        EXPECT_EQ(TrimmedRow(c, 18).substr(0, 6), "   999");
        EXPECT_EQ(TrimmedRow(c, 19), "");
      })
      .Key(KEY_ESC);
  EXPECT_EQ(ShowHitList(state), 0);
}

TEST_F(ResultPagesTest, MessagesInsteadOfPages) {
  WriteNumbered(1);
  // The count carries the outcome of a search: zero and HITS_TOO_MANY each bring a message that
  // one key closes, and no list follows.
  for (int16_t count : {int16_t{0}, HITS_TOO_MANY}) {
    state.hits.count = count;
    keys.Then([count](const Console& c) {
          EXPECT_EQ(TrimmedRow(c, MESSAGE_ROW), count == 0
                                                    ? "該当するデータがありません。何かキーを押して下さい"
                                                    : "該当するデータが多すぎます。何かキーを押して下さい");
        })
        .Key(' ');
    ShowHits(state, SEARCH_TITLE, "x");
  }
  // A list whose author file does not open: the heading stands, the message
  // shows, no page.
  HitEvery(1);
  dir.Remove("BK_AUTH.DAT");
  keys.Then([](const Console& c) {
        EXPECT_EQ(SpanText(c, 1, 1, 8), "書名検索");
        EXPECT_EQ(TrimmedRow(c, MESSAGE_ROW), "ファイルオープンエラー。何かキーを押して下さい");
        EXPECT_EQ(TrimmedRow(c, 6), "");
      })
      .Key(' ');
  ShowHits(state, SEARCH_TITLE, "x");
  EXPECT_EQ(keys.KeysLeft(), 0u);
}

TEST_F(ResultPagesTest, ALongLabelIsCutAtACharacterSoTheBracketStands) {
  std::string label;
  for (int i = 0; i < 35; ++i) label += Sj("語");  // 70 bytes
  // The label starts in column 14 and has room for 65 bytes. Of 70 bytes in two-byte characters 64
  // fit, as a 33rd character would need 66; the closing bracket follows directly and moves with
  // the cut.
  DrawResultHeader(state.console, SEARCH_KEYWORD, label, 1);
  EXPECT_EQ(SpanBytes(state.console, 14, 3, 64), label.substr(0, 64));
  EXPECT_EQ(SpanText(state.console, 78, 3, 2), " ]");
  label = "a" + label;  // 65 bytes fit: one byte and 32 characters
  DrawResultHeader(state.console, SEARCH_KEYWORD, label, 1);
  EXPECT_EQ(SpanBytes(state.console, 14, 3, 65), label.substr(0, 65));
  EXPECT_EQ(SpanText(state.console, 79, 3, 2), " ]");
}

TEST_F(ResultPagesTest, LookUpShowsTheBookAndItsDiscardMark) {
  std::vector<TestBook> books(3);
  books[1].title = Sj("廃棄された本");
  books[1].year = YEAR_DISCARDED;
  books[1].notes[7] = Sj("廃棄処理日 2026年 12月  1日");
  Write(books);
  keys.Then([](const Console& c) {
    EXPECT_EQ(SpanText(c, 32, 6, 12), "登録番号検索");
    EXPECT_EQ(SpanText(c, 22, 10, 33), "登録番号を入力して下さい.(0:終了)");
    EXPECT_EQ(SpanText(c, 22, 12, 1), ">");
  });
  // 9 is more than there are books: asked again, the number still standing.
  keys.Keys("9\r");
  keys.Then([](const Console& c) { EXPECT_EQ(SpanText(c, 23, 12, 1), "9"); });
  // HOME empties the entry, so the 2 is read alone and not together with the 9 still standing.
  keys.Key(KEY_HOME).Keys("2\r");
  keys.Then([](const Console& c) {
    EXPECT_EQ(SpanText(c, 1, 1, 10), "書籍データ");
    EXPECT_EQ(SpanText(c, 50, 1, 6), "     2");
    EXPECT_EQ(SpanText(c, 60, 1, 4), "廃棄");
    EXPECT_EQ(ColorAt(c, 60, 1), COLOR_ERROR);
    EXPECT_EQ(SpanText(c, 44, 9, 4), "****");
    EXPECT_EQ(SpanText(c, 11, 3, 12), "廃棄された本");
    EXPECT_EQ(TrimmedRow(c, MESSAGE_ROW), "何かキーを押して下さい.");
  });
  // A double-byte key is one key; then the input screen again, empty.
  keys.Type("あ");
  keys.Then([](const Console& c) {
    EXPECT_EQ(SpanText(c, 32, 6, 12), "登録番号検索");
    EXPECT_EQ(SpanText(c, 23, 12, 8), "        ");
  });
  keys.Keys("0\r");
  LookUpNumber(state);
  EXPECT_EQ(keys.KeysLeft(), 0u);
  // ESC on a first entry ends the lookup too.
  keys.Key(KEY_ESC);
  LookUpNumber(state);
  EXPECT_EQ(keys.KeysLeft(), 0u);
}

TEST_F(ResultPagesTest, ListingFromANumberToTheLastBook) {
  // No hits are set: the listing works from the record count, and numbers 5 to 20 give 16 lines,
  // rows 6 to 21.
  WriteNumbered(20);
  keys.Then([](const Console& c) {
    EXPECT_EQ(SpanText(c, 32, 6, 10), "リスト表示");
    EXPECT_EQ(SpanText(c, 22, 10, 37), "表示開始番号を入力して下さい.(0:終了)");
  });
  keys.Keys("5\r");
  keys.Then([](const Console& c) {
    EXPECT_EQ(SpanText(c, 1, 1, 10), "リスト表示");
    EXPECT_EQ(TrimmedRow(c, 3), "検索データ [ 登録番号 5 ～ 20 ]");
    EXPECT_EQ(SpanText(c, 40, 1, 14), "データ数    16");
    EXPECT_EQ(SpanText(c, 60, 1, 14), "page    1/   1");
    EXPECT_EQ(TrimmedRow(c, 6).substr(0, 16), "     5    Book 5");
    EXPECT_EQ(TrimmedRow(c, 21).substr(0, 17), "    20    Book 20");
    EXPECT_EQ(TrimmedRow(c, 22), "");
  });
  keys.Key(KEY_ESC);
  // ESC on the pages led back to the number prompt, which takes a fresh entry. Starting at the
  // last book lists just that one.
  keys.Keys("20\r");
  keys.Then([](const Console& c) {
    EXPECT_EQ(SpanText(c, 40, 1, 14), "データ数     1");
    EXPECT_EQ(TrimmedRow(c, 7), "");
  });
  keys.Key(KEY_ESC).Keys("0\r");
  ListFromNumber(state);
  EXPECT_EQ(keys.KeysLeft(), 0u);
}

TEST_F(ResultPagesTest, AListingOfMoreThan32767BooksCountsThemAll) {
  WriteNumbered(3);
  state.record_count = 40000;  // the files hold fewer: the rest list as empty lines
  // Starting at 1 lists all 40000, more than the int16_t count of a hit list can hold. 2352 full
  // pages take 39984 lines, so page 2353 begins with 39985.
  keys.Keys("1\r")
      .Then([](const Console& c) {
        EXPECT_EQ(SpanText(c, 40, 1, 14), "データ数 40000");
        EXPECT_EQ(SpanText(c, 60, 1, 14), "page    1/2353");
        // Book 4, the first beyond the files, still gets its line, with the number and no text.
        EXPECT_EQ(TrimmedRow(c, 9), "     4");
      })
      .Key(KEY_UP)
      .Then([](const Console& c) { EXPECT_EQ(TrimmedRow(c, 6), " 39985"); })
      .Key(KEY_ESC)
      .Key(KEY_ESC);
  ListFromNumber(state);
  EXPECT_EQ(keys.KeysLeft(), 0u);
}

}  // namespace
}  // namespace tomel
