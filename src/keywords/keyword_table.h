// The keyword dictionary in memory: 256 slots of at most 20 bytes.
#pragma once

#include <array>
#include <string_view>

#include "console/sjis.h"

namespace tomel {

inline constexpr int KEYWORD_SLOTS = 256;
inline constexpr int KEYWORD_TEXT_WIDTH = 20;

struct KeywordTable {
  // Each slot a NUL-terminated Shift-JIS text; empty means no keyword.
  std::array<std::array<char, KEYWORD_TEXT_WIDTH + 1>, KEYWORD_SLOTS> slots{};
  // 1 while the table holds exactly what was loaded from the file.
  unsigned char unchanged = 0;
  // Loading stopped before the file's end (a line over 20 bytes, or a read
  // error): the file holds more than the table, and is kept as KEYWORD.BAK
  // (or the next free backup name) before it is first rewritten.
  bool load_was_cut = false;
  // Something stands at the file's name that could not be read (no
  // permission, no regular file): it is never written over, and a changed
  // table is then lost with a message at shutdown.
  bool file_kept = false;

  // The text of slot index & 0xFF (so NO_KEYWORD is the last slot).
  std::string_view Text(int index) const {
    return BoundedText(slots[index & 0xFF].data(), KEYWORD_TEXT_WIDTH);
  }
};

}  // namespace tomel
