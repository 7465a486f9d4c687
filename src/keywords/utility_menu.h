// The utility menu: the keyword editor and the three option screens.
#pragma once

#include <string>

#include "shell/run_state.h"

namespace tomel {

inline constexpr int UTILITY_MENU_ITEMS = 5;
inline constexpr int UTILITY_LABEL_WIDTH = 18;
inline constexpr int UTILITY_DESCRIPTION_WIDTH = 40;

struct UtilityMenuItem {
  const std::string& label;        // 18 bytes
  const std::string& description;  // 40 bytes
  void (*open)(RunState&);         // nullptr: back to the main menu
};

// The five items in menu order.
const UtilityMenuItem* UtilityMenuItems();

// Main menu item 5: runs the utility menu until its last item is chosen;
// after every dialogue it is drawn afresh on its first item.
void UtilityMenu(RunState& state);

}  // namespace tomel
