/*
 * Checks the pop-up in which a keyword is chosen for a book. PickKeyword takes the caller's byte
 * by reference and returns the key that ended it: KEY_CR stores the highlighted slot's index in
 * the byte, KEY_ESC leaves the byte as it was. As with the editor, keys and checks are queued
 * first and run during the call. The tests also cover what the pop-up leaves behind: the screen
 * under it, the help line and the state of the front end. The last test calls the page drawing on
 * its own, with another layout.
 */
#include "keywords/keyword_picker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "console/codec.h"
#include "entry/book_screen.h"
#include "support/scripted_backend.h"
#include "support/screen_text.h"
#include "support/test_run.h"

namespace tomel {
namespace {

using testing::ColorAt;
using testing::RowText;
using testing::SpanText;
using testing::TrimmedRow;

constexpr const char* kHelp = "ROLL UP／ROLL DOWN: ページ切換　リターン: 決定　ESC: 中止";

class KeywordPickerTest : public ::testing::Test, public testing::TestRun {
 protected:
  void SetUp() override {
    // Names sit at both ends of the table and at the start of page 2, and slot 241 has one so that
    // both columns of page 13 can be told apart. All other slots stay empty.
    Name(0, "小説");
    Name(1, "歴史");
    Name(20, "第二頁");
    Name(241, "二四二");
    Name(255, "最後の語");
  }
  void Name(int slot, std::string_view utf8) {
    std::string sjis = Utf8ToSjis(utf8);
    // Copies the terminating NUL too; the name has to fit the slot, as no length is checked.
    std::memcpy(state.keywords.slots[slot].data(), sjis.c_str(), sjis.size() + 1);
  }

  // Where slot i stands on its page of the picker.
  static int Column(int i) { return i % 2 == 0 ? 6 : 36; }
  // Slot 19 is on row 6 + 19 / 2 = 15, the last of the ten rows, and slot 20 starts again on row
  // 6.
  static int Row(int i) { return 6 + (i % 20) / 2; }

