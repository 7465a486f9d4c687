#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/codec.h"
#include "console/keys.h"

namespace tomel {
namespace {

// Feeds the characters, lets the escape delay pass and the input pause,
// and returns every key byte that came out.
std::vector<int> Decode(KeyDecoder& decoder, std::u32string_view input) {
  for (char32_t ch : input) decoder.Char(ch);
  if (decoder.InSequence()) decoder.Timeout();
  decoder.Idle();
  std::vector<int> bytes;
  for (int b; (b = decoder.PopByte()) >= 0;) bytes.push_back(b);
  return bytes;
}

std::vector<int> Decode(std::u32string_view input) {
  KeyDecoder decoder;
  return Decode(decoder, input);
}

std::vector<int> Bytes(const std::string& sjis) {
  std::vector<int> out;
  for (char c : sjis) out.push_back(static_cast<unsigned char>(c));
  return out;
}

TEST(KeyDecoderTest, EscapeSequencesOfCommonTerminalsGiveTheProgramCodes) {
  struct Case {
    std::u32string input;
    int code;
  };
  const Case cases[] = {
      {U"\x1b[A", KEY_UP},         {U"\x1bOA", KEY_UP},          {U"\x1b[1;5A", KEY_UP},
      {U"\x1b[B", KEY_DOWN},       {U"\x1bOB", KEY_DOWN},        {U"\x1b[C", KEY_RIGHT},
      {U"\x1b[D", KEY_LEFT},       {U"\x1b[5~", KEY_ROLLUP},     {U"\x1b[6~", KEY_ROLLDOWN},
      {U"\x1b[2~", KEY_INS},       {U"\x1b[3~", KEY_DEL},        {U"\x1b[H", KEY_HOME},
      {U"\x1bOH", KEY_HOME},       {U"\x1b[1~", KEY_HOME},       {U"\x1b[7~", KEY_HOME},
      {U"\x1b[1;2H", KEY_SHIFT_HOME}, {U"\x1b[1;2~", KEY_SHIFT_HOME}, {U"\x1b[7$", KEY_SHIFT_HOME},
      {U"\x1bOP", KEY_HELP},       {U"\x1b[11~", KEY_HELP},      {U"\x1b[[A", KEY_HELP},
      {U"\x1bOM", KEY_CR},         {U"\x1bOp", '0'},             {U"\x1bOk", '+'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Decode(c.input), std::vector<int>{c.code}) << static_cast<int>(c.input[1]) << " "
                                                          << static_cast<int>(c.input.back());
  }
}

TEST(KeyDecoderTest, EndOtherFunctionKeysAndUnknownSequencesDeliverNothing) {
  for (std::u32string input : {U"\x1b[F", U"\x1bOF", U"\x1b[4~", U"\x1b[8~", U"\x1bOQ", U"\x1b[15~",
                               U"\x1b[24~", U"\x1b[[B", U"\x1b[Z", U"\x1b[I", U"\x1b[<0;3;4M",
                               U"\x1b[99~", U"\x1bO2P", U"\x1b[1;"}) {
    EXPECT_TRUE(Decode(input).empty()) << static_cast<int>(input.back());
  }
  // A sequence too long to be a key is read to its end, none of it as text.
  EXPECT_EQ(Decode(U"\x1b[" + std::u32string(40, U'1') + U"Ax"), std::vector<int>{'x'});
}

TEST(KeyDecoderTest, LoneEscIsTheEscKey) {
  EXPECT_EQ(Decode(U"\x1b"), std::vector<int>{KEY_ESC});
  EXPECT_EQ(Decode(U"\x1b\x1b"), (std::vector<int>{KEY_ESC, KEY_ESC}));
  // Alt with a key: Esc, then the key.
  EXPECT_EQ(Decode(U"\x1bx"), (std::vector<int>{KEY_ESC, 'x'}));
  // A sequence cut short is dropped; what follows is read as usual.
  KeyDecoder decoder;
  EXPECT_TRUE(Decode(decoder, U"\x1b[1").empty());
  EXPECT_EQ(Decode(decoder, U"a"), std::vector<int>{'a'});
  // The curses layer reporting a key right after an Esc.
  decoder.Char(0x1b);
  decoder.Key(TerminalKey::kUp);
  EXPECT_EQ(Decode(decoder, U""), (std::vector<int>{KEY_ESC, KEY_UP}));
}

TEST(KeyDecoderTest, ControlBytesPassAsThemselvesButReturnBackspaceAndCtrlZ) {
  EXPECT_EQ(Decode(U"\r\n"), (std::vector<int>{KEY_CR, KEY_CR}));
  EXPECT_EQ(Decode(U"\x7f\x08"), (std::vector<int>{KEY_BS, KEY_BS}));
  EXPECT_EQ(Decode(U"\t\x03\x11\x12\x13\x16\x07\x0b\x1e"),
            (std::vector<int>{KEY_TAB, 0x03, KEY_ROLLUP, KEY_ROLLDOWN, KEY_HELP, KEY_INS, KEY_DEL,
                              KEY_SHIFT_HOME, KEY_UP}));
  // 0 would read as "no key"; C1 controls are not typed text.
  EXPECT_TRUE(Decode(std::u32string(1, U'\0') + U"\x85\x9b").empty());

  KeyDecoder decoder;
  EXPECT_EQ(Decode(decoder, U"a\x1a" U"b"), (std::vector<int>{'a', 'b'}));
  EXPECT_TRUE(decoder.TakeSuspendRequest());
  EXPECT_FALSE(decoder.TakeSuspendRequest());
}

TEST(KeyDecoderTest, CursesKeysGiveTheProgramCodes) {
  struct Case {
    TerminalKey key;
    int code;
  };
  const Case cases[] = {
      {TerminalKey::kUp, KEY_UP},           {TerminalKey::kDown, KEY_DOWN},
      {TerminalKey::kLeft, KEY_LEFT},       {TerminalKey::kRight, KEY_RIGHT},
      {TerminalKey::kPageUp, KEY_ROLLUP},   {TerminalKey::kPageDown, KEY_ROLLDOWN},
      {TerminalKey::kInsert, KEY_INS},      {TerminalKey::kDelete, KEY_DEL},
      {TerminalKey::kBackspace, KEY_BS},    {TerminalKey::kHome, KEY_HOME},
      {TerminalKey::kShiftHome, KEY_SHIFT_HOME}, {TerminalKey::kEnter, KEY_CR},
      {TerminalKey::kHelp, KEY_HELP},
  };
  for (const Case& c : cases) {
    KeyDecoder decoder;
    decoder.Key(c.key);
    EXPECT_EQ(Decode(decoder, U""), std::vector<int>{c.code});
  }
  KeyDecoder decoder;
  decoder.Key(TerminalKey::kIgnored);
  EXPECT_FALSE(decoder.HasBytes());
}

TEST(KeyDecoderTest, TypedTextArrivesAsShiftJisWithBothBytesQueued) {
  KeyDecoder decoder;
  decoder.Char(U'書');
  ASSERT_TRUE(decoder.HasBytes());
  EXPECT_EQ(decoder.PopByte(), static_cast<unsigned char>("書"_sj[0]));
  EXPECT_TRUE(decoder.HasBytes());  // the second byte waits with the first
  EXPECT_EQ(decoder.PopByte(), static_cast<unsigned char>("書"_sj[1]));
  EXPECT_EQ(decoder.PopByte(), -1);

  EXPECT_EQ(Decode(U"Az 9~"), Bytes("Az 9~"));
  EXPECT_EQ(Decode(U"日本語　ｱﾞ"), Bytes("日本語　ｱﾞ"_sj));
  // A character with two codes arrives in its NEC-selected one.
  EXPECT_EQ(Decode(U"髙﨑ⅰ"), Bytes("\xEE\xE0\xED\x95\xEE\xEF"));
  // No Shift-JIS form (or none the screen can show): dropped, the rest kept.
  EXPECT_EQ(Decode(U"a€😀\u00a0\u00e9b"), Bytes("ab"));
}

TEST(KeyDecoderTest, KanaAndACombiningMarkArriveAsOneCharacterInTheirPlace) {
  struct Case {
    std::u32string input;
    std::vector<int> bytes;
  };
  const std::vector<Case> cases = {
      {U"か\u3099", Bytes("が"_sj)},
      {U"は\u309Aほ", Bytes("ぱほ"_sj)},
      {U"ｶ\u3099ｶﾞ", Bytes("\xB6\xDE\xB6\xDE")},
      {U"か\u3099\u3099", Bytes("が゛"_sj)},
      {U"a\u309A", Bytes("a゜"_sj)},
      // What follows a held kana comes after it.
      {U"か\r", Bytes("か"_sj + "\r")},
      {U"か\x1b[Aき", Bytes("か"_sj + std::string(1, KEY_UP) + "き"_sj)},
      {U"か\x1b", Bytes("か"_sj + std::string(1, KEY_ESC))},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.input), c.bytes) << c.bytes.size();

