// The one menu widget: labels on every second row, the chosen one
// highlighted, its description on the message row.
#pragma once

#include <cstdint>

#include "console/screen.h"

namespace tomel {

inline constexpr int MENU_MAX_ITEMS = 20;

struct MenuLayout {
  const char* labels[MENU_MAX_ITEMS];
  const char* descriptions[MENU_MAX_ITEMS];
  int8_t count;
  int8_t column;
  int8_t row;
};

// The layout of a table of items that each have a `label` and a
// `description` (std::string), the first label at (column, row).
template <typename Item>
MenuLayout LayoutOfItems(const Item* items, int count, int column, int row) {
  MenuLayout menu{};
  for (int i = 0; i < count && i < MENU_MAX_ITEMS; ++i) {
    menu.labels[i] = items[i].label.c_str();
    menu.descriptions[i] = items[i].description.c_str();
  }
  menu.count = static_cast<int8_t>(count < MENU_MAX_ITEMS ? count : MENU_MAX_ITEMS);
  menu.column = static_cast<int8_t>(column);
  menu.row = static_cast<int8_t>(row);
  return menu;
}

// Returns the index of the item chosen with KEY_CR; the selection always
// starts on the first item.
int SelectMenuItem(Console& console, MenuLayout menu);

}  // namespace tomel