  // Runs the picker on `start` with the keys, then KEY_CR; the chosen index.
  int Choose(unsigned char start, const std::vector<int>& moves) {
    // The script is queued in full before PickKeyword runs. The byte is then read back, so the
    // result is what a caller would find in its own record.
    for (int k : moves) keys.Key(k);
    keys.Key(KEY_CR);
    unsigned char keyword = start;
    EXPECT_EQ(PickKeyword(state, keyword), KEY_CR);
    return keyword;
  }

};

TEST_F(KeywordPickerTest, OpensFramedOnPageOneWithTheCallersKeyword) {
  keys.Then([](const Console& c) {
        EXPECT_EQ(SpanText(c, 4, 5, 2), "┌");
        EXPECT_EQ(SpanText(c, 66, 16, 2), "┘");
        EXPECT_EQ(SpanText(c, 15, 5, 14), "キーワード入力");
        EXPECT_EQ(ColorAt(c, 15, 5), COLOR_TITLE);
        EXPECT_EQ(ColorAt(c, 28, 5), COLOR_TITLE);
        EXPECT_EQ(SpanText(c, 45, 5, 12), "Page   1/ 13");
        // The title and the label cut frame pieces; the top line still reads whole.
        EXPECT_EQ(SpanText(c, 4, 5, 64), "┌──── キーワード入力 ─────── Page   1/ 13 ────┐");
        // Row 24 lies below the frame, whose last row is 16, so the help replaces whatever the
        // caller had written there.
        EXPECT_EQ(TrimmedRow(c, 24), kHelp);
        EXPECT_EQ(SpanText(c, 6, 6, 60),
                  "  1 小説" + std::string(22, ' ') + "  2 歴史" + std::string(22, ' '));
        EXPECT_EQ(SpanText(c, 6, 15, 60),
                  " 19" + std::string(27, ' ') + " 20" + std::string(27, ' '));
        // Slot 3 (number 4) carries the highlight over its number and its 20 columns.
        EXPECT_EQ(ColorAt(c, 36, 7), COLOR_SELECTED);
        EXPECT_EQ(ColorAt(c, 38, 7), COLOR_SELECTED);
        // The highlight covers four columns, the number and the blank behind it. In the editor the
        // number's three columns are what the tests look at.
        EXPECT_EQ(ColorAt(c, 39, 7), COLOR_SELECTED);  // "%3d " is highlighted whole
        EXPECT_EQ(ColorAt(c, 40, 7), COLOR_NORMAL);    // behind an empty text: plain blanks
        EXPECT_EQ(ColorAt(c, 6, 7), COLOR_NORMAL);
      })
      .Key(KEY_ESC);
  unsigned char keyword = 3;
  EXPECT_EQ(PickKeyword(state, keyword), KEY_ESC);
  // The highlight stood on slot 3 as well, so this shows merely that the byte survives; the test
  // with moves before KEY_ESC shows that a changed highlight is not stored.
  EXPECT_EQ(keyword, 3);
}

TEST_F(KeywordPickerTest, HighlightOpensOnSlotZeroUnlessTheKeywordIsOnPageOne) {
  // The pop-up opens on page 1 even when the byte belongs elsewhere: 19 is the last slot that is
  // found again, while 20 and 25 fall back to slot 0. Return at once then replaces the old byte
  // with 0.
  for (auto [start, slot] : {std::pair{25, 0}, {NO_KEYWORD, 0}, {19, 19}, {0, 0}, {20, 0}}) {
    SCOPED_TRACE(start);
    // The init capture makes a plain copy of the structured binding, which the check holds until
    // it runs.
    keys.Then([slot = slot](const Console& c) {
          EXPECT_EQ(SpanText(c, 45, 5, 12), "Page   1/ 13");
          EXPECT_EQ(ColorAt(c, Column(slot), Row(slot)), COLOR_SELECTED);
        })
        .Key(KEY_CR);
    unsigned char keyword = static_cast<unsigned char>(start);
    EXPECT_EQ(PickKeyword(state, keyword), KEY_CR);
    EXPECT_EQ(keyword, slot);  // return alone chooses the highlighted slot
  }
}

TEST_F(KeywordPickerTest, MovesWrapInsideThePage) {
  struct Case {
    const char* what;
    unsigned char start;
    std::vector<int> moves;
    int chosen;
  };
  // The rules are the editor's, with LEFT and RIGHT added for single steps. Past either end of the
  // page the highlight goes to the opposite end: on page 13, RIGHT from 240 gives 241, and UP from
  // there would be 239, so it lands on 255. The start value matters on page 1 alone, since a page
  // turn begins on the first slot of the new page.
  const Case cases[] = {
      {"TAB and RIGHT step on", 0, {KEY_TAB, KEY_RIGHT}, 2},
      {"DOWN goes a row down", 3, {KEY_DOWN, KEY_DOWN}, 7},
      {"LEFT on number 1 goes to number 20", 0, {KEY_LEFT}, 19},
      {"UP on number 2 goes to number 20", 1, {KEY_UP}, 19},
      {"UP on number 1 goes to number 20", 0, {KEY_UP}, 19},
      {"DOWN on number 19 goes to number 1", 18, {KEY_DOWN}, 0},
      {"RIGHT on number 20 goes to number 1", 19, {KEY_RIGHT}, 0},
      {"other keys do not move", 4, {'a', KEY_HOME, KEY_BS}, 4},
      {"page 13 opens on number 241", 4, {KEY_ROLLUP}, 240},
      {"RIGHT on number 256 goes to number 241", 0, {KEY_ROLLUP, KEY_LEFT, KEY_RIGHT}, 240},
      {"DOWN on number 255 goes to number 241", 0,
       {KEY_ROLLUP, KEY_LEFT, KEY_LEFT, KEY_DOWN}, 240},
      {"UP on number 242 goes to number 256", 0, {KEY_ROLLUP, KEY_RIGHT, KEY_UP}, 255},
      {"page 2 opens on number 21", 3, {KEY_ROLLDOWN, KEY_TAB}, 21},
      {"ROLL DOWN on page 13 gives page 1", 3, {KEY_ROLLUP, KEY_ROLLDOWN}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Choose(c.start, c.moves), c.chosen);
  }
}

TEST_F(KeywordPickerTest, ChoosingAnEmptySlotStoresItsIndex) {
  // From slot 0 the moves give 2, 4 and 5. Slot 5 has no name, and its index is stored all the
  // same.
  EXPECT_EQ(Choose(NO_KEYWORD, {KEY_DOWN, KEY_DOWN, KEY_RIGHT}), 5);
  // ROLL UP from page 1 wraps to slot 240, and LEFT wraps inside that page to 255, the largest
  // value the byte can hold.
  EXPECT_EQ(Choose(7, {KEY_ROLLUP, KEY_LEFT}), 255);  // slot 255 is chosen like any other
}

TEST_F(KeywordPickerTest, PageThirteenHasSixteenEntriesAndTwoBlankRows) {
  // Leave junk in the page area first: page 13 must blank it.
  console.PutText(6, 14, std::string(60, 'x'));
  // Rows 14 and 15 are the last two of the area, which the 16 entries of page 13 do not reach.
  console.PutText(6, 15, std::string(60, 'y'));
  keys.Key(KEY_ROLLUP)
      .Then([](const Console& c) {
        EXPECT_EQ(SpanText(c, 45, 5, 12), "Page  13/ 13");
        EXPECT_EQ(SpanText(c, 6, 6, 60),
                  "241" + std::string(27, ' ') + "242 二四二" + std::string(20, ' '));
        EXPECT_EQ(SpanText(c, 6, 13, 60),
                  "255" + std::string(27, ' ') + "256 最後の語" + std::string(18, ' '));
        EXPECT_EQ(SpanText(c, 6, 14, 60), std::string(60, ' '));
        EXPECT_EQ(SpanText(c, 6, 15, 60), std::string(60, ' '));
        EXPECT_EQ(ColorAt(c, 6, 6), COLOR_SELECTED);
        // The area ends at column 65, directly before the frame's right side. Blanking one column
        // too many would break the line here.
        EXPECT_EQ(SpanText(c, 66, 14, 2), "│");  // the frame is not blanked
      })
      .Key(KEY_ROLLDOWN)
      .Then([](const Console& c) {
        EXPECT_EQ(SpanText(c, 45, 5, 12), "Page   1/ 13");
        EXPECT_EQ(SpanText(c, 6, 15, 3), " 19");
      })
      .Key(KEY_ROLLDOWN)
      .Then([](const Console& c) {
        EXPECT_EQ(SpanText(c, 45, 5, 12), "Page   2/ 13");
        EXPECT_EQ(SpanText(c, 6, 6, 10), " 21 第二頁");
        EXPECT_EQ(ColorAt(c, 6, 6), COLOR_SELECTED);
      })
      .Key(KEY_ESC);
  unsigned char keyword = 1;
  EXPECT_EQ(PickKeyword(state, keyword), KEY_ESC);
}

TEST_F(KeywordPickerTest, EscapeKeepsTheByteAfterMovesAndPageTurns) {
  // The highlight goes from 9 to 11, 20, 21, 0 and 240, so at KEY_ESC it is far from the caller's
  // slot.
  keys.Key(KEY_DOWN).Key(KEY_ROLLDOWN).Key(KEY_RIGHT).Key(KEY_ROLLUP).Key(KEY_ROLLUP).Key(KEY_ESC);
  unsigned char keyword = 9;
  EXPECT_EQ(PickKeyword(state, keyword), KEY_ESC);
  EXPECT_EQ(keyword, 9);
}

TEST_F(KeywordPickerTest, RestoresTheScreenUnderThePopUpExactly) {
  // A book form with values and colours under the pop-up.
  DrawBookForm(console);
  console.PutColorText(1, 1, COLOR_TITLE, "書籍データ登録"_sj);
  console.PutText(11, 5, "夏目漱石"_sj);
  console.PutColorText(12, 11, COLOR_SELECTED, "選択中の語"_sj);
  console.PutText(11, 14, "備考の行"_sj);
  console.PutText(1, 17, std::string(80, '#'));
  console.PutText(1, 24, "prompt");
  // Columns and rows count from 1, hence the extra element in each direction; index 0 is not used.
  Cell before[SCREEN_ROWS + 1][SCREEN_COLUMNS + 1];
  for (int r = 1; r <= SCREEN_ROWS; ++r)
    for (int c = 1; c <= SCREEN_COLUMNS; ++c) before[r][c] = console.CellAt(c, r);

  // Goes 2, 240, 255, back to 0 on page 1, then 1. Both page turns redraw the area, and still the
  // cells from before the pop-up have to come back.
  keys.Key(KEY_DOWN).Key(KEY_ROLLUP).Key(KEY_LEFT).Key(KEY_ROLLDOWN).Key(KEY_TAB).Key(KEY_CR);
  unsigned char keyword = 0;
  EXPECT_EQ(PickKeyword(state, keyword), KEY_CR);
  EXPECT_EQ(keyword, 1);
  for (int r = 1; r <= SCREEN_ROWS; ++r) {
    // The one row not restored: the "prompt" written there above is gone.
    if (r == MESSAGE_ROW) continue;
    for (int c = 1; c <= SCREEN_COLUMNS; ++c) {
      EXPECT_EQ(console.CellAt(c, r), before[r][c]) << "column " << c << " row " << r;
    }
  }
  // The message row keeps the help line; the caller writes its own again.
  EXPECT_EQ(TrimmedRow(console, 24), kHelp);
  EXPECT_EQ(console.TextColor(), COLOR_NORMAL);
}

TEST_F(KeywordPickerTest, SwitchesTheFrontEndOffOnEveryPageTurnAndOnLeaving) {
  fep.FepOn();
  // Forgets the call just made, so the list holds what the picker does and nothing else.
  fep.ClearCalls();
  keys.Key(KEY_RIGHT)
      .Then([this](const Console&) { EXPECT_TRUE(fep.Calls().empty()); })
      .Key(KEY_ROLLDOWN)
      .Key(KEY_ROLLUP)
      .Then([this](const Console&) { EXPECT_EQ(fep.Calls().size(), 2u); })
      .Key(KEY_CR);
  unsigned char keyword = 0;
  EXPECT_EQ(PickKeyword(state, keyword), KEY_CR);
  EXPECT_EQ(fep.Calls(), (std::vector<std::string>{"off", "off", "off"}));
  EXPECT_FALSE(fep.IsOn());

  fep.ClearCalls();
  keys.Key(KEY_ESC);
  // The front end is off already at this point, and leaving by KEY_ESC switches it off once more
  // all the same.
  PickKeyword(state, keyword);
  EXPECT_EQ(fep.Calls(), (std::vector<std::string>{"off"}));
}

TEST_F(KeywordPickerTest, PageDrawingServesOtherPlacesToo) {
  // The keyword editor's layout: area at (15, 6), label at (60, 4).
  DrawKeywordPage(console, state.keywords, 1, 12, 15, 6, 60, 4);
  EXPECT_EQ(SpanText(console, 60, 4, 12), "Page   2/ 13");
  EXPECT_EQ(SpanText(console, 15, 6, 10), " 21 第二頁");
  EXPECT_EQ(SpanText(console, 45, 6, 3), " 22");
  EXPECT_EQ(SpanText(console, 45, 15, 3), " 40");
  // Drawing a page sets no highlight; that is left to the caller.
  EXPECT_EQ(ColorAt(console, 15, 6), COLOR_NORMAL);
}

}  // namespace
}  // namespace tomel
