#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/codec.h"
#include "console/keys.h"

namespace tomel {
namespace {

// Feeds the characters, lets the escape delay pass, and returns every key
// byte that came out.
std::vector<int> Decode(KeyDecoder& decoder, std::u32string_view input) {
  for (char32_t ch : input) decoder.Char(ch);
  if (decoder.InSequence()) decoder.Timeout();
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
  // No Shift-JIS form (or none the screen can show): dropped, the rest kept.
  EXPECT_EQ(Decode(U"a€😀\u00a0\u00e9b"), Bytes("ab"));
}

}  // namespace
}  // namespace tomel
