// The table's conversion is the codec's, character by character and in
// the texts where the codec joins characters.
#include "console/unicode_table.h"

#include <gtest/gtest.h>

#include "console/codec.h"

namespace tomel {
namespace {

// Encodes one code point in one to four bytes, the length chosen by its range: U+3042 is below
// 0x10000, so it becomes E3 81 82. Surrogates are not sorted out here; the caller skips them.
std::string Utf8Of(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return out;
}

TEST(UnicodeTableTest, EveryCharacterConvertsAsTheCodecConvertsIt) {
  const UnicodeTable& table = UnicodeTable::Get();
  int differences = 0;
  for (char32_t c = 1; c < 0x10000; ++c) {
    // Surrogates are no characters and have no valid UTF-8 form.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    // The letters on both sides make a swallowed or joined neighbour count as a difference too.
    const std::string text = "a" + Utf8Of(c) + "z";
    std::string codec, fast;
    const bool codec_ok = TryUtf8ToSjis(text, codec);
    const bool fast_ok = table.ToSjis(text, fast);
    if (codec_ok != fast_ok || codec != fast) ++differences;
    EXPECT_EQ(fast_ok, codec_ok) << std::hex << static_cast<unsigned>(c);
    EXPECT_EQ(fast, codec) << std::hex << static_cast<unsigned>(c);
    // Ends the loop at the sixth differing character, so a wrong table does not fill the log with
    // thousands of failures.
    if (differences > 5) break;
  }
}

TEST(UnicodeTableTest, JoinedAndTwoCodeCharactersAsTyped) {
  const UnicodeTable& table = UnicodeTable::Get();
  // Combining marks behind and before a kana, and a character above U+FFFF, which the loop of the
  // first test does not reach.
  for (const char* text : {"か\u3099き", "ｶ\u3099", "\u309Aは", "う\u3099", "髙橋﨑", "∵￢≒",
                           "ⅰⅠ㈱", "abc😀", "ｱｲｳ", "\u00A5\u203E"}) {
    std::string codec, fast;
    const bool codec_ok = TryUtf8ToSjis(text, codec);
    EXPECT_EQ(table.ToSjis(text, fast), codec_ok) << text;
    EXPECT_EQ(fast, codec) << text;
  }
}

}  // namespace
}  // namespace tomel
