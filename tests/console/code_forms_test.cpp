#include "console/code_forms.h"

#include <gtest/gtest.h>

#include <string>

#include "console/codec.h"
#include "console/keys.h"
#include "console/sjis.h"

namespace tomel {
namespace {

TEST(CodeFormsTest, TypedTextIsStoredAsTheOriginalMachineStoredIt) {
  struct Case {
    const char* typed;  // UTF-8, as the terminal delivers it
    const char* stored;
  };
  const Case cases[] = {
      // Decomposed kana: the mark joins the kana before it.
      {"か\u3099", "\x82\xAA"},                      // が
      {"は\u309A", "\x82\xCF"},                      // ぱ
      {"ハ\u309A\u30A6\u3099", "\x83\x70\x83\x94"},  // パヴ
      {"ゝ\u3099ヽ\u3099", "\x81\x55\x81\x53"},      // ゞヾ
      {"が", "\x82\xAA"},                            // composed already
      // Half-width: the mark stays a byte of its own, as typed.
      {"ｶﾞﾊﾟ", "\xB6\xDE\xCA\xDF"},
      {"ｶ\u3099ﾊ\u309A", "\xB6\xDE\xCA\xDF"},
      // A mark that joins nothing, or whose joined kana has no code,
      // stands as the spacing mark.
      {"か\u309A", "\x82\xA9\x81\x4B"},  // か゜
      {"う\u3099", "\x82\xA4\x81\x4A"},  // う゛
      {"a\u3099", "a\x81\x4A"},
      {"か\u3099\u3099", "\x82\xAA\x81\x4A"},
      // One code per character: the NEC-selected rows, NEC row 13 for
      // what stands there, the JIS rows before both.
      {"髙﨑ⅰ", "\xEE\xE0\xED\x95\xEE\xEF"},
      {"纊￤＇＂", "\xED\x40\xEE\xFA\xEE\xFB\xEE\xFC"},
      {"①Ⅲ㈱", "\x87\x40\x87\x56\x87\x8A"},
      {"￢∵≒", "\x81\xCA\x81\xE6\x81\xE0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToSjis(c.typed), c.stored) << c.typed;
}

uint16_t Code(const std::string& sjis) {
  return static_cast<uint16_t>(static_cast<unsigned char>(sjis[0]) << 8 |
                               static_cast<unsigned char>(sjis[1]));
}

TEST(CodeFormsTest, TheTwoCodesOfACharacterFoldToOne) {
  struct Case {
    uint16_t code, nec_selected, ibm;
  };
  const Case cases[] = {
      {0xFBFC, 0xEEE0, 0xFBFC}, {0xEEE0, 0xEEE0, 0xFBFC},  // 髙
      {0xFA40, 0xEEEF, 0xFA40}, {0xEEEF, 0xEEEF, 0xFA40},  // ⅰ
      {0xFA4A, 0x8754, 0xFA4A}, {0x8754, 0x8754, 0xFA4A},  // Ⅰ
      {0xFA58, 0x878A, 0xFA58},                            // ㈱
      {0xFA54, 0x81CA, 0xFA54}, {0xEEF9, 0x81CA, 0xFA54},  // ￢
      {0x879A, 0x81E6, 0xFA5B},                            // ∵
      {0x88A0, 0x88A0, 0x88A0}, {0x8740, 0x8740, 0x8740},  // 唖 and ①: one code each
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NecSelectedForm(c.code), c.nec_selected) << std::hex << c.code;
    EXPECT_EQ(IbmForm(c.code), c.ibm) << std::hex << c.code;
  }
  EXPECT_EQ(NecSelectedText("a\xFB\xFC" "b\xFA"), "a\xEE\xE0" "b\xFA");
}

TEST(CodeFormsTest, EveryCodeFoldsToACodeOfTheSameCharacterOutsideTheIbmRows) {
  int ibm_codes = 0;
  for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
    if (!IsLeadByte(static_cast<unsigned char>(lead))) continue;
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
      if (!IsTrailByte(static_cast<unsigned char>(trail))) continue;
      auto code = static_cast<uint16_t>(lead << 8 | trail);
      std::u32string u = SjisCharToUnicode(std::string{char(lead), char(trail)});
      uint16_t nec = NecSelectedForm(code);
      ASSERT_EQ(NecSelectedForm(nec), nec) << std::hex << code;
      // A text is looked at for its forms only when it has such a first byte.
      if (nec != code) {
        ASSERT_TRUE(LeadOfOtherForms(static_cast<unsigned char>(lead))) << std::hex << code;
      }
      ASSERT_EQ(NecSelectedForm(IbmForm(code)), nec) << std::hex << code;
      if (u.empty()) {
        ASSERT_EQ(nec, code) << std::hex << code;  // no character: left alone
        continue;
      }
      ASSERT_EQ(SjisCharToUnicode(CodeText(nec)), u) << std::hex << code;
      ASSERT_EQ(SjisCharToUnicode(CodeText(IbmForm(code))), u) << std::hex << code;
      ASSERT_EQ(Code(Utf8ToSjis(SjisToUtf8(CodeText(code)))), nec) << std::hex << code;
      if (code >= 0xFA40) {
        ++ibm_codes;
        EXPECT_LT(nec, 0xFA40) << std::hex << code;
      }
    }
  }
  EXPECT_EQ(ibm_codes, 388);  // FA40..FC4B, every one of them a character
}

}  // namespace
}  // namespace tomel
