// The number screen of the modification and the discard: its texts, the
// registration number asked again while above the count, and a book whose
// files cannot be read.
#include "entry/book_number.h"

#include <gtest/gtest.h>

#include <string>

#include "console/codec.h"
#include "entry/book_screen.h"
#include "entry/catalogue.h"
#include "entry/discard.h"
#include "entry/modification.h"
#include "support/screen_text.h"

namespace tomel {
namespace {

using testing::Catalogue;
using testing::ColorAt;
using testing::kCr;
using testing::kEsc;
using testing::kHome;
using testing::kTab;
using testing::SpanText;
using testing::TrimmedRow;

using BookNumberTest = testing::CatalogueTest;

// One row for each of the two dialogues, so every test runs the same checks on both. `draw` only
// paints the number screen; `run` goes through the whole dialogue and uses up the keys.
struct Dialogue {
  const char* name;
  void (*draw)(RunState&);
  void (*run)(RunState&);
  const char* title;
  const char* request;
  const char* heading;
  const char* leave;  // keys that leave the opened book without a change
};

// The modification is left through the form, with ESC to the cancel button and return; the discard
// needs only "n".
const Dialogue kDialogues[] = {
    {"modification", DrawModifyScreen, ModifyBook, "修　正", "修正する本の登録番号を入力して下さい",
     "書籍データ修正", "\x1b\r"},
    {"discard", DrawDiscardScreen, DiscardBook, "廃　棄", "廃棄する本の登録番号を入力して下さい",
     "書籍データ廃棄", "n"},
};

TEST_F(BookNumberTest, NumberScreensShowTheirTextsAndTheCount) {
  state.record_count = 1234;
  for (const Dialogue& d : kDialogues) {
    SCOPED_TRACE(d.name);
    d.draw(state);
    EXPECT_EQ(SpanText(console, 1, 1, 78), SpanText(console, 1, 3, 78));
    EXPECT_EQ(SpanText(console, 1, 23, 78), SpanText(console, 1, 3, 78));
    // The three rules were compared only with each other, so this makes sure that they are not all
    // blank.
    EXPECT_EQ(SpanText(console, 1, 1, 2), "─");
    EXPECT_EQ(SpanText(console, 32, 2, 11), "書 籍 管 理");
    EXPECT_EQ(SpanText(console, 70, 2, 8), "Ver 0.80");
    EXPECT_EQ(Row(6), std::string(31, ' ') + d.title);
    EXPECT_EQ(Row(10), std::string(21, ' ') + d.request);
    EXPECT_EQ(Row(12), std::string(21, ' ') + ">");
    EXPECT_EQ(Row(24), "登録数 1234");
    for (int row : {4, 5, 7, 8, 9, 11, 13, 22, 25}) EXPECT_EQ(Row(row), "") << row;
  }
}

struct NumberCase {
  const char* name;
  int32_t count;
  std::string keys;
  int32_t opened;  // the registration number of the book shown, 0 for none
};

// An entry that is empty, zero or not a number leaves the screen at first, but after a number
// above the count it only asks again while the rejected number stays. So "9" followed by "1x"
// still holds 9, and only the 1 opens a book. An emptied field or 0 leaves even then.
const NumberCase kNumberCases[] = {
    {"zero", 3, "0" + kCr, 0},
    {"empty field", 3, kCr, 0},
    {"escape on the first entry", 3, kEsc, 0},
    {"tab on the first entry", 3, kTab, 0},
    {"not all digits", 3, "1a" + kCr, 0},
    {"the first book", 3, "1" + kCr, 1},
    {"leading zeros", 3, "003" + kCr, 3},
    {"the count itself", 3, "3" + kCr, 3},
    {"one above the count, then a good one", 3, "4" + kCr + kHome + "2" + kCr, 2},
    {"escape after a rejected number asks again", 3, "4" + kCr + kEsc + kHome + kCr, 0},
    {"non-digits after a rejected number keep it", 3,
     "9" + kCr + kHome + "1x" + kCr + kHome + "1" + kCr, 1},
    {"the widest number", 3, "99999999" + kCr + kHome + "0" + kCr, 0},
    {"empty catalogue takes only zero", 0, "1" + kCr + kHome + "0" + kCr, 0},
};

TEST_F(BookNumberTest, NumberIsAskedAgainWhileAboveTheCount) {
  for (const Dialogue& d : kDialogues) {
    for (const NumberCase& c : kNumberCases) {
      SCOPED_TRACE(std::string(d.name) + ": " + c.name);
      Catalogue three;
      three.books.resize(3);
      Write(three);
      // Set after the files are written, so that in the last case the count is 0 although three
      // books are stored: the limit is this count, not the files.
      state.record_count = c.count;
      keys.Keys(c.keys);
      if (c.opened == 0) {
        d.run(state);
        // Keys left over would mean that the dialogue ended early, and they would disturb the next
        // case.
        EXPECT_EQ(keys.KeysLeft(), 0u);
        EXPECT_EQ(SpanText(console, 32, 6, 6), d.title);  // no book was shown
        continue;
      }
      keys.Then([&](const Console& s) {
        EXPECT_EQ(SpanText(s, 1, 1, 14), d.heading);
        EXPECT_EQ(SpanText(s, 50, 1, 6), RegistrationNumberText(c.opened));
        // Registration numbers start at 1, the books of the catalogue at 0.
        EXPECT_EQ(TrimmedRow(s, 3), "書　名    " + SjisToUtf8(three.books[c.opened - 1].title));
      });
      keys.Keys(d.leave);
      d.run(state);
      EXPECT_EQ(keys.KeysLeft(), 0u);
      // Opening a book and leaving it must not alter the stored files.
      three.Expect(dir);
    }
  }
}

TEST_F(BookNumberTest, RejectedNumberStaysInTheFieldWithTheScreenAsItWas) {
  Write(catalogue);
  for (const Dialogue& d : kDialogues) {
    SCOPED_TRACE(d.name);
    keys.Keys("12345").Key(KEY_CR).Then([&](const Console& s) {
      EXPECT_EQ(SpanText(s, 22, 12, 10), ">12345    ");
      // The mark ">" stands in column 22 and the five digits in 23 to 27, so the cursor waits in
      // 28.
      EXPECT_EQ(s.CursorColumn(), 28);  // the entry runs again, behind the digits
      EXPECT_EQ(TrimmedRow(s, 24), "登録数 4");
      EXPECT_EQ(SpanText(s, 32, 6, 6), d.title);
    });
    keys.Key(KEY_HOME).Key(KEY_CR);
    d.run(state);
    EXPECT_EQ(keys.KeysLeft(), 0u);
  }
}

TEST_F(BookNumberTest, BookWhoseFilesCannotBeOpenedShowsTheErrorOnceOnTheNumberScreen) {
  for (const Dialogue& d : kDialogues) {
    SCOPED_TRACE(d.name);
    // Written again for each dialogue, because the round before removed the notes file.
    Write(catalogue);
    dir.Remove("BK_NOTE.DAT");
    keys.Keys("1").Key(KEY_CR).Then([&](const Console& s) {
      EXPECT_EQ(TrimmedRow(s, 24), "ファイルオープンエラー。何かキーを押して下さい");
      EXPECT_EQ(ColorAt(s, 1, 24), COLOR_ERROR);
      EXPECT_EQ(SpanText(s, 32, 6, 6), d.title);
    });
    keys.Key('x');
    d.run(state);
    EXPECT_EQ(keys.KeysLeft(), 0u);
    // One key ends both the message and the dialogue; the number is not asked again.
    EXPECT_EQ(Row(24), "");
    // The failed opening must not have created the file.
    EXPECT_FALSE(dir.Exists("BK_NOTE.DAT"));
  }
}

}  // namespace
}  // namespace tomel
