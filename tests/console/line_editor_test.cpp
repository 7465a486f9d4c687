/*
 * Drives EditLine with scripted keys and checks the key it returns, the caller's buffer, the field
 * on the screen and the cursor. Most tests build an Edit, which owns the keys, the console and a
 * buffer with marked spare bytes. They queue the script first and then call Run, because the edit
 * reads its keys from that script until an ending key. RunCases does this for tables of cases,
 * starting each from a new Edit. Texts are written in UTF-8 and converted to Shift-JIS on the way
 * in, so lengths, limits and cursor offsets count bytes, two for a kanji and one for a half-width
 * kana.
 */
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <string>
#include <vector>

#include "console/codec.h"
#include "console/key_decoder.h"
#include "support/screen_text.h"
#include "support/scripted_backend.h"

namespace tomel {
namespace {

using testing::ScriptedBackend;
using testing::SpanBytes;
using testing::SpanText;

constexpr int kColumn = 10;
constexpr int kRow = 5;
// No script here types this byte, so a '~' still standing past the text means that nothing wrote
// there.
constexpr char kUnused = '~';

// Turns a key code into a one-byte string, so that keys and typed text can be joined with + into
// one script.
std::string K(int code) { return std::string(1, static_cast<char>(code)); }
std::string J(const char* utf8) { return Utf8ToSjis(utf8); }

// One edit of `initial` (UTF-8) in a field of `max` columns at (10, 5), on a
// row filled with '#', from a buffer whose bytes past the text are '~'.
struct Edit {
  // Must stay above `console`: members are initialised in the order they are declared, and the
  // console is built on this backend.
  ScriptedBackend keys;
  Console console{keys};
  // Larger than the widest `max` used here (100) plus its NUL, which leaves marked bytes behind
  // the limit for ExpectBoundsKept to look at.
  std::array<char, 128> buffer{};
  int max = 0;
  int key = -1;

