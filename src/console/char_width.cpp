#include "console/char_width.h"

#include <dlfcn.h>

#include <bitset>
#include <cwchar>
#include <string>

#include "console/codec.h"
#include "console/sjis.h"

namespace tomel {
namespace {

bool g_ambiguous_wide = false;

using WidthFunction = int (*)(wchar_t);

// The C library's own wcwidth, behind the one below.
WidthFunction LibraryWidth() {
  static const WidthFunction library = reinterpret_cast<WidthFunction>(dlsym(RTLD_NEXT, "wcwidth"));
  return library;
}

int LibraryWidthOf(char32_t ch) {
  WidthFunction f = LibraryWidth();
  return f != nullptr ? f(static_cast<wchar_t>(ch)) : 1;
}

// The characters of the Basic Multilingual Plane that the C library gives
// one column but that stand for a double-byte character: exactly the East
// Asian ambiguous ones among them (Greek, Cyrillic, box drawing, most
// symbols, the user-defined area), and the light and heavy line-drawing
// glyphs.
const std::bitset<0x10000>& AmbiguousCharacters() {
  static const std::bitset<0x10000> set = [] {
    std::bitset<0x10000> out;
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
      if (!IsLeadByte(static_cast<unsigned char>(lead))) continue;
      for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
        if (!IsTrailByte(static_cast<unsigned char>(trail))) continue;
        std::u32string u =
            SjisCharToUnicode(std::string{static_cast<char>(lead), static_cast<char>(trail)});
        if (u.size() == 1 && u[0] < 0x10000 && LibraryWidthOf(u[0]) == 1) out.set(u[0]);
      }
    }
    for (char32_t ch = U'─'; ch <= U'╋'; ++ch) out.set(ch);
    return out;
  }();
  return set;
}

}  // namespace

bool AmbiguousWide() { return g_ambiguous_wide; }

void SetAmbiguousWide(bool wide) {
  if (wide) AmbiguousCharacters();  // built before anything is drawn
  g_ambiguous_wide = wide;
}

int TerminalWidth(char32_t ch) {
  int width = LibraryWidthOf(ch);
  if (g_ambiguous_wide && width == 1 && ch < 0x10000 && AmbiguousCharacters().test(ch)) return 2;
  return width;
}

}  // namespace tomel

// The curses layer measures every character it draws with wcwidth; this
// program's answer stands in front of the C library's, so that curses keeps
// its columns where the terminal puts them.
extern "C" int wcwidth(wchar_t ch) noexcept {
  return tomel::TerminalWidth(static_cast<char32_t>(ch));
}
