// Writes the data of SjisTable (console/sjis_table.h) and of UnicodeTable
// (console/unicode_table.h) as a C++ source file: every single byte and
// every pair of bytes converted through the codec, so that the tables hold
// exactly the codec's characters and a run reads only the pages of them
// that it uses. Run by the build: sjis_table_gen FILE.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console/codec.h"
#include "console/sjis.h"

namespace tomel {
namespace {

struct Entry {
  unsigned char length = 0;  // 0: no character
  unsigned char bytes[3] = {};
};

// The UTF-8 form of one character of the Basic Multilingual Plane (every
// CP932 character lies there); no character for anything else.
Entry Encode(char32_t c) {
  Entry e;
  if (c == NO_CHARACTER) return e;
  if (c < 0x80) {
    e.bytes[0] = static_cast<unsigned char>(c);
    e.length = 1;
  } else if (c < 0x800) {
    e.bytes[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
    e.bytes[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    e.length = 2;
  } else if (c < 0x10000 && (c < 0xD800 || c > 0xDFFF)) {
    e.bytes[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
    e.bytes[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    e.bytes[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    e.length = 3;
  }
  return e;
}

struct Tables {
  std::vector<Entry> single = std::vector<Entry>(256);
  std::vector<Entry> pair = std::vector<Entry>(256 * 256);
};

// Every single byte and every pair, each kind converted in one call.
Tables Convert() {
  std::string singles, pairs;
  std::vector<int> single_at, pair_at;
  for (int b = 0; b < 256; ++b) {
    if (IsLeadByte(static_cast<unsigned char>(b))) continue;
    singles.push_back(static_cast<char>(b));
    single_at.push_back(b);
  }
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (!IsLeadByte(static_cast<unsigned char>(lead))) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (!IsTrailByte(static_cast<unsigned char>(trail))) continue;
      pairs.push_back(static_cast<char>(lead));
      pairs.push_back(static_cast<char>(trail));
      pair_at.push_back(lead * 256 + trail);
    }
  }
  std::vector<char32_t> chars(single_at.size() + pair_at.size());
  SjisCharsToUnicode(singles, 1, chars.data());
  SjisCharsToUnicode(pairs, 2, chars.data() + single_at.size());
  Tables t;
  for (std::size_t i = 0; i < single_at.size(); ++i)
    t.single[static_cast<std::size_t>(single_at[i])] = Encode(chars[i]);
  for (std::size_t i = 0; i < pair_at.size(); ++i)
    t.pair[static_cast<std::size_t>(pair_at[i])] = Encode(chars[single_at.size() + i]);
  return t;
}

enum Kind { kEnd, kSound, kBroken, kLead };
constexpr const char* kKindNames[] = {"kEnd", "kSound", "kBroken", "kLead"};

// What a byte is where a character begins.
std::vector<Kind> Kinds(const Tables& t) {
  std::vector<Kind> kinds(256);
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    kinds[byte] = b == 0                              ? kEnd
                  : IsLeadByte(byte)                  ? kLead
                  : b < 0x80 || t.single[byte].length ? kSound
                                                      : kBroken;
  }
  return kinds;
}

// By two bytes read as one number in the machine's own order (as
// sjis_words::PairIndex reads them): whether a character that begins with
// them (and takes the second when the first is a lead byte) is broken.
std::vector<bool> BrokenStarts(const Tables& t, const std::vector<Kind>& kinds) {
  std::vector<bool> broken(256 * 256);
  for (std::size_t pair = 0; pair < broken.size(); ++pair) {
    const auto first = static_cast<unsigned char>(pair / 256);
    const auto second = static_cast<unsigned char>(pair % 256);
    const unsigned char bytes[2] = {first, second};
    uint16_t index;
    std::memcpy(&index, bytes, 2);
    broken[index] = kinds[first] == kBroken ||
                    (kinds[first] == kLead && (!IsTrailByte(second) || t.pair[pair].length == 0));
  }
  return broken;
}

void WriteEntries(std::FILE* f, const char* name, const std::vector<Entry>& entries) {
  std::fprintf(f, "constinit const std::array<SjisTable::Utf8Char, %zu> SjisTable::%s = {{\n",
               entries.size(), name);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    if (e.length == 0)
      std::fputs("{},", f);
    else
      std::fprintf(f, "{%d,{'\\x%02X','\\x%02X','\\x%02X'}},", e.length, e.bytes[0], e.bytes[1],
                   e.bytes[2]);
    if (i % 16 == 15) std::fputc('\n', f);
  }
  std::fputs("}};\n\n", f);
}

// The CP932 code of a character of the Basic Multilingual Plane, from
// the character sjis stands for: what the codec makes of the character
// standing alone, so that the table holds the form typed text takes (one
// byte: below 0x100). The first code of a character stays.
void Learn(std::vector<uint16_t>& code, std::string_view sjis) {
  const std::u32string unicode = SjisCharToUnicode(sjis);
  if (unicode.size() != 1 || unicode[0] >= 0x10000 || code[unicode[0]] != 0) return;
  const char32_t c = unicode[0];
  std::string typed;
  if (!TryUnicodeToSjis(std::u32string_view(&c, 1), typed) || typed.empty() || typed.size() > 2)
    return;
  uint16_t value = static_cast<unsigned char>(typed[0]);
  if (typed.size() == 2)
    value = static_cast<uint16_t>(value << 8 | static_cast<unsigned char>(typed[1]));
  code[c] = value;
}

// 0 for the characters CP932 has no code of its own for (the combining
// sound marks among them).
std::vector<uint16_t> UnicodeCodes() {
  std::vector<uint16_t> code(0x10000);
  for (int b = 0x80; b < 0x100; ++b) {
    if (IsLeadByte(static_cast<unsigned char>(b))) continue;
    const char one = static_cast<char>(b);
    Learn(code, std::string_view(&one, 1));
  }
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (!IsLeadByte(static_cast<unsigned char>(lead))) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (!IsTrailByte(static_cast<unsigned char>(trail))) continue;
      const char two[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      Learn(code, std::string_view(two, 2));
    }
  }
  return code;
}

void WriteUnicodeCodes(std::FILE* f) {
  const std::vector<uint16_t> code = UnicodeCodes();
  std::fputs("constinit const std::array<uint16_t, 0x10000> UnicodeTable::code_ = {{\n", f);
  for (std::size_t i = 0; i < code.size(); ++i)
    std::fprintf(f, "%u,%s", code[i], i % 32 == 31 ? "\n" : "");
  std::fputs("}};\n\n", f);
}

void Write(std::FILE* f, const Tables& t) {
  const std::vector<Kind> kinds = Kinds(t);
  std::fputs(
      "// Made by sjis_table_gen from the codec's own conversion at build time.\n"
      "#include \"console/sjis_table.h\"\n"
      "#include \"console/unicode_table.h\"\n\n"
      "namespace tomel {\n\n",
      f);
  WriteEntries(f, "single_", t.single);
  WriteEntries(f, "pair_", t.pair);
  std::fputs("constinit const std::array<SjisTable::ByteKind, 256> SjisTable::kind_ = {{\n", f);
  for (int b = 0; b < 256; ++b)
    std::fprintf(f, "%s,%s", kKindNames[kinds[static_cast<std::size_t>(b)]],
                 b % 16 == 15 ? "\n" : "");
  std::fputs("}};\n\n", f);
  const std::vector<bool> broken = BrokenStarts(t, kinds);
  std::fputs("constinit const std::array<bool, 65536> SjisTable::broken_start_ = {{\n", f);
  for (std::size_t i = 0; i < broken.size(); ++i)
    std::fprintf(f, "%d,%s", broken[i] ? 1 : 0, i % 64 == 63 ? "\n" : "");
  std::fputs("}};\n\n", f);
  WriteUnicodeCodes(f);
  std::fputs("}  // namespace tomel\n", f);
}

}  // namespace
}  // namespace tomel

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: sjis_table_gen FILE\n");
    return 2;
  }
  // Written beside the file and moved over it, so that a failed run leaves
  // no half file that looks made.
  const std::string path = argv[1], part = path + ".part";
  std::FILE* f = std::fopen(part.c_str(), "w");
  if (f == nullptr) {
    std::perror(part.c_str());
    return 1;
  }
  tomel::Write(f, tomel::Convert());
  const bool written = std::ferror(f) == 0;
  if (std::fclose(f) != 0 || !written || std::rename(part.c_str(), path.c_str()) != 0) {
    std::perror(path.c_str());
    return 1;
  }
  return 0;
}
