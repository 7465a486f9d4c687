// Typed text on its way to Shift-JIS: every kana that takes a sound mark
// composes with the combining one, the precomposed kana that Shift-JIS lacks
// are stored as kana and ゛, and what cannot be stored is reported once per
// burst or paste; a paste that loses its end mark can be ended, and the
// terminal's suspend key suspends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/codec.h"
#include "console/key_decoder.h"
#include "console/keys.h"
#include "console/terminal_codeset.h"

namespace tomel {
namespace {

std::vector<int> Drain(KeyDecoder& decoder) {
  std::vector<int> bytes;
  for (int b; (b = decoder.PopByte()) >= 0;) bytes.push_back(b);
  return bytes;
}

std::vector<int> Bytes(const std::string& s) {
  std::vector<int> out;
  for (char c : s) out.push_back(static_cast<unsigned char>(c));
  return out;
}

// Each kana of `bases` followed by `mark` is stored as the kana of the same
// place in `joined`.
void ExpectComposed(std::u32string_view bases, char32_t mark, std::u32string_view joined) {
  ASSERT_EQ(bases.size(), joined.size());
  for (std::size_t i = 0; i < bases.size(); ++i) {
    std::string composed, precomposed;
    char32_t pair[2] = {bases[i], mark};
    EXPECT_TRUE(TryUnicodeToSjis(std::u32string_view(pair, 2), composed)) << i;
    EXPECT_TRUE(TryUnicodeToSjis(joined.substr(i, 1), precomposed)) << i;
    EXPECT_EQ(composed, precomposed) << "kana " << i << " of " << bases.size();
    EXPECT_EQ(composed.size(), 2u) << i;
  }
}

TEST(TypedTextTest, EveryKanaThatTakesASoundMarkComposesWithIt) {
  ExpectComposed(U"かきくけこさしすせそたちつてとはひふへほゝ", U'\u3099',
                 U"がぎぐげござじずぜぞだぢづでどばびぶべぼゞ");
  ExpectComposed(U"カキクケコサシスセソタチツテトハヒフヘホヽウ", U'\u3099',
                 U"ガギグゲゴザジズゼゾダヂヅデドバビブベボヾヴ");
  ExpectComposed(U"はひふへほハヒフヘホ", U'\u309A', U"ぱぴぷぺぽパピプペポ");
}

// Typed text and the Shift-JIS bytes it is stored as.
struct Stored {
  std::u32string text;
  std::string sjis;
};

void ExpectStored(const std::vector<Stored>& cases) {
  for (const Stored& c : cases) {
    std::string out;
    EXPECT_TRUE(TryUnicodeToSjis(c.text, out)) << c.sjis;
    EXPECT_EQ(out, c.sjis);
  }
}

TEST(TypedTextTest, KanaThatTakeNoMarkKeepItAsASpacingMark) {
  ExpectStored({
      {U"あ\u3099", "あ゛"_sj},
      {U"か\u309A", "か゜"_sj},
      {U"ち\u309A", "ち゜"_sj},
      {U"ん\u3099", "ん゛"_sj},
      {U"ッ\u3099", "ッ゛"_sj},
  });
}

TEST(TypedTextTest, PrecomposedKanaWithoutAShiftJisCodeAreStoredAsKanaAndMark) {
  // Precomposed and combining forms come out the same.
  ExpectStored({
      {U"ゔ", "う゛"_sj},
      {U"う\u3099", "う゛"_sj},
      {U"ヷ", "ワ゛"_sj},
      {U"ワ\u3099", "ワ゛"_sj},
      {U"ヸ", "ヰ゛"_sj},
      {U"ヹ", "ヱ゛"_sj},
      {U"ヺ", "ヲ゛"_sj},
      {U"ヲ\u3099", "ヲ゛"_sj},
      {U"aゔb", "aう゛b"_sj},
  });
  KeyDecoder decoder;
  for (char32_t ch : U"ゔヺ") decoder.Char(ch);
  decoder.Idle();
  EXPECT_EQ(Drain(decoder), Bytes("う゛ヲ゛"_sj));
  EXPECT_FALSE(decoder.TakeDropped());
}

TEST(TypedTextTest, ACharacterWithoutAShiftJisFormIsReportedOncePerBurstOrPaste) {
  KeyDecoder decoder;
  for (char32_t ch : std::u32string_view(U"Café")) decoder.Char(ch);
  EXPECT_EQ(Drain(decoder), Bytes("Caf"));
  EXPECT_TRUE(decoder.TakeDropped());
  EXPECT_FALSE(decoder.TakeDropped());  // once

  // Inside a paste the report waits for its end, however many there were.
  for (char32_t ch : std::u32string_view(U"\x1b[200~€a\u00f1b")) decoder.Char(ch);
  EXPECT_FALSE(decoder.TakeDropped());
  for (char32_t ch : std::u32string_view(U"ü\x1b[201~")) decoder.Char(ch);
  EXPECT_TRUE(decoder.TakeDropped());
  EXPECT_FALSE(decoder.TakeDropped());
  EXPECT_EQ(Drain(decoder), Bytes("ab"));

  // Text that is stored rings nothing.
  for (char32_t ch : std::u32string_view(U"日本ｶﾞ\u3000")) decoder.Char(ch);
  decoder.Idle();
  EXPECT_FALSE(decoder.TakeDropped());
}

TEST(TypedTextTest, APasteWithoutItsEndMarkEndsWhenTold) {
  KeyDecoder decoder;
  for (char32_t ch : std::u32string_view(U"\x1b[200~ab\r")) decoder.Char(ch);
  EXPECT_TRUE(decoder.InPaste());
  decoder.EndPaste();
  EXPECT_FALSE(decoder.InPaste());
  for (char32_t ch : std::u32string_view(U"\r\x1b[A")) decoder.Char(ch);
  EXPECT_EQ(Drain(decoder), (std::vector<int>{'a', 'b', KEY_CR, KEY_UP}));
}

TEST(TypedTextTest, TheSuspendKeySuspendsButNotInsideAPaste) {
  KeyDecoder decoder;
  decoder.Key(TerminalKey::kSuspend);
  EXPECT_TRUE(decoder.TakeSuspendRequest());
  EXPECT_FALSE(decoder.HasBytes());
  for (char32_t ch : std::u32string_view(U"\x1b[200~")) decoder.Char(ch);
  decoder.Key(TerminalKey::kSuspend);
  EXPECT_FALSE(decoder.TakeSuspendRequest());
}

TEST(TypedTextTest, AJapaneseTerminalsBytesBecomeCharactersAndBack) {
  for (const char* name : {"EUC-JP", "CP932"}) {
    TerminalCodeset codeset(name);
    ASSERT_FALSE(codeset.IsUtf8()) << name;
    std::string bytes;
    for (char32_t ch : std::u32string_view(U"a猫ｶ─")) codeset.Encode(ch, bytes);
    codeset.Encode(U'😀', bytes);  // none in the set
    std::string want =
        std::string(name) == "EUC-JP" ? "a\xC7\xAD\x8E\xB6\xA8\xA1?" : "a\x94\x4C\xB6\x84\x9F?";
    EXPECT_EQ(bytes, want) << name;
    // Back, a byte at a time; a byte that begins no character is dropped.
    std::u32string text;
    for (char c : want.substr(0, want.size() - 1) + "\xFF" + "b") {
      codeset.Feed(static_cast<unsigned char>(c), text);
    }
    EXPECT_EQ(text, U"a猫ｶ─b") << name;
  }
  TerminalCodeset utf8("UTF-8");
  EXPECT_TRUE(utf8.IsUtf8());
  std::string bytes;
  utf8.Encode(U'猫', bytes);
  EXPECT_EQ(bytes, "猫");
}

}  // namespace
}  // namespace tomel
