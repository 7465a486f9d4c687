/*
 * Drives the main menu with scripted keys and reads the screen between them. The script is queued
 * first and the menu started afterwards, so a check given to Then runs inside that call, at its
 * place among the keys. The fixture tests call MainMenu directly and compare its return value; the
 * last test runs a whole session to see the menu come back after another one.
 */
#include <gtest/gtest.h>

#include "console/codec.h"
#include "shell/main_menu.h"
#include "support/screen_text.h"
#include "support/session.h"
#include "support/test_run.h"

namespace tomel {
namespace {

using testing::ColorAt;
using testing::RowText;
using testing::SpanText;
using testing::TrimmedRow;

class MainMenuTest : public ::testing::Test, public testing::TestRun {
 protected:
};

const char* const kLabels[6] = {" 検　索 ", " 登　録 ", " 修　正 ", " 廃　棄 ", " 設  定 ", " 終  了 "};

TEST_F(MainMenuTest, LaysOutTheHeadAndTheSixItems) {
  keys.Then([](const Console& c) {
        const std::string rule = [] {
          std::string r;
          // The rule character is two columns wide, so 39 of them span 78 columns.
          for (int i = 0; i < 39; ++i) r += "─";
          return r;
        }();
        for (int row : {1, 3, 23}) EXPECT_EQ(TrimmedRow(c, row), rule) << row;
        EXPECT_EQ(SpanText(c, 32, 2, 11), "書 籍 管 理");
        EXPECT_EQ(SpanText(c, 70, 2, 8), "Ver 0.80");
        EXPECT_EQ(SpanText(c, 32, 6, 14), "メインメニュー");
        for (int i = 0; i < 6; ++i) {
          EXPECT_EQ(SpanText(c, 33, 8 + 2 * i, 8), kLabels[i]);
          EXPECT_EQ(ColorAt(c, 33, 8 + 2 * i), i == 0 ? COLOR_SELECTED : COLOR_NORMAL);
          EXPECT_EQ(ColorAt(c, 40, 8 + 2 * i), i == 0 ? COLOR_SELECTED : COLOR_NORMAL);
          // A label fills columns 33 to 40, so the highlight must stop before 41.
          EXPECT_EQ(ColorAt(c, 41, 8 + 2 * i), COLOR_NORMAL);
        }
        // One space, 17 double-width characters and 45 spaces make 80 columns: nothing else may
        // stand on the row.
        EXPECT_EQ(RowText(c, 24), " 書名、著者名などから検索を行います" + std::string(45, ' '));
        EXPECT_EQ(TrimmedRow(c, 25), "");
      })
      .Key(KEY_CR);
  EXPECT_EQ(MainMenu(state), 0);
}

// Escape leaves the first item selected. Up then wraps to index 5, on row 8 + 2 * 5 = 18, and
// choosing it returns -2 instead of the index.
TEST_F(MainMenuTest, UpFromTheFirstItemChoosesTheLastWhichEndsTheMenu) {
  keys.Key(KEY_ESC)
      .Then([](const Console& c) { EXPECT_EQ(ColorAt(c, 33, 8), COLOR_SELECTED); })
      .Key(KEY_UP)
      .Then([](const Console& c) {
        EXPECT_EQ(SpanText(c, 2, 24, 34), "ＭＳ－ＤＯＳに戻ります            ");
        EXPECT_EQ(ColorAt(c, 33, 18), COLOR_SELECTED);
        EXPECT_EQ(ColorAt(c, 33, 8), COLOR_NORMAL);
      })
      .Key(KEY_CR);
  EXPECT_EQ(MainMenu(state), -2);
}

TEST_F(MainMenuTest, EveryLabelIsEightBytesAndEveryDescriptionThirtyFour) {
  // Each description is written over the one before without clearing the
  // row: walking down and back must leave exactly the current one.
  keys.Key(KEY_DOWN).Key(KEY_DOWN).Key(KEY_DOWN).Key(KEY_DOWN).Key(KEY_UP)
      .Then([](const Console& c) {
        // Four steps down and one up end on index 3. Its text takes 22 columns, so padding must
        // wipe the rest of a longer one, such as the first item's 34.
        EXPECT_EQ(TrimmedRow(c, 24), " 本の廃棄処理を行います");
        for (int i = 0; i < 6; ++i) {
          EXPECT_EQ(testing::SpanBytes(c, 33, 8 + 2 * i, 8), Utf8ToSjis(kLabels[i]));
        }
      })
      .Key(KEY_CR);
  EXPECT_EQ(MainMenu(state), 3);
}

TEST(MainMenuSessionTest, AfterADialogueTheMenuStartsOnTheFirstItemAgain) {
  testing::Session session;
  testing::WriteQuietStartFiles(session.data);
  // Item 5 opens the utility menu; its last item comes back here.
  session.keys.Key(KEY_DOWN).Key(KEY_DOWN).Key(KEY_DOWN).Key(KEY_DOWN).Key(KEY_CR)
      .Then([](const Console& c) {
        EXPECT_EQ(SpanText(c, 28, 6, 22), "ユーティリティメニュー");
      })
      .Key(KEY_UP)
      .Key(KEY_CR)
      .Then([](const Console& c) {
        EXPECT_EQ(ColorAt(c, 33, 8), COLOR_SELECTED);
        // Row 16 is index 4, the item chosen before the utility menu opened.
        EXPECT_EQ(ColorAt(c, 33, 16), COLOR_NORMAL);
        EXPECT_EQ(TrimmedRow(c, 24), " 書名、著者名などから検索を行います");
      })
      .Key(KEY_UP)
      .Key(KEY_CR);
  EXPECT_EQ(session.Run(), 0);
  EXPECT_EQ(session.keys.KeysLeft(), 0u);
}

}  // namespace
}  // namespace tomel
