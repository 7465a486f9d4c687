// The tables the program keeps of CP932 held to the C library's own
// conversion, one code at a time.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "console/code_forms.h"
#include "console/codec.h"
#include "console/sjis.h"

namespace tomel {
namespace {

std::string CodeText(unsigned code) {
  return {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
}

bool InNecSelectedRows(unsigned code) { return code >= 0xED40 && code <= 0xEEFC; }
bool InIbmRows(unsigned code) { return code >= 0xFA40 && code <= 0xFC4B; }

TEST(CodeTablesTest, TheCodesOfOneCharacterAreTheLibrarysGroups) {
  // Every double-byte code that decodes to one character, grouped under the
  // code the encoder gives that character.
  std::map<unsigned, std::vector<unsigned>> groups;
  for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
    if (!IsLeadByte(static_cast<unsigned char>(lead))) continue;
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
      if (!IsTrailByte(static_cast<unsigned char>(trail))) continue;
      const unsigned code = lead << 8 | trail;
      const std::u32string u = SjisCharToUnicode(CodeText(code));
      if (u.size() != 1) continue;
      const std::string back = CharToSjis(u[0]);
      if (back.size() != 2) continue;
      groups[static_cast<unsigned char>(back[0]) << 8 | static_cast<unsigned char>(back[1])]
          .push_back(code);
    }
  }
  std::map<unsigned, std::pair<unsigned, unsigned>> forms;  // code -> NEC-selected, IBM
  for (const auto& [encoded, codes] : groups) {
    if (codes.size() < 2 && codes[0] == encoded) continue;
    unsigned nec = encoded, ibm = 0;
    for (unsigned c : codes) {
      if (InNecSelectedRows(c) && InIbmRows(encoded)) nec = c;
      if (InIbmRows(c)) ibm = c;
    }
    for (unsigned c : codes) forms[c] = {nec, ibm != 0 ? ibm : c};
  }
  std::vector<uint16_t> twins;
  for (const auto& [code, form] : forms) twins.push_back(static_cast<uint16_t>(code));
  EXPECT_EQ(CodesWithTwins(), twins);
  for (unsigned code = 0; code <= 0xFFFF; ++code) {
    const auto it = forms.find(code);
    const unsigned nec = it != forms.end() ? it->second.first : code;
    const unsigned ibm = it != forms.end() ? it->second.second : code;
    ASSERT_EQ(NecSelectedForm(static_cast<uint16_t>(code)), nec) << std::hex << code;
    ASSERT_EQ(IbmForm(static_cast<uint16_t>(code)), ibm) << std::hex << code;
  }
}

// Many sequences in one conversion give what each gives by itself: runs of
// sequences that form no character, at the start, the end and side by side,
// lone first bytes, NULs and bytes the library reads as something else.
TEST(CodeTablesTest, ManySequencesConvertAsEachDoesAlone) {
  std::string pairs;
  for (unsigned lead = 0x00; lead <= 0xFF; ++lead)
    for (unsigned trail = 0x00; trail <= 0xFF; ++trail) pairs += CodeText(lead << 8 | trail);
  std::vector<char32_t> chars(pairs.size() / 2);
  SjisCharsToUnicode(pairs, 2, chars.data());
  int characters = 0;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const std::u32string alone = SjisCharToUnicode(pairs.substr(2 * i, 2));
    ASSERT_EQ(chars[i], alone.size() == 1 ? alone[0] : NO_CHARACTER) << std::hex << i;
    characters += chars[i] != NO_CHARACTER;
  }
  EXPECT_GT(characters, 7000);

  std::string singles;
  for (unsigned b = 0; b <= 0xFF; ++b) singles.push_back(static_cast<char>(b));
  singles += std::string("\x81\x81\xFF\0\0A", 6);
  chars.assign(singles.size(), 0);
  SjisCharsToUnicode(singles, 1, chars.data());
  for (std::size_t i = 0; i < singles.size(); ++i) {
    const std::u32string alone = SjisCharToUnicode(singles.substr(i, 1));
    ASSERT_EQ(chars[i], alone.size() == 1 ? alone[0] : NO_CHARACTER) << std::hex << i;
  }
  EXPECT_EQ(chars[0], U'\0');
  EXPECT_EQ(chars['A'], U'A');
  EXPECT_EQ(chars[0x81], NO_CHARACTER);
}

}  // namespace
}  // namespace tomel
