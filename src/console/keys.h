// Screen geometry, colour values, line-drawing codes and the key codes that
// every dialogue receives.
#pragma once

#include <cstdint>
#include <string>

namespace tomel {

inline constexpr int SCREEN_COLUMNS = 80;
inline constexpr int SCREEN_ROWS = 25;
inline constexpr int MESSAGE_ROW = 24;

// Colour values: bits 0-3 a colour number, bits 8 and up an attribute
// (2 = reverse video).
inline constexpr uint16_t COLOR_NORMAL = 15;
inline constexpr uint16_t COLOR_TITLE = 6;
inline constexpr uint16_t COLOR_ERROR = 4;
inline constexpr uint16_t COLOR_SELECTED = 0x206;

// Line-drawing characters, each two columns wide.
inline constexpr uint16_t LINE_HORIZONTAL = 0x86A2;
inline constexpr uint16_t LINE_VERTICAL = 0x86A4;
inline constexpr uint16_t LINE_TOP_LEFT = 0x86AE;
inline constexpr uint16_t LINE_TOP_RIGHT = 0x86B2;
inline constexpr uint16_t LINE_BOTTOM_LEFT = 0x86B6;
inline constexpr uint16_t LINE_BOTTOM_RIGHT = 0x86BA;

// The two bytes of a double-byte code, as a string.
inline std::string CodeText(uint16_t code) {
  return std::string{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
}

// Key codes under the program's key assignment.
inline constexpr int KEY_UP = 0x1E;
inline constexpr int KEY_DOWN = 0x1F;
inline constexpr int KEY_LEFT = 0x1D;
inline constexpr int KEY_RIGHT = 0x1C;
inline constexpr int KEY_ROLLUP = 0x11;
inline constexpr int KEY_ROLLDOWN = 0x12;
inline constexpr int KEY_INS = 0x16;
inline constexpr int KEY_DEL = 0x07;
inline constexpr int KEY_HOME = 0x1A;
inline constexpr int KEY_HELP = 0x13;
inline constexpr int KEY_SHIFT_HOME = 0x0B;
inline constexpr int KEY_ESC = 0x1B;
inline constexpr int KEY_CR = 0x0D;
inline constexpr int KEY_TAB = 0x09;
inline constexpr int KEY_BS = 0x08;

}  // namespace tomel