  // The initial text has to be shorter than 128 bytes in Shift-JIS, NUL included. "日本" takes bytes
  // 0 to 3, its NUL goes to byte 4 and the rest stays '~'.
  Edit(const std::string& initial, int field_max) : max(field_max) {
    buffer.fill(kUnused);
    std::string sjis = Utf8ToSjis(initial);
    std::copy(sjis.begin(), sjis.end(), buffer.begin());
    buffer[sjis.size()] = '\0';
    console.PutText(1, kRow, std::string(SCREEN_COLUMNS, '#'));
    console.HideCursor();
  }
  int Run() { return key = EditLine(console, buffer.data(), kColumn, kRow, max); }
  std::string Text() const { return SjisToUtf8(buffer.data()); }
  // Reads `max` columns from column 10, blanks after the text included, so expected fields are
  // padded: "ab" with a `max` of 5 reads "ab   ".
  std::string Field() const { return SpanText(console, kColumn, kRow, max); }
  // Nothing written past max + 1 bytes of the buffer, nor outside the field.
  void ExpectBoundsKept() const {
    // The text may take bytes 0 to max - 1 and its NUL byte max, so the untouched part begins at
    // max + 1. With a `max` of 4, bytes 0 to 4 may change and byte 5 must still be '~'.
    for (std::size_t i = static_cast<std::size_t>(max) + 1; i < buffer.size(); ++i) {
      ASSERT_EQ(buffer[i], kUnused) << "buffer byte " << i;
    }
    EXPECT_EQ(SpanBytes(console, 1, kRow, kColumn - 1), std::string(kColumn - 1, '#'));
    // The first column behind the field, which is never wider than 80: a `max` of 4 gives 14 and a
    // `max` of 80 gives 90. When that lies past the last column there is nothing to the right to
    // compare.
    int after = kColumn + std::min(max, 80);
    if (after <= SCREEN_COLUMNS) {
      EXPECT_EQ(SpanBytes(console, after, kRow, SCREEN_COLUMNS - after + 1),
                std::string(SCREEN_COLUMNS - after + 1, '#'));
    }
  }
};

// `text` and `field` can differ: after HOME and TAB the field is blank while the caller still has
// "abc". `keys` holds program key codes and Shift-JIS bytes, whereas the three texts are UTF-8.
struct Case {
  const char* name;
  const char* initial;
  int max;
  std::string keys;
  int key;            // the ending key returned
  const char* text;   // the caller's text afterwards
  const char* field;  // what the field shows afterwards
  int cursor;         // cursor offset into the field at the end
};

void RunCases(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Edit edit(c.initial, c.max);
    edit.keys.Keys(c.keys);
    EXPECT_EQ(edit.Run(), c.key);
    EXPECT_EQ(edit.Text(), c.text);
    EXPECT_EQ(edit.Field(), c.field);
    EXPECT_EQ(edit.console.CursorColumn(), kColumn + c.cursor);
    EXPECT_EQ(edit.console.CursorRow(), kRow);
    EXPECT_FALSE(edit.console.CursorVisible());
    // Nothing left over means that the edit ended at the last key of the script and not at an
    // earlier one.
    EXPECT_EQ(edit.keys.KeysLeft(), 0u);
    edit.ExpectBoundsKept();
  }
}

TEST(LineEditorTest, TypingInOverwriteMode) {
  const std::string L = K(KEY_LEFT), CR = K(KEY_CR);
  // Typing replaces bytes, and half a character must never remain. In "日本" two lefts lead to
  // offset 0, where "x" takes the first byte of 日 and a blank its second: "x 本". In "a日" the 本
  // covers the a and the first byte of 日, and the orphaned third byte becomes a blank. In a full
  // "abc" a 日 at offset 2 would need a fourth byte, so neither text nor cursor changes.
  RunCases({
      {"a fourth letter is appended behind three", "abc", 4, "d" + CR, KEY_CR, "abcd", "abcd", 4},
      {"a full field refuses at its end", "abc", 3, "de" + CR, KEY_CR, "abc", "abc", 3},
      {"a full field overwrites inside", "abc", 3, L + L + "XY" + CR, KEY_CR, "aXY", "aXY", 3},
      {"an empty field takes letters", "", 5, "ab" + CR, KEY_CR, "ab", "ab   ", 2},
      {"half-width katakana are single bytes", "", 2, J("ｱｲｳ") + CR, KEY_CR, "ｱｲ", "ｱｲ", 2},
      {"a double-byte character with one byte of room is refused whole", "ab", 3,
       J("日") + "c" + CR, KEY_CR, "abc", "abc", 3},
      {"a double-byte character fits two bytes of room", "ab", 4, J("日") + CR, KEY_CR, "ab日",
       "ab日", 4},
      {"a single byte over a lead byte leaves a blank", "日本", 4, L + L + "x" + CR, KEY_CR, "x 本",
       "x 本", 1},
      {"a single byte over the last double-byte character", "日本", 4, L + "x" + CR, KEY_CR, "日x ",
       "日x ", 3},
      {"a double-byte character over two single bytes", "abcd", 4, L + L + L + J("日") + CR, KEY_CR,
       "a日d", "a日d", 3},
      {"a double-byte character over the last byte lengthens the text", "abc", 4, L + J("日") + CR,
       KEY_CR, "ab日", "ab日", 4},
      {"a double-byte character over the last byte of a full text is refused", "abc", 3,
       L + J("日") + CR, KEY_CR, "abc", "abc", 2},
      {"a double-byte character over a double-byte one", "日本", 4, L + J("語") + CR, KEY_CR,
       "日語", "日語", 4},
      {"a double-byte character over a single byte and a lead byte", "a日", 3, L + L + J("本") + CR,
       KEY_CR, "本 ", "本 ", 2},
  });
}

TEST(LineEditorTest, MovingAndDeleting) {
  const std::string L = K(KEY_LEFT), R = K(KEY_RIGHT), BS = K(KEY_BS), DEL = K(KEY_DEL),
                    CR = K(KEY_CR), HOME = K(KEY_HOME);
  // Moves go by whole characters: from the end of "a日b", offset 4, lefts lead to 3, 1 and 0. BS at
  // offset 0 has nothing before it and removes the first character instead, leaving the cursor at
  // 0. HOME empties the text being edited and not the caller's, so CR after it stores "" but TAB
  // leaves "abc".
  RunCases({
      {"left and right step over a double-byte character", "a日b", 6, L + L + L + R + R + CR,
       KEY_CR, "a日b", "a日b  ", 3},
      {"left stops at the start, right at the end", "a日", 4, L + L + L + R + R + R + CR, KEY_CR,
       "a日", "a日 ", 3},
      {"a letter after two lefts overwrites the double-byte character", "a日b", 6, L + L + "X" + CR,
       KEY_CR, "aX b", "aX b  ", 2},
      {"BS at the end removes the last character", "ab日", 6, BS + CR, KEY_CR, "ab", "ab    ", 2},
      {"BS at the start removes the first character", "ab日", 6, L + L + L + BS + CR, KEY_CR, "b日",
       "b日   ", 0},
      {"BS on an empty text does nothing", "", 3, BS + BS + "a" + CR, KEY_CR, "a", "a  ", 1},
      {"DEL removes a double-byte character whole", "a日b", 6, L + L + DEL + CR, KEY_CR, "ab",
       "ab    ", 1},
      {"DEL at the end does nothing", "ab", 3, DEL + CR, KEY_CR, "ab", "ab ", 2},
      {"HOME then CR stores the empty text", "abc", 5, HOME + CR, KEY_CR, "", "     ", 0},
      {"HOME then TAB keeps the old text", "abc", 5, HOME + K(KEY_TAB), KEY_TAB, "abc", "     ", 0},
      {"HOME then typing starts afresh", "日本語", 6, HOME + "xy" + CR, KEY_CR, "xy", "xy    ", 2},
  });
}

TEST(LineEditorTest, OnlyReturnStoresTheText) {
  for (int ending : {KEY_ESC, KEY_TAB, KEY_UP, KEY_DOWN, KEY_ROLLUP, KEY_ROLLDOWN}) {
    SCOPED_TRACE(ending);
    Edit edit("abc", 6);
    // The left goes to offset 2, X replaces the c, and Y and Z lengthen the text to five of its
    // six bytes. The caller's "abc" must survive that, so typing may not go straight into its
    // buffer.
    edit.keys.Keys(K(KEY_LEFT) + "XYZ").Key(ending);
    EXPECT_EQ(edit.Run(), ending);
    EXPECT_EQ(edit.Text(), "abc");
    // The field is not redrawn: it still shows the edit.
    EXPECT_EQ(edit.Field(), "abXYZ ");
    EXPECT_FALSE(edit.console.CursorVisible());
    edit.ExpectBoundsKept();
  }
}

TEST(LineEditorTest, OtherControlBytesChangeNothing) {
  // Collects the control codes that EditLine does not act on, starting with the 0 byte, which a
  // std::string holds like any other.
  std::string ignored;
  for (int b = 0; b < 0x20; ++b) {
    if (b == KEY_CR || b == KEY_UP || b == KEY_DOWN || b == KEY_TAB || b == KEY_ESC ||
        b == KEY_ROLLUP || b == KEY_ROLLDOWN || b == KEY_HOME || b == KEY_LEFT || b == KEY_RIGHT ||
        b == KEY_BS || b == KEY_DEL) {
      continue;
    }
    ignored += static_cast<char>(b);
  }
  ignored += '\x7F';
  // Guards the filter above: should one of these codes drop out of the list, the test stops here
  // rather than pass without having tried it.
  ASSERT_NE(ignored.find(static_cast<char>(KEY_INS)), std::string::npos);
  ASSERT_NE(ignored.find(static_cast<char>(KEY_HELP)), std::string::npos);
  ASSERT_NE(ignored.find('\x0B'), std::string::npos);

  Edit edit("ab", 4);
  // The cursor still stands at offset 2 after the ignored bytes, and the "c" typed next lands
  // right behind "ab", so neither position nor text has moved.
  edit.keys.Keys(ignored)
      .Then([](const Console& c) { EXPECT_EQ(c.CursorColumn(), kColumn + 2); })
      .Keys("c")
      .Key(KEY_CR);
  EXPECT_EQ(edit.Run(), KEY_CR);
  EXPECT_EQ(edit.Text(), "abc");
  EXPECT_EQ(edit.Field(), "abc ");
}

TEST(LineEditorTest, CursorIsShownOnTheCharacterBeforeEachKey) {
  Edit edit("a日b", 6);
  auto at = [](int offset) {
    // The offset is captured by value because `at` has returned long before the script runs the
    // check.
    return [offset](const Console& c) {
      EXPECT_TRUE(c.CursorVisible());
      EXPECT_EQ(c.CursorColumn(), kColumn + offset);
      EXPECT_EQ(c.CursorRow(), kRow);
    };
  };
  // 語 is typed at offset 3, where it replaces the one-byte b and lengthens the text to five bytes,
  // so the cursor ends at 5.
  edit.keys.Then(at(4))
      .Key(KEY_LEFT)
      .Then(at(3))
      .Key(KEY_LEFT)
      .Then(at(1))
      .Key(KEY_RIGHT)
      .Then(at(3))
      .Type("語")
      .Then(at(5))
      .Key(KEY_CR);
  EXPECT_EQ(edit.Run(), KEY_CR);
  EXPECT_EQ(edit.Text(), "a日語");
  EXPECT_FALSE(edit.console.CursorVisible());
}

TEST(LineEditorTest, DrawsTheFieldInTheCallersColour) {
  Edit edit("ab", 4);
  edit.console.SetTextColor(COLOR_SELECTED);
  edit.keys.Keys("c").Key(KEY_ESC);
  edit.Run();
  // Four columns take in the blank behind "abc" too: the padding has to carry the caller's colour
  // like the text.
  for (int c = kColumn; c < kColumn + 4; ++c) {
    EXPECT_EQ(testing::ColorAt(edit.console, c, kRow), COLOR_SELECTED);
  }
  EXPECT_EQ(edit.console.TextColor(), COLOR_SELECTED);
}

TEST(LineEditorTest, TypedJapaneseArrivesAsPairsOfBytes) {
  Edit wide("", 6);
  wide.keys.Type("日本語").Key(KEY_CR);
  EXPECT_EQ(wide.Run(), KEY_CR);
  EXPECT_EQ(wide.Text(), "日本語");
  EXPECT_EQ(SpanBytes(wide.console, kColumn, kRow, 6), J("日本語"));

  // 日本 fills four of the five bytes, and 語 needs two where one is left, so it is refused whole and
  // the last column stays blank.
  Edit narrow("", 5);
  narrow.keys.Type("日本語").Key(KEY_CR);
  EXPECT_EQ(narrow.Run(), KEY_CR);
  EXPECT_EQ(narrow.Text(), "日本");
  EXPECT_EQ(narrow.Field(), "日本 ");
  EXPECT_EQ(narrow.keys.KeysLeft(), 0u);  // both bytes of the refused one were read
  narrow.ExpectBoundsKept();

  // Two half-width kana, two kanji and three letters make 2 + 4 + 3 = 9 bytes, within the limit of
  // 10.
  Edit mixed("", 10);
  mixed.keys.Type("ｶﾅ漢字abc").Key(KEY_CR);
  EXPECT_EQ(mixed.Run(), KEY_CR);
  EXPECT_EQ(mixed.Text(), "ｶﾅ漢字abc");
}

TEST(LineEditorTest, TextTypedOnTheTerminalReachesTheFieldAsShiftJis) {
  // What the key decoder makes of UTF-8 input, a character at a time: back
  // space (0x7F) and return (CR) among it.
  KeyDecoder decoder;
  // The u32string keeps the literal's closing NUL out of the loop. The return at the end also
  // releases a kana held back for a combining mark, so no Idle call is needed before the bytes are
  // taken.
  for (char32_t ch : std::u32string(U"日本語x\x7Fｶﾅ\r")) decoder.Char(ch);
  // The x takes byte 7 until the back space removes it; the two kana then fill the eight bytes
  // exactly.
  Edit edit("", 8);
  while (decoder.HasBytes()) edit.keys.Key(decoder.PopByte());
  EXPECT_EQ(edit.Run(), KEY_CR);
  EXPECT_EQ(edit.Text(), "日本語ｶﾅ");
  EXPECT_EQ(edit.Field(), "日本語ｶﾅ");
  EXPECT_EQ(edit.keys.KeysLeft(), 0u);
}

TEST(LineEditorTest, ALeadByteWithoutItsSecondByteIsDropped) {
  // Second bytes in Shift-JIS start at 0x40, so a return, Esc, cursor key or digit cannot complete
  // this character. The lead byte is dropped and the byte after it still acts as a key of its own.
  const std::string lead = J("日").substr(0, 1);
  const std::string CR = K(KEY_CR);
  RunCases({
      {"a return key after a lead byte still ends the edit", "ab", 5, lead + CR, KEY_CR, "ab",
       "ab   ", 2},
      {"an ending key after a lead byte is not lost", "ab", 5, lead + K(KEY_ESC), KEY_ESC, "ab",
       "ab   ", 2},
      {"a digit after a lead byte is typed", "ab", 5, lead + "1" + CR, KEY_CR, "ab1", "ab1  ", 3},
      {"a cursor key after a lead byte moves", "ab", 5, lead + K(KEY_LEFT) + "z" + CR, KEY_CR, "az",
       "az   ", 2},
  });
}

// Keys whose 0 entries stand for "nothing waiting" when polled.
class GappyBackend : public Backend {
 public:
  explicit GappyBackend(std::deque<int> keys) : keys_(std::move(keys)) {}
  // A waiting read skips the 0 entries, while a poll takes one and returns it as "no key now".
  // Running out throws in both modes, so an edit that asks for too much fails instead of hanging.
  int ReadKey(const Console&, bool wait) override {
    while (!keys_.empty()) {
      int key = keys_.front();
      keys_.pop_front();
      if (key != 0 || !wait) return key;
    }
    throw testing::ScriptExhausted("no keys left");
  }