  // A kana alone is typed when the input pauses, and a key the curses layer
  // reports comes after it.
  KeyDecoder decoder;
  decoder.Char(U'か');
  decoder.Key(TerminalKey::kDown);
  EXPECT_EQ(Decode(decoder, U""), Bytes("か"_sj + std::string(1, KEY_DOWN)));
  decoder.Char(U'カ');
  EXPECT_FALSE(decoder.HasBytes());
  decoder.Idle();
  EXPECT_EQ(Decode(decoder, U""), Bytes("カ"_sj));
}

TEST(KeyDecoderTest, APasteIsTextOnly) {
  struct Case {
    std::u32string input;
    std::vector<int> bytes;
  };
  const std::vector<Case> cases = {
      {U"\x1b[200~title\r\t\t\ryes\r\x1b[201~", Bytes("titleyes")},
      // Escape sequences, a lone Esc, other controls and Ctrl-Z are dropped.
      {U"\x1b[200~a\x1b[Ab\x1bOMc\x1b\x1b[201~", Bytes("abc")},
      {U"\x1b[200~\x1bx\x03\x08\x7f\x1a\x1b[3~\x85y\x1b[201~", Bytes("xy")},
      {U"\x1b[200~日本\u3000か\u3099\x1b[201~", Bytes("日本　が"_sj)},
      // Keys before and after the paste are keys.
      {U"\r\x1b[200~\r\x1b[201~\r\x1b[A", {KEY_CR, KEY_CR, KEY_UP}},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.input), c.bytes) << c.bytes.size();

