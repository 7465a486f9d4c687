/*
 * Draws a menu and runs it on the keys from Console::WaitKey until KEY_CR, with current as the
 * selection and shown as the row now highlighted, so that a key which moves nothing redraws
 * nothing.
 */
#include "console/menu_selector.h"

namespace tomel {

int SelectMenuItem(Console& console, MenuLayout menu) {
  auto draw = [&](int i) { console.PutText(menu.column, menu.row + 2 * i, menu.labels[i]); };
  int current = 0;
  int shown = 0;
  console.SetTextColor(COLOR_SELECTED);
  draw(0);
  console.SetTextColor(COLOR_NORMAL);
  for (int i = 1; i < menu.count; ++i) draw(i);
  console.PutText(2, MESSAGE_ROW, menu.descriptions[0]);
  for (;;) {
    // The widget's poll loop blocks in the backend instead of spinning.
    int key = console.WaitKey();
    if (key == KEY_CR) break;
    // Both ends wrap: with three items, KEY_UP on 0 gives 2 and KEY_DOWN on 2 gives 0.
    if (key == KEY_UP) current = current == 0 ? menu.count - 1 : current - 1;
    if (key == KEY_DOWN) current = current == menu.count - 1 ? 0 : current + 1;
    if (current != shown) {
      console.SetTextColor(COLOR_NORMAL);
      draw(shown);
      console.PutText(2, MESSAGE_ROW, menu.descriptions[current]);
      console.SetTextColor(COLOR_SELECTED);
      draw(current);
      shown = current;
    }
  }
  console.SetTextColor(COLOR_NORMAL);
  return current;
}

}  // namespace tomel
