/*
 * Checks the table of the utility menu, then runs the menu on scripted keys and looks at the
 * screen at each stop. UtilityMenu returns only when its last item is chosen, so keys and checks
 * are queued before the call, and KeysLeft then shows that none was left over. Labels and
 * descriptions are compared as Shift-JIS bytes, since their widths count bytes, not characters.
 */
#include "keywords/utility_menu.h"

#include <gtest/gtest.h>

#include "console/codec.h"
#include "support/screen_text.h"
#include "support/test_run.h"

namespace tomel {
namespace {

using testing::ColorAt;
using testing::SpanBytes;
using testing::SpanText;
using testing::TrimmedRow;

class UtilityMenuTest : public ::testing::Test, public testing::TestRun {};

// Labels and descriptions as the menu shows them, without their filling.
const char* const kLabels[5] = {" キーワード編集", " 登録日書込設定", " 検索大小文字区別",
                                " 検索全角半角区別", " 終  了"};
const char* const kDescriptions[5] = {
    "キーワードの編集を行います", "備考に登録日を付けるかどうか設定します",
    "検索時に大小文字を区別するか設定します", "検索時に全角と半角を区別するか設定します",
    "メインメニューに戻ります"};

// The text filled up to width bytes: full-width blanks, then one blank for
// an odd byte.
std::string Filled(const char* utf8, std::size_t width) {
  // Text longer than width comes back uncut. The 7 bytes of the last label filled to 18 get five
  // full-width blanks, which makes 17, and then the single blank.
  std::string bytes = Utf8ToSjis(utf8);
  while (bytes.size() + 2 <= width) bytes += Utf8ToSjis("　");
  if (bytes.size() < width) bytes += ' ';
  return bytes;
}

// The description on the message row, in its 40 bytes from column 2.
void ExpectDescription(const Console& c, int item) {
  EXPECT_EQ(SpanBytes(c, 2, 24, 40), Filled(kDescriptions[item], 40)) << item;
  EXPECT_EQ(SpanBytes(c, 1, 24, 1), " ");
}

TEST_F(UtilityMenuTest, ItemsAreFilledToTheirWidths) {
  const UtilityMenuItem* items = UtilityMenuItems();
  for (int i = 0; i < UTILITY_MENU_ITEMS; ++i) {
    SCOPED_TRACE(kLabels[i]);
    EXPECT_EQ(items[i].label, Filled(kLabels[i], UTILITY_LABEL_WIDTH));
    EXPECT_EQ(items[i].description, Filled(kDescriptions[i], UTILITY_DESCRIPTION_WIDTH));
    // The last item has no screen to open; choosing it leaves the menu.
    EXPECT_EQ(items[i].open == nullptr, i == 4);
  }
}

TEST_F(UtilityMenuTest, LaysOutTheFiveItemsAndWalksTheirDescriptions) {
  keys.Then([](const Console& c) {
    EXPECT_EQ(SpanText(c, 32, 2, 11), "書 籍 管 理");
    EXPECT_EQ(TrimmedRow(c, 6), std::string(27, ' ') + "ユーティリティメニュー");
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(SpanBytes(c, 29, 8 + 2 * i, 18), Filled(kLabels[i], 18)) << i;
      EXPECT_EQ(ColorAt(c, 29, 8 + 2 * i), i == 0 ? COLOR_SELECTED : COLOR_NORMAL) << i;
      EXPECT_EQ(ColorAt(c, 46, 8 + 2 * i), i == 0 ? COLOR_SELECTED : COLOR_NORMAL) << i;
      // The bar is as wide as the label: 18 columns from 29 end at 46, so 47 must keep the normal
      // color.
      EXPECT_EQ(ColorAt(c, 47, 8 + 2 * i), COLOR_NORMAL) << i;
    }
    ExpectDescription(c, 0);
    EXPECT_EQ(SpanBytes(c, 42, 24, 39), std::string(39, ' '));
  });
  // Down through every item and round to the first again.
  for (int i = 1; i <= 5; ++i) {
    // i is captured by value because the check runs later, inside UtilityMenu, when the loop is
    // over. The fifth step gives 5 % 5 = 0, the first item again.
    keys.Key(KEY_DOWN).Then([i](const Console& c) {
      ExpectDescription(c, i % 5);
      EXPECT_EQ(ColorAt(c, 29, 8 + 2 * (i % 5)), COLOR_SELECTED) << i;
    });
  }
  keys.Key(KEY_UP).Key(KEY_CR);
  UtilityMenu(state);
  EXPECT_EQ(keys.KeysLeft(), 0u);
}

TEST_F(UtilityMenuTest, EveryItemOpensItsScreenAndTheMenuComesBackOnItsFirstItem) {
  const char* const titles[4] = {"キーワード編集", "登録日設定", "検索大小文字区別設定",
                                 "検索全角半角区別設定"};
  for (int i = 0; i < 4; ++i) {
    // The menu is back on its first item after each screen, so item i needs i steps down in every
    // round.
    for (int d = 0; d < i; ++d) keys.Key(KEY_DOWN);
    keys.Key(KEY_CR)
        .Then([&titles, i](const Console& c) {
          EXPECT_EQ(TrimmedRow(c, 4).substr(29, std::string(titles[i]).size()), titles[i]);
          EXPECT_EQ(ColorAt(c, 30, 4), COLOR_TITLE);
        })
        .Key(KEY_ESC)
        .Then([](const Console& c) {
          EXPECT_EQ(SpanText(c, 28, 6, 22), "ユーティリティメニュー");
          EXPECT_EQ(ColorAt(c, 29, 8), COLOR_SELECTED);
          for (int row = 10; row <= 16; row += 2) EXPECT_EQ(ColorAt(c, 29, row), COLOR_NORMAL);
          ExpectDescription(c, 0);
          // Nothing of the screen before is left.
          EXPECT_EQ(TrimmedRow(c, 4), "");
          EXPECT_EQ(TrimmedRow(c, 12).find("する"), std::string::npos);
        });
  }
  keys.Key(KEY_UP).Key(KEY_CR);
  // Both flags start at 1 so that a screen which cleared one on ESC would be noticed after the
  // run.
  state.settings.unchanged = 1;
  state.keywords.unchanged = 1;
  UtilityMenu(state);
  EXPECT_EQ(keys.KeysLeft(), 0u);
  // ESC everywhere changed nothing.
  EXPECT_EQ(state.settings.unchanged, 1);
  EXPECT_EQ(state.keywords.unchanged, 1);
}

}  // namespace
}  // namespace tomel
