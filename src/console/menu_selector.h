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

// Returns the index of the item chosen with KEY_CR; the selection always
// starts on the first item.
int SelectMenuItem(Console& console, MenuLayout menu);

}  // namespace tomel
