// Curses for the terminal backend and its tests: taken in without its
// function-like macros (which would clash with names in the standard
// library), its key values kept as constants, and the key macros whose names
// the program's own keys reuse undefined. Include it after the standard
// headers and before console/keys.h.
#pragma once

#define NCURSES_NOMACROS 1
#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace curses_key {
constexpr int kUp = KEY_UP;
constexpr int kDown = KEY_DOWN;
constexpr int kLeft = KEY_LEFT;
constexpr int kRight = KEY_RIGHT;
constexpr int kPageUp = KEY_PPAGE;
constexpr int kPageDown = KEY_NPAGE;
constexpr int kInsert = KEY_IC;
constexpr int kDelete = KEY_DC;
constexpr int kBackspace = KEY_BACKSPACE;
constexpr int kHome = KEY_HOME;
constexpr int kFind = KEY_FIND;      // Home on vt220 and rxvt
constexpr int kSelect = KEY_SELECT;  // End on vt220 and rxvt
constexpr int kShiftHome = KEY_SHOME;
constexpr int kEnter = KEY_ENTER;
constexpr int kF1 = KEY_F(1);
constexpr int kSuspend = KEY_SUSPEND;  // Ctrl-Z on linux and cygwin (kspd)
constexpr int kResize = KEY_RESIZE;
constexpr int kMax = KEY_MAX;
}  // namespace curses_key

#undef KEY_UP
#undef KEY_DOWN
#undef KEY_LEFT
#undef KEY_RIGHT
#undef KEY_HOME
#undef KEY_HELP