  KeyDecoder decoder;
  decoder.Char(0x1b);
  for (char32_t ch : U"[200~") decoder.Char(ch);
  decoder.Key(TerminalKey::kEnter);  // as the curses layer names a pasted sequence
  decoder.Char(0x1b);
  decoder.Timeout();  // an Esc cut off in the middle of a paste
  EXPECT_EQ(Decode(decoder, U"\x1a\x1b[201~"), std::vector<int>{});
  EXPECT_FALSE(decoder.TakeSuspendRequest());
  EXPECT_EQ(Decode(decoder, U"\x1b"), std::vector<int>{KEY_ESC});
}

TEST(KeyDecoderTest, KeypadSequencesInApplicationModeAreKnownWhateverTheirName) {
  for (std::string s : {"\x1bOp", "\x1bOy", "\x1bOw", "\x1bOM", "\x1bOk", "\x1bOo", "\x1bOn"}) {
    EXPECT_TRUE(IsKeypadSequence(s)) << s;
  }
  for (std::string s :
       {"\x1bOA", "\x1bOH", "\x1bOP", "\x1bOF", "\x1b[A", "\x1bOpq", "\x1bO", "p"}) {
    EXPECT_FALSE(IsKeypadSequence(s)) << s;
  }
  // The decoder reads them as the keypad's caps.
  EXPECT_EQ(Decode(U"\x1bOq\x1bOw\x1bOn\x1bOj\x1bOo\x1bOm\x1bOM"),
            (std::vector<int>{'1', '7', '.', '*', '/', '-', KEY_CR}));
}

}  // namespace
}  // namespace tomel