 private:
  std::deque<int> keys_;
};

TEST(LineEditorTest, ALeadByteWithNothingBehindItIsDropped) {
  auto lead = static_cast<unsigned char>(J("日")[0]);
  // The 0 makes a poll for the second byte come back empty. A waiting read would skip it and take
  // the 'b', which is a valid second byte, and the text would not come out as "ab".
  GappyBackend keys({'a', lead, 0, 'b', KEY_CR});
  Console console{keys};
  char text[8] = "";
  EXPECT_EQ(EditLine(console, text, kColumn, kRow, 4), KEY_CR);
  EXPECT_STREQ(text, "ab");
}

TEST(LineEditorTest, ATextThatDoesNotFitEndsTheEditAtOnce) {
  // A refused text gives KEY_CR, the same key as a finished edit, with the buffer, the screen and
  // the cursor left as they were. The 81 bytes are refused even with a `max` of 100, because 80 is
  // the upper limit.
  struct TooLong {
    const char* name;
    std::string text;
    int max;
  } cases[] = {
      {"longer than max", "abcde", 4},
      {"longer than 80", std::string(81, 'a'), 80},
      {"longer than 80 with a wider max", std::string(81, 'a'), 100},
      {"negative max", "", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedBackend keys;  // empty: any key read would throw
    Console console{keys};
    console.HideCursor();
    // The added NUL counts in the string's size, so the comparison after the call covers the
    // terminator as well.
    std::string buffer = c.text + '\0';
    EXPECT_EQ(EditLine(console, buffer.data(), kColumn, kRow, c.max), KEY_CR);
    EXPECT_EQ(buffer, c.text + '\0');
    EXPECT_EQ(testing::TrimmedRow(console, kRow), "");
    EXPECT_FALSE(console.CursorVisible());
    EXPECT_EQ(keys.KeyWaits(), 0);
  }
}

TEST(LineEditorTest, ATextWithoutNulInItsBufferIsNotRead) {
  // max + 1 bytes without a NUL: the editor must not look further.
  std::array<char, 6> buffer;
  // The array has exactly max + 1 = 6 bytes, so a search for the NUL has to stop at its end. The
  // backend has no keys, so starting an edit would throw.
  buffer.fill('a');
  ScriptedBackend keys;
  Console console{keys};
  EXPECT_EQ(EditLine(console, buffer.data(), kColumn, kRow, 5), KEY_CR);
  EXPECT_EQ(std::string(buffer.data(), buffer.size()), "aaaaaa");
}

TEST(LineEditorTest, NoFieldHoldsMoreThan80Bytes) {
  Edit edit(std::string(79, 'a'), 100);
  // The b takes the 80th byte; c, d and both bytes of 日 are then refused although `max` is 100.
  edit.keys.Keys("bcd").Type("日").Key(KEY_CR);
  EXPECT_EQ(edit.Run(), KEY_CR);
  EXPECT_EQ(edit.Text(), std::string(79, 'a') + "b");
  // ExpectBoundsKept would start at byte 101 here. The real limit puts the NUL at byte 80, so this
  // loop starts right behind it.
  for (std::size_t i = 81; i < edit.buffer.size(); ++i) EXPECT_EQ(edit.buffer[i], kUnused);
}

TEST(LineEditorTest, AFullWidestFieldNeverGrowsPastItsBuffer) {
  // 80 bytes in a field of 80: every kind of typing at every place.
  std::string initial;
  for (int i = 0; i < 20; ++i) initial += "a日b";  // 4 bytes each
  Edit edit(initial, 80);
  std::string script;
  for (int i = 0; i < 90; ++i) {
    // Moves repeat every three rounds and characters every two, so both widths get typed after a
    // left as well as after a right.
    script += K(i % 3 == 0 ? KEY_LEFT : KEY_RIGHT);
    script += (i % 2 == 0) ? J("語") : "x";
  }
  edit.keys.Keys(script).Key(KEY_CR);
  EXPECT_EQ(edit.Run(), KEY_CR);
  // Overwriting must leave the NUL at byte 80: the text neither grows past its limit nor loses a
  // byte where a character is split.
  EXPECT_EQ(std::string(edit.buffer.data()).size(), 80u);
  edit.ExpectBoundsKept();
}

}  // namespace
}  // namespace tomel
