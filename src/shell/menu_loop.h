// A menu of dialogues under the common screen head: the search menu and the
// utility menu.
#pragma once

#include <string>

#include "console/menu_selector.h"
#include "shell/main_menu.h"

namespace tomel {

// Items have a label, a description and open, the dialogue of the item
// (nullptr for the item that leaves). Draws the head, the title at (title
// column, 6) and the menu at (column, row); runs the chosen dialogue and
// draws everything afresh on the first item, until the item that leaves.
template <typename Item>
void RunMenuLoop(RunState& state, const Item* items, int count, const std::string& title,
                 int title_column, int column, int row) {
  const MenuLayout menu = LayoutOfItems(items, count, column, row);
  for (;;) {
    ShowScreenFrame(state.console);
    state.console.PutText(title_column, 6, title);
    const int index = SelectMenuItem(state.console, menu);
    if (items[index].open == nullptr) return;
    items[index].open(state);
  }
}

}  // namespace tomel
