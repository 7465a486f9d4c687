/*
 * Runs SelectMenuItem on small menus with scripted keys and checks the index it returns, the
 * colours and the description row. The fixture builds the layout, and the script must be queued
 * before the call, which reads keys until a return. Checks placed inside the script see the screen
 * while the menu is still open.
 */
#include <gtest/gtest.h>

#include "console/menu_selector.h"
#include "support/screen_text.h"
#include "support/scripted_backend.h"

namespace tomel {
namespace {

using testing::ColorAt;
using testing::TrimmedRow;

class MenuSelectorTest : public ::testing::Test {
 protected:
  // `count` may be 0 to 3, the size of the two tables; entries beyond it keep their zero value.
  MenuLayout Layout(int count) {
    MenuLayout menu{};
    static const char* labels[] = {"AAA", "BBB", "CCC"};
    static const char* descriptions[] = {"first ", "second", "third "};
    for (int i = 0; i < count; ++i) {
      menu.labels[i] = labels[i];
      menu.descriptions[i] = descriptions[i];
    }
    menu.count = static_cast<int8_t>(count);
    menu.column = 10;
    menu.row = 5;
    return menu;
  }
  testing::ScriptedBackend keys;
  Console console{keys};
};

TEST_F(MenuSelectorTest, MovesWrapBothWaysAndOnlyReturnChooses) {
  // Choices count from 0 and each call starts at 0 again, so one up gives 2 and three downs come
  // back to 0. The braces make a string of these characters, where parentheses around two values
  // would mean a count and a character.
  struct Case {
    std::string keys;
    int chosen;
  } cases[] = {
      {"\r", 0},
      {std::string{KEY_UP, KEY_CR}, 2},
      {std::string{KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_CR}, 0},
      {std::string{KEY_DOWN, KEY_ESC, KEY_LEFT, KEY_RIGHT, KEY_TAB, 'x', KEY_CR}, 1},
  };
  for (const auto& c : cases) {
    keys.Keys(c.keys);
    EXPECT_EQ(SelectMenuItem(console, Layout(3)), c.chosen);
    EXPECT_EQ(console.TextColor(), COLOR_NORMAL);
    EXPECT_EQ(keys.KeysLeft(), 0u);
  }
}

TEST_F(MenuSelectorTest, HighlightAndDescriptionFollowTheChoice) {
  keys.Key(KEY_UP)
      .Then([](const Console& c) {
        // Items stand two rows apart, so the third is on row 5 + 2 * 2 = 9, and column 12 is the
        // last letter of its label. The first must have lost its highlight.
        EXPECT_EQ(ColorAt(c, 10, 5), COLOR_NORMAL);
        EXPECT_EQ(ColorAt(c, 12, 9), COLOR_SELECTED);
        EXPECT_EQ(TrimmedRow(c, 24), " third");
        EXPECT_EQ(TrimmedRow(c, 9), "         CCC");
      })
      .Key(KEY_CR);
  EXPECT_EQ(SelectMenuItem(console, Layout(3)), 2);
}

TEST_F(MenuSelectorTest, WithOneItemNothingMoves) {
  console.PutText(10, 5, "zzz");
  // With one item both neighbours wrap round to item 0, which has to stay highlighted after either
  // key.
  keys.Key(KEY_UP).Key(KEY_DOWN).Then([](const Console& c) {
    EXPECT_EQ(ColorAt(c, 10, 5), COLOR_SELECTED);
  }).Key(KEY_CR);
  EXPECT_EQ(SelectMenuItem(console, Layout(1)), 0);
}

}  // namespace
}  // namespace tomel
