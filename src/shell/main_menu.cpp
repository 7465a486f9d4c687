/*
 * Draws the screen head shared by the menus and runs the main menu. MainMenuLoop has MainMenu draw
 * everything afresh and return an index, then uses that index on the same item table to find the
 * dialogue to open. An item's position in the table is thus all that ties its label to its
 * dialogue.
 */
#include "shell/main_menu.h"

#include "console/codec.h"
#include "console/menu_selector.h"
#include "entry/discard.h"
#include "entry/modification.h"
#include "entry/registration.h"
#include "keywords/utility_menu.h"
#include "search/search_menu.h"

namespace tomel {
namespace {

using Dialogue = void (*)(RunState&);

// Label and description are references, not copies, so the strings an item is built from must
// outlive the static table.
struct MainMenuItem {
  const std::string& label;
  const std::string& description;
  Dialogue open;  // nullptr: the dialogue is not in this build yet
};

const MainMenuItem* MainMenuItems() {
  static const MainMenuItem items[6] = {
      {" 検　索 "_sj, "書名、著者名などから検索を行います"_sj, SearchMenu},
      {" 登　録 "_sj, "本を登録します                    "_sj, RegisterBook},
      {" 修　正 "_sj, "入力データを修正します            "_sj, ModifyBook},
      {" 廃　棄 "_sj, "本の廃棄処理を行います            "_sj, DiscardBook},
      {" 設  定 "_sj, "キーワード編集などを行います      "_sj, UtilityMenu},
      {" 終  了 "_sj, "ＭＳ－ＤＯＳに戻ります            "_sj, nullptr},
  };
  return items;
}

}  // namespace

const std::string& RuleText() {
  static const std::string rule = [] {
    std::string r;
    for (int i = 0; i < 39; ++i) r += CodeText(LINE_HORIZONTAL);
    return r;
  }();
  return rule;
}

void ShowScreenFrame(Console& console) {
  console.ClearScreen();
  console.PutText(1, 1, RuleText());
  console.PutText(32, 2, "書 籍 管 理"_sj);
  console.PutText(70, 2, "Ver 0.80");
  console.PutText(1, 3, RuleText());
  console.PutText(1, 23, RuleText());
}

int MainMenu(RunState& state) {
  const MenuLayout menu = LayoutOfItems(MainMenuItems(), 6, 33, 8);
  ShowScreenFrame(state.console);
  state.console.PutText(32, 6, "メインメニュー"_sj);
  int index = SelectMenuItem(state.console, menu);
  // With 6 items the last index, 5, becomes -2; 0 to 4 are returned as they are.
  return index == menu.count - 1 ? -2 : index;
}

void MainMenuLoop(RunState& state) {
  for (;;) {
    int index = MainMenu(state);
    if (index == -2) return;
    if (Dialogue open = MainMenuItems()[index].open) open(state);
  }
}

}  // namespace tomel
