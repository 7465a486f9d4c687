/*
 * Checks the three settings screens, each a question with the two answers する and しない, and
 * ChooseYesNo, the two-way choice tested by itself at the end. The answers are stored as 0 for the
 * first text and 1 for the second, and the highlight follows the keys while the stored byte waits
 * for the return key. Confirming clears the Settings' unchanged flag even if the value is the
 * same; KEY_ESC leaves both value and flag alone. As in the other screen tests, the keys are
 * queued before the dialog is called.
 */
#include "keywords/option_screens.h"

#include <gtest/gtest.h>

#include <vector>

#include "console/codec.h"
#include "support/screen_text.h"
#include "support/test_run.h"

namespace tomel {
namespace {

using testing::ColorAt;
using testing::SpanBytes;
using testing::SpanText;
using testing::TrimmedRow;

class OptionScreensTest : public ::testing::Test, public testing::TestRun {
 protected:
  void SetUp() override { state.settings.unchanged = 1; }

  // Which of the two choices is highlighted, over every cell of both.
  static void ExpectChosen(const Console& c, bool first) {
    // Both texts are six columns wide: "する" with its full-width blank at 30 to 35 and "しない" at 40
    // to 45. The four columns between them are not looked at.
    for (int col = 30; col < 36; ++col) {
      EXPECT_EQ(ColorAt(c, col, 12), first ? COLOR_SELECTED : COLOR_NORMAL) << col;
    }
    for (int col = 40; col < 46; ++col) {
      EXPECT_EQ(ColorAt(c, col, 12), first ? COLOR_NORMAL : COLOR_SELECTED) << col;
    }
  }
};

TEST_F(OptionScreensTest, DrawsTitleQuestionChoicesAndHelp) {
  keys.Then([](const Console& c) {
        EXPECT_EQ(SpanText(c, 32, 2, 11), "書 籍 管 理");
        EXPECT_EQ(SpanText(c, 30, 4, 20), "検索大小文字区別設定");
        EXPECT_EQ(ColorAt(c, 30, 4), COLOR_TITLE);
        EXPECT_EQ(ColorAt(c, 49, 4), COLOR_TITLE);
        // The title is ten double-byte characters, columns 30 to 49, so 50 is the first column
        // where its colour must have ended.
        EXPECT_EQ(ColorAt(c, 50, 4), COLOR_NORMAL);
        EXPECT_EQ(TrimmedRow(c, 10), std::string(29, ' ') + "検索時に大小文字を区別");
        EXPECT_EQ(ColorAt(c, 30, 10), COLOR_NORMAL);
        // "する" carries one full-width blank; "しない" follows four columns on.
        EXPECT_EQ(SpanBytes(c, 30, 12, 16), Utf8ToSjis("する　    しない"));
        EXPECT_EQ(TrimmedRow(c, 24), "カーソルキー：項目移動　リターン：設定　ＥＳＣ：中止");
        ExpectChosen(c, true);
      })
      .Key(KEY_ESC);
  CaseOptionDialog(state);
  EXPECT_EQ(console.TextColor(), COLOR_NORMAL);
}

TEST_F(OptionScreensTest, KeysChooseAndOnlyTheReturnKeyStores) {
  struct Case {
    const char* what;
    unsigned char start;
    std::vector<int> keys;  // the last one ends the screen
    unsigned char stored;
    unsigned char unchanged;  // the Settings' flag afterwards
  };
  // The arrows name an answer, whatever was chosen before: RIGHT and UP give 1, LEFT and DOWN give
  // 0. The space bar swaps, so three of them take 1 over 0 and 1 to 0. A byte other than 0 or 1 is
  // not corrected on opening: return stores 7 back as 7, and it becomes 0 or 1 once a key chooses.
  const Case cases[] = {
      {"RIGHT chooses しない", 0, {KEY_RIGHT, KEY_CR}, 1, 0},
      {"UP chooses しない", 0, {KEY_UP, KEY_CR}, 1, 0},
      {"LEFT chooses する", 1, {KEY_LEFT, KEY_CR}, 0, 0},
      {"DOWN chooses する", 1, {KEY_DOWN, KEY_CR}, 0, 0},
      {"the space bar swaps", 0, {' ', KEY_CR}, 1, 0},
      {"the space bar swaps back", 1, {' ', ' ', ' ', KEY_CR}, 0, 0},
      {"the same value confirmed still counts", 1, {KEY_CR}, 1, 0},
      {"other keys do nothing", 0, {'a', KEY_TAB, KEY_HOME, KEY_ROLLUP, KEY_CR}, 0, 0},
      {"ESC keeps the old value", 0, {KEY_RIGHT, KEY_ESC}, 0, 1},
      {"ESC at once", 1, {KEY_ESC}, 1, 1},
      {"an odd byte confirmed at once is stored back", 7, {KEY_CR}, 7, 0},
      {"an odd byte counts as しない for the space bar", 7, {' ', KEY_CR}, 0, 0},
      {"an odd byte under RIGHT", 0xFF, {KEY_RIGHT, KEY_CR}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    state.settings = Settings{};
    // Set again for each case, because the case before may have cleared it.
    state.settings.unchanged = 1;
    state.settings.width_option = c.start;
    for (int k : c.keys) keys.Key(k);
    WidthOptionDialog(state);
    EXPECT_EQ(keys.KeysLeft(), 0u);
    EXPECT_EQ(state.settings.width_option, c.stored);
    EXPECT_EQ(state.settings.unchanged, c.unchanged);
    // The two other options must keep the value a new Settings starts with, so a dialog that wrote
    // to the wrong byte is caught.
    EXPECT_EQ(state.settings.date_option, OPTION_ON);
    EXPECT_EQ(state.settings.case_option, OPTION_ON);
  }
}

TEST_F(OptionScreensTest, HighlightFollowsEveryKeyAndAnOddByteShowsShinai) {
  // 7 is neither answer and is shown as the second one. DOWN, space, space and UP then give first,
  // second, first and second.
  state.settings.date_option = 7;
  keys.Then([](const Console& c) { ExpectChosen(c, false); })
      .Key(KEY_DOWN)
      .Then([](const Console& c) { ExpectChosen(c, true); })
      .Key(' ')
      .Then([](const Console& c) { ExpectChosen(c, false); })
      .Key(' ')
      .Then([](const Console& c) { ExpectChosen(c, true); })
      .Key(KEY_UP)
      .Then([](const Console& c) { ExpectChosen(c, false); })
      .Key(KEY_ESC)
      .Then([](const Console& c) { ExpectChosen(c, false); });
  DateOptionDialog(state);
  // The highlight has changed several times, but without the return key the odd byte stays.
  EXPECT_EQ(state.settings.date_option, 7);
}

TEST_F(OptionScreensTest, EachScreenSetsItsOwnByteAtOnce) {
  struct Case {
    void (*open)(RunState&);
    const char* title;
    const char* question;
    // A pointer to member lets one loop set the option that belongs to each dialog, while the
    // other two are expected to stay as they start.
    unsigned char Settings::*option;
  };
  const Case cases[] = {
      {DateOptionDialog, "登録日設定", "登録日を備考に追加", &Settings::date_option},
      {CaseOptionDialog, "検索大小文字区別設定", "検索時に大小文字を区別", &Settings::case_option},
      {WidthOptionDialog, "検索全角半角区別設定", "検索時に全角と半角を区別（数字、アルファベット)",
       &Settings::width_option},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    state.settings = Settings{};
    // Capturing c by reference works because the dialog runs, and with it this check, before the
    // loop moves on.
    keys.Then([&c](const Console& screen) {
          EXPECT_EQ(TrimmedRow(screen, 4), std::string(29, ' ') + c.title);
          EXPECT_EQ(TrimmedRow(screen, 10), std::string(29, ' ') + c.question);
        })
        .Key(KEY_RIGHT)
        .Key(KEY_CR);
    c.open(state);
    // The run's Settings hold the new value as soon as the screen is left.
    Settings expected{};
    expected.*c.option = OPTION_OFF;
    EXPECT_EQ(state.settings.date_option, expected.date_option);
    EXPECT_EQ(state.settings.case_option, expected.case_option);
    EXPECT_EQ(state.settings.width_option, expected.width_option);
  }
}

TEST_F(OptionScreensTest, ChooseYesNoPlacesTheSecondTextByTheFirstsLength) {
  unsigned char value = 0;
  keys.Then([](const Console& c) {
        // "yes" takes columns 5 to 7, four blanks follow, and "no" starts at 5 + 3 + 4 = 12.
        EXPECT_EQ(SpanText(c, 5, 3, 10), "yes    no ");
        EXPECT_EQ(ColorAt(c, 5, 3), COLOR_SELECTED);
        EXPECT_EQ(ColorAt(c, 12, 3), COLOR_NORMAL);
      })
      .Key(KEY_RIGHT)
      .Key(KEY_CR);
  EXPECT_EQ(ChooseYesNo(console, value, "yes", "no", 5, 3), KEY_CR);
  EXPECT_EQ(value, 1);
  // The value is still 1 from the run before. LEFT moves the choice to 0, and KEY_ESC must not
  // write that back.
  keys.Key(KEY_LEFT).Key(KEY_ESC);
  EXPECT_EQ(ChooseYesNo(console, value, "yes", "no", 5, 3), KEY_ESC);
  EXPECT_EQ(value, 1);
}

}  // namespace
}  // namespace tomel
