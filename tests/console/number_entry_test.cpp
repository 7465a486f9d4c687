/*
 * Checks two number fields by feeding scripted keys to a console and comparing the key returned,
 * the variable afterwards and the screen. Table-driven cases pass through one runner, which checks
 * the field as first drawn, lets the entry consume its keys, then checks the outcome. The tables
 * pin one rule: the variable changes only when CR ends a text that is empty (0) or all digits and
 * in range. The last two tests cover calls that must answer CR without reading a key.
 */
#include "console/number_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/codec.h"
#include "support/screen_text.h"
#include "support/scripted_backend.h"

namespace tomel {
namespace {

using testing::ScriptedBackend;
using testing::SpanText;

constexpr int kColumn = 23;
constexpr int kRow = 12;

std::string K(int code) { return std::string(1, static_cast<char>(code)); }
// HOME empties the field as well as moving the cursor: in the cases below, 1990 with HOME and CR
// becomes 0.
const std::string HOME = K(KEY_HOME), CR = K(KEY_CR), LEFT = K(KEY_LEFT);

struct Case {
  const char* name;
  int32_t value;  // on entry
  int width;
  std::string keys;
  // KEY_CR does not by itself mean that a number was stored; a refused text answers it too.
  int key;            // returned
  int32_t stored;     // value afterwards
  // Padded with blanks to the full width, because exactly that many columns are compared.
  const char* shown;  // the field before the first key
};

// Number cannot be deduced from the arguments, so callers name it; it has to match the variable
// type the entry function takes.
template <typename Number, typename Entry>
void RunCases(Entry entry, const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedBackend keys;
    Console console{keys};
    // The cursor starts behind the shown number.
    const std::string shown = c.shown;
    // For an all-blank field the search gives npos, and adding 1 wraps to 0, so the cursor is
    // expected at kColumn; "7     " gives 1 and "1990" gives 4.
    const int length = static_cast<int>(shown.find_last_not_of(' ') + 1);
    // Queued ahead of the keys so that it sees the field before any of them changes it.
    keys.Then([&](const Console& con) {
      EXPECT_EQ(SpanText(con, kColumn, kRow, c.width), shown);
      EXPECT_EQ(con.CursorColumn(), kColumn + length);
    });
    keys.Keys(c.keys);
    auto value = static_cast<Number>(c.value);
    EXPECT_EQ(entry(console, value, kColumn, kRow, c.width), c.key);
    EXPECT_EQ(value, c.stored);
    // An entry that returned early would leave keys behind, even if its result happened to match.
    EXPECT_EQ(keys.KeysLeft(), 0u);
    EXPECT_FALSE(console.CursorVisible());
  }
}

TEST(NumberEntryTest, YearField) {
  RunCases<int16_t>(
      EnterNumber,
      {
          {"zero shows an empty field and stays 0", 0, 4, CR, KEY_CR, 0, "    "},
          {"a year is shown and kept on return", 1990, 4, CR, KEY_CR, 1990, "1990"},
          {"a new year is stored", 1990, 4, HOME + "2001" + CR, KEY_CR, 2001, "1990"},
          {"an emptied field stores 0", 1990, 4, HOME + CR, KEY_CR, 0, "1990"},
          {"a letter among the digits keeps the old year", 1990, 4, LEFT + LEFT + "a" + CR, KEY_CR,
           1990, "1990"},
          {"a blank among the digits keeps the old year", 0, 4, "1 2" + CR, KEY_CR, 0, "    "},
          {"a full-width digit is no digit", 0, 4, Utf8ToSjis("１９") + CR, KEY_CR, 0, "    "},
          {"ESC after digits keeps the year", 1990, 4, HOME + "12" + K(KEY_ESC), KEY_ESC, 1990,
           "1990"},
          {"TAB after digits keeps the year", 1990, 4, HOME + "12" + K(KEY_TAB), KEY_TAB, 1990,
           "1990"},
          {"a letter then TAB still answers TAB", 1990, 4, "x" + K(KEY_TAB), KEY_TAB, 1990, "1990"},
          {"UP after digits answers UP and keeps the year", 1990, 4, HOME + "12" + K(KEY_UP),
           KEY_UP, 1990, "1990"},
          {"ROLL DOWN answers ROLL DOWN", 1990, 4, K(KEY_ROLLDOWN), KEY_ROLLDOWN, 1990, "1990"},
          {"a negative value is shown with its sign and kept", -1, 4, CR, KEY_CR, -1, "-1  "},
          {"a negative value can be typed over", -1, 4, HOME + "1900" + CR, KEY_CR, 1900, "-1  "},
          {"UP on a field that is not all digits answers CR", -1, 4, K(KEY_UP), KEY_CR, -1, "-1  "},
          {"leading zeros are digits", 0, 4, "0042" + CR, KEY_CR, 42, "    "},
          {"six digits up to the largest 16-bit value", 0, 6, "032767" + CR, KEY_CR, 32767,
           "      "},
          {"a number too large for 16 bits is not stored", 7, 6, HOME + "99999" + CR, KEY_CR, 7,
           "7     "},
          {"32768 is too large", 7, 6, HOME + "32768" + CR, KEY_CR, 7, "7     "},
      });
}

// Ten digits can exceed 32 bits: 9999999999 cut to 32 bits would be 1410065407, a plausible
// positive number, so looking for a negative result would not catch it.
TEST(NumberEntryTest, RegistrationNumberField) {
  RunCases<int32_t>(
      EnterLongNumber,
      {
          {"123 typed into an empty field is stored", 0, 8, "123" + CR, KEY_CR, 123, "        "},
          {"a registration number is shown and kept", 12345678, 8, CR, KEY_CR, 12345678,
           "12345678"},
          {"a full field refuses a ninth digit", 12345678, 8, "9" + CR, KEY_CR, 12345678,
           "12345678"},
          {"ESC keeps the number", 5, 8, HOME + "77" + K(KEY_ESC), KEY_ESC, 5, "5       "},
          {"the largest 32-bit value fits ten digits", 0, 10, "2147483647" + CR, KEY_CR, 2147483647,
           "          "},
          {"ten nines are too large", 3, 10, HOME + "9999999999" + CR, KEY_CR, 3, "3         "},
          {"2147483648 is too large", 3, 10, HOME + "2147483648" + CR, KEY_CR, 3, "3         "},
      });
}

TEST(NumberEntryTest, AWidthOutsideItsRangeEndsAtOnce) {
  struct Width {
    bool long_entry;
    int width;
  } widths[] = {{false, 7}, {false, 0}, {true, 11}, {true, 0}, {true, -1}};
  // 7 and 11 are one more than the widest fields used in the tables above, 6 and 10.
  for (const auto& w : widths) {
    SCOPED_TRACE(w.width);
    ScriptedBackend keys;  // empty: any key read would throw
    Console console{keys};
    // Hidden beforehand, so the last check shows that the refused call did not turn the cursor on.
    console.HideCursor();
    int16_t year = 1990;
    int32_t number = 42;
    int key = w.long_entry ? EnterLongNumber(console, number, kColumn, kRow, w.width)
                           : EnterNumber(console, year, kColumn, kRow, w.width);
    EXPECT_EQ(key, KEY_CR);
    EXPECT_EQ(year, 1990);
    EXPECT_EQ(number, 42);
    EXPECT_EQ(testing::TrimmedRow(console, kRow), "");
    EXPECT_FALSE(console.CursorVisible());
  }
}

TEST(NumberEntryTest, AValueWiderThanItsFieldIsLeftAlone) {
  // The editor does not take a text longer than its field; nothing is drawn
  // and the value stays.
  for (int32_t value : {12345, -5}) {
    SCOPED_TRACE(value);
    ScriptedBackend keys;
    Console console{keys};
    auto year = static_cast<int16_t>(value);
    // "12345" needs five columns and gets 4; "-5" needs two and gets 1, as the sign counts.
    EXPECT_EQ(EnterNumber(console, year, kColumn, kRow, value < 0 ? 1 : 4), KEY_CR);
    EXPECT_EQ(year, value);
    EXPECT_EQ(testing::TrimmedRow(console, kRow), "");
    // The CR answered above is therefore the function's own and not a typed key.
    EXPECT_EQ(keys.KeyWaits(), 0);
  }
}

}  // namespace
}  // namespace tomel
