#include <gtest/gtest.h>

#include "console/codec.h"
#include "console/sjis.h"

namespace tomel {
namespace {

TEST(SjisTest, ByteClassesAtTheirBounds) {
  struct Case {
    unsigned char b;
    bool lead, trail, control;
  } cases[] = {
      {0x00, false, false, true}, {0x1F, false, false, true}, {0x20, false, false, false},
      {0x3F, false, false, false}, {0x40, false, true, false}, {0x7E, false, true, false},
      {0x7F, false, false, true}, {0x80, false, true, false}, {0x81, true, true, false},
      {0x9F, true, true, false},  {0xA0, false, true, false}, {0xDF, false, true, false},
      {0xE0, true, true, false},  {0xFC, true, true, false},  {0xFD, false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsLeadByte(c.b), c.lead) << int(c.b);
    EXPECT_EQ(IsTrailByte(c.b), c.trail) << int(c.b);
    EXPECT_EQ(IsControlByte(c.b), c.control) << int(c.b);
  }
}

TEST(SjisTest, CharacterTypesComeFromWalkingTheText) {
  // "表" is 0x95 0x5C; "a表表b" must pair from the start.
  std::string text = "a" + "表表"_sj + "b";
  CharType expected[] = {CharType::kSingle, CharType::kFirst, CharType::kSecond,
                         CharType::kFirst,  CharType::kSecond, CharType::kSingle};
  for (std::size_t i = 0; i < text.size(); ++i) EXPECT_EQ(CharTypeAt(text, i), expected[i]) << i;
  EXPECT_EQ(CharTypeAt(text, text.size()), CharType::kNone);
  // A lead byte without a trail byte behind it is a character of its own.
  EXPECT_EQ(CharTypeAt("\x81", 0), CharType::kSingle);
  EXPECT_EQ(CharTypeAt("\x81\x10", 1), CharType::kSingle);
}

TEST(CodecTest, BothWaveDashesAndTheMinusSignMapAsInputMethodsSendThem) {
  EXPECT_EQ(Utf8ToSjis("〜"), "\x81\x60");
  EXPECT_EQ(Utf8ToSjis("～"), "\x81\x60");
  EXPECT_EQ(Utf8ToSjis("−"), "\x81\x7C");
  EXPECT_EQ(Utf8ToSjis("ｱ"), "\xB1");
}

TEST(CodecTest, CharactersWithoutAShiftJisFormAreDropped) {
  EXPECT_EQ(Utf8ToSjis("a😀b"), "ab");
  EXPECT_EQ(Utf8ToSjis("a\xFF" "b"), "ab");
  std::string out;
  EXPECT_FALSE(TryUtf8ToSjis("😀", out));
  EXPECT_TRUE(out.empty());
}

TEST(CodecTest, ProgramTextsHaveTheirExactLengths) {
  EXPECT_EQ("書 籍 管 理"_sj.size(), 11u);
  EXPECT_EQ("キーワードファイル "_sj.size(), 19u);
  EXPECT_EQ(&"ａ"_sj, &"ａ"_sj);  // converted once
  EXPECT_EQ(SjisToUtf8("\x88\x9F"), "亜");
  EXPECT_EQ(SjisToUtf8("\x86\xA2"), "\xEF\xBF\xBD");
  // A lead byte without a second byte behind it does not take the next one.
  EXPECT_EQ(SjisToUtf8("\x81 a"), "\xEF\xBF\xBD a");
  EXPECT_EQ(SjisToUtf8("\x81\r"), "\xEF\xBF\xBD\r");
}

}  // namespace
}  // namespace tomel
