// The whole-field tests of Shift-JIS soundness the check runs over every
// record, against the character-by-character count of broken bytes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>

#include "console/sjis.h"
#include "console/sjis_table.h"

namespace tomel {
namespace {

// What FieldSound must answer: no broken byte in the text up to the NUL.
bool Expected(const std::string& buffer, std::size_t width) {
  return SjisTable::Get().BadBytes(BoundedText(buffer.data(), width)) == 0;
}

// Bytes behind the field are a sound trail byte, so that a test that read
// past the field's end would take them as the second byte of a character.
// There are 16 of them, which FieldSoundPadded may read.
std::string Buffer(std::string field, std::size_t width) {
  field.resize(width, '\0');
  return field + std::string(16, '\x40');
}

// FieldSoundPadded of any width up to 64, known only when the test runs.
template <std::size_t... kWidths>
bool PaddedSound(const char* field, std::size_t width, std::index_sequence<kWidths...>) {
  bool sound = false;
  ((width == kWidths + 1 ? (sound = SjisTable::Get().FieldSoundPadded<kWidths + 1>(field)) : false),
   ...);
  return sound;
}
bool PaddedSound(const char* field, std::size_t width) {
  return PaddedSound(field, width, std::make_index_sequence<64>());
}

// Every pair of bytes where a field's text can hold it: in the middle of the
// text, as the last two bytes before the NUL, as the last two bytes of a
// full field, and the first of them as a full field's last byte.
TEST(SjisFieldTest, EveryPairOfBytesAtEveryEdgeOfAField) {
  const SjisTable& table = SjisTable::Get();
  for (std::size_t width : {24u, 32u, 60u}) {
    for (int first = 0; first < 256; ++first)
      for (int second = 0; second < 256; ++second) {
        const std::string pair{static_cast<char>(first), static_cast<char>(second)};
        const std::string kana = "\x83\x41";  // ア
        const std::string cases[] = {
            "A" + pair + "B",
            kana + pair,
            std::string(width - 2, 'a') + pair,
            kana + std::string(width - 4, 'a') + pair,
            std::string(width - 1, 'a') + pair,  // the second byte lies behind the field
            kana + std::string(width - 3, 'a') + pair,
        };
        for (const std::string& c : cases) {
          const std::string buffer = Buffer(c.substr(0, std::min(c.size(), width)), width);
          const std::string with_behind =
              c.size() > width ? buffer.substr(0, width) + c.substr(width) + buffer.substr(width + 1)
                               : buffer;
          const bool expected = Expected(with_behind, width);
          ASSERT_EQ(table.FieldSound(with_behind.data(), width), expected)
              << "width " << width << ", bytes " << std::hex << first << " " << second
              << " in case " << (&c - cases);
          ASSERT_EQ(PaddedSound(with_behind.data(), width), expected)
              << "sixteen at a time: width " << width << ", bytes " << std::hex << first << " "
              << second << " in case " << (&c - cases);
        }
      }
  }
}

// Texts of every length made of the kinds of bytes that decide where a
// character begins: runs of lead bytes, trail bytes that are lead bytes
// too, ASCII, half-width kana, bytes that are never sound, and NULs.
TEST(SjisFieldTest, RandomTextsOfEveryKindOfByte) {
  const SjisTable& table = SjisTable::Get();
  const unsigned char alphabet[] = {0x00, 0x20, 0x41, 0x7F, 0x80, 0x81, 0x82, 0x83, 0x85, 0x88,
                                    0x89, 0x9F, 0xA0, 0xB1, 0xDF, 0xE0, 0xEA, 0xEF, 0xF0, 0xFC,
                                    0xFD, 0xFF, 0x40, 0x7E, 0xA5, 0xF1, 0x9E, 0xE4};
  std::mt19937 random(7);
  int sound = 0;
  for (int n = 0; n < 200000; ++n) {
    const std::size_t width = n % 2 == 0 ? 60 : 1 + random() % 80;
    std::string field;
    const std::size_t length = random() % (width + 1);
    for (std::size_t i = 0; i < length; ++i) {
      // Mostly no NUL, so that most texts run to their length.
      unsigned char b = alphabet[random() % sizeof alphabet];
      if (b == 0 && random() % 4 != 0) b = 0x82;
      field.push_back(static_cast<char>(b));
    }
    const std::string buffer = Buffer(field, width);
    const bool expected = Expected(buffer, width);
    sound += expected;
    ASSERT_EQ(table.FieldSound(buffer.data(), width), expected)
        << "width " << width << ": " << ::testing::PrintToString(field);
    if (width <= 64) {
      ASSERT_EQ(PaddedSound(buffer.data(), width), expected)
          << "sixteen at a time: width " << width << ": " << ::testing::PrintToString(field);
    }
  }
  // Both answers were asked for often.
  EXPECT_GT(sound, 2000);
  EXPECT_LT(sound, 198000);
}

// The word tests the tools' ASCII fast paths share: each byte value at each
// place of a word of plain letters, and random words of every kind of byte.
TEST(SjisFieldTest, WordsOfAsciiAndControlCharacters) {
  auto check = [](uint64_t w) {
    bool control = false, ascii = true;
    for (int i = 0; i < 8; ++i) {
      const auto b = static_cast<unsigned char>(w >> (8 * i));
      control = control || b < 0x20 || b == 0x7F;
      ascii = ascii && b < 0x80;
    }
    ASSERT_EQ(sjis_words::ControlBytes(w) != 0, control) << std::hex << w;
    ASSERT_EQ(sjis_words::PlainAscii(w), ascii && !control) << std::hex << w;
  };
  for (int place = 0; place < 8; ++place)
    for (uint64_t b = 0; b < 256; ++b)
      check((0x4141414141414141u & ~(uint64_t{0xFF} << (8 * place))) | b << (8 * place));
  std::mt19937_64 random(11);
  const unsigned char kinds[] = {0x00, 0x1F, 0x20, 0x41, 0x7E, 0x7F, 0x80, 0x9F, 0xA0, 0xFF};
  for (int n = 0; n < 100000; ++n) {
    uint64_t w = 0;
    for (int i = 0; i < 8; ++i) w |= uint64_t{kinds[random() % sizeof kinds]} << (8 * i);
    check(w);
  }
}

}  // namespace
}  // namespace tomel
