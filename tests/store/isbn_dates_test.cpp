/*
 * Checks the ISBN check digit, the hyphenated display, the entry field and the two date stamps of
 * a book. The plain functions run through tables of cases. The entry field runs on a script: a
 * test queues key presses and looks at the screen, then calls EnterIsbn, which works through the
 * queue, and compares the returned key code with the ten bytes left in state.book.isbn. The script
 * has to be queued before the call, because EnterIsbn comes back only once it has read a key that
 * ends the entry.
 */
#include "store/isbn_dates.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/codec.h"
#include "console/message_box.h"
#include "support/screen_text.h"
#include "support/scripted_backend.h"
#include "support/test_run.h"

namespace tomel {
namespace {

using testing::ScriptedBackend;
using testing::SpanText;
using testing::TrimmedRow;

// The ten places weigh 10 down to 1, a final X counts 10, and the sum must be a multiple of 11.
// 4123456782 gives 40+9+16+21+24+25+24+21+16+2 = 198; with a final 3 it gives 199 and is refused.
// Ten '0' characters sum to 0 and pass, while ten NULs or spaces are not digits and fail.
TEST(CheckIsbnTest, CheckDigitAndCharacterRules) {
  struct Case {
    std::string isbn;  // ten bytes
    int result;
  } cases[] = {
      {"4123456782", 1},                               // 198 = 18 x 11
      {"4123456783", -3},         {"123456789X", 1},   // 220
      {"123456789x", 1},          {"X000000001", -3},  // 100 + 1 = 101: not 11's multiple anyway
      {"0X00000001", -3},                              // 90 + 1 = 91
      {"00000000X1", -3},                              // 20 + 1 = 21
      {"0000000X02", -3},                              // 30 + 2 = 32
      {"000000X004", -3},                              // 40 + 4 = 44: divisible, X still refused
      {"X000000010", -3},                              // 100 + 2 = 102
      {"0000000000", 1},          {std::string(10, '\0'), -3},
      {std::string(10, ' '), -3}, {std::string("412345678\0", 10), -3},
      {"4-12345-67", -3},         {"412 456782", -3},
  };
  for (const auto& c : cases) {
    // The copy below takes ten bytes whatever the case holds, so a case of another length stops
    // the test first.
    ASSERT_EQ(c.isbn.size(), 10u);
    char isbn[ISBN_WIDTH + 1] = {};
    std::memcpy(isbn, c.isbn.data(), 10);
    EXPECT_EQ(CheckIsbn(isbn), c.result) << c.isbn;
  }
}

TEST(ShowIsbnTest, GroupsOfOneFiveThreeOneWithAsterisksForOtherBytes) {
  ScriptedBackend keys;
  Console console{keys};
  struct Case {
    std::string isbn;
    std::string shown;
  } cases[] = {
      {std::string(10, '\0'), "*-*****-***-*"},
      {"4123456782", "4-12345-678-2"},
      {"412 456782", "4-12*45-678-2"},
      {"X23456789x", "X-23456-789-x"},
      {std::string("12\0"
                   "4567890",
                   10),
       "1-2*456-789-0"},
  };
  for (const auto& c : cases) {
    // The '#' run covers columns 60 to 79. Afterwards two are left in front, the ISBN fills 62 to
    // 74, column 75 is blank and four '#' remain: 2 + 13 + 1 + 4 = 20.
    console.PutText(60, ISBN_ROW, std::string(20, '#'));
    char isbn[ISBN_WIDTH + 1] = {};
    std::memcpy(isbn, c.isbn.data(), 10);
    ShowIsbn(console, isbn);
    // 14 columns blanked from 62; what lies outside is left.
    EXPECT_EQ(SpanText(console, 60, ISBN_ROW, 20), "##" + c.shown + " ####") << c.isbn;
  }
}

class EnterIsbnTest : public ::testing::Test, public testing::TestRun {
 protected:
  // Copies the closing NUL too, so the literal must be ten characters long; a shorter one would be
  // read past its end.
  void SetIsbn(const char* isbn) { std::memcpy(state.book.isbn, isbn, ISBN_WIDTH + 1); }
  std::string Isbn() const { return std::string(state.book.isbn, ISBN_WIDTH); }
  // Records the cursor column at the next key read.
  void Column() {
    keys.Then([this](const Console& c) {
      columns.push_back(c.CursorColumn());
      EXPECT_EQ(c.CursorRow(), ISBN_ROW);
    });
  }

  std::vector<int> columns;
};

TEST_F(EnterIsbnTest, CursorSkipsTheHyphensAndStopsAtBothEnds) {
  // Each column is noted before the key queued behind it acts. The tenth Right finds the cursor on
  // the last place and leaves it there, so 74 comes twice in the list; the tenth Left does the
  // same at 62.
  for (int i = 0; i < 10; ++i) Column(), keys.Key(KEY_RIGHT);
  for (int i = 0; i < 10; ++i) Column(), keys.Key(KEY_LEFT);
  Column();
  keys.Then([](const Console& c) { EXPECT_TRUE(c.CursorVisible()); }).Key(KEY_ESC);
  EXPECT_EQ(EnterIsbn(state), KEY_ESC);
  EXPECT_EQ(columns, (std::vector<int>{62, 64, 65, 66, 67, 68, 70, 71, 72, 74, 74,
                                       72, 71, 70, 68, 67, 66, 65, 64, 62, 62}));
  EXPECT_FALSE(console.CursorVisible());
}

TEST_F(EnterIsbnTest, XOnlyInTheTenthPlaceAndLowerCaseKept) {
  Column();
  keys.Keys("X");  // refused at position 0: the cursor stays
  Column();
  keys.Keys("12345678xX9");  // x and X refused at position 8 as well
  Column();
  keys.Keys("x");
  keys.Then([](const Console& c) {
    EXPECT_EQ(SpanText(c, ISBN_COLUMN, ISBN_ROW, 13), "1-23456-789-x");
    EXPECT_EQ(c.CursorColumn(), 74);
  });
  keys.Key(KEY_CR);
  EXPECT_EQ(EnterIsbn(state), KEY_CR);
  EXPECT_EQ(columns, (std::vector<int>{62, 62, 74}));
  EXPECT_EQ(Isbn(), "123456789x");
}

TEST_F(EnterIsbnTest, TypingOverwritesAndTheTenthPlaceIsReplaced) {
  SetIsbn("4123456782");
  // 0 over the 4, the 1 stepped over, 2 to 8 over themselves, then the tenth
  // place twice.
  keys.Keys("0").Key(KEY_RIGHT).Keys("2345678X");
  keys.Then([](const Console& c) {
    EXPECT_EQ(SpanText(c, ISBN_COLUMN, ISBN_ROW, 13), "0-12345-678-X");
    EXPECT_EQ(c.CursorColumn(), 74);
  });
  keys.Keys("9").Key(KEY_CR);
  EXPECT_EQ(EnterIsbn(state), KEY_CR);
  EXPECT_EQ(Isbn(), "0123456789");
}

TEST_F(EnterIsbnTest, LeavingWithoutReturnDropsWhatWasTyped) {
  for (int key : {KEY_TAB, KEY_UP, KEY_DOWN, KEY_ESC}) {
    SetIsbn("4123456782");
    keys.Keys("0000000000").Key(key);
    EXPECT_EQ(EnterIsbn(state), key);
    EXPECT_EQ(Isbn(), "4123456782");
    EXPECT_FALSE(console.CursorVisible());
  }
}

TEST_F(EnterIsbnTest, RefusedIsbnShowsTheMessageAndEndsAsKeyDown) {
  // The digits sum to 199, one more than 18 x 11. The space queued further down answers the
  // message; without it the entry would have no key to go on with.
  keys.Keys("4123456783").Key(KEY_CR);
  keys.Then([](const Console& c) {
    EXPECT_EQ(TrimmedRow(c, MESSAGE_ROW), "ＩＳＢＮ番号が間違っています。何かキーを押して下さい");
  });
  keys.Keys(" ");
  EXPECT_EQ(EnterIsbn(state), KEY_DOWN);
  EXPECT_EQ(Isbn(), std::string(10, '\0'));
  EXPECT_EQ(keys.KeysLeft(), 0u);

  // A gap is refused too, however good the digits around it.
  SetIsbn("4123456782");
  // The entry starts from the stored bytes, so after the two nines the field still has the NUL at
  // index 4 and is refused. The stored 4123 shows that the nines were not kept.
  keys.Keys("99").Key(KEY_CR).Keys(" ");
  state.book.isbn[4] = '\0';
  EXPECT_EQ(EnterIsbn(state), KEY_DOWN);
  EXPECT_EQ(std::string(state.book.isbn, 4), "4123");
}

TEST_F(EnterIsbnTest, DoubleByteCharacterStoresNothing) {
  // Full-width "９" is 0x82 0x58: its second byte is an "X".
  keys.Keys("123456789").Type("９");
  keys.Then(
      [](const Console& c) { EXPECT_EQ(SpanText(c, ISBN_COLUMN, ISBN_ROW, 13), "1-23456-789-*"); });
  keys.Key(KEY_ESC);
  EXPECT_EQ(EnterIsbn(state), KEY_ESC);
}

TEST(StampTest, MonthAndDayTakeTwoColumns) {
  EXPECT_EQ(RegistrationStamp(Date{1992, 4, 5}), "登録日 1992年  4月  5日"_sj);
  EXPECT_EQ(RegistrationStamp(Date{1992, 4, 5}).size(), 23u);
  EXPECT_EQ(RegistrationStamp(Date{2026, 12, 20}), "登録日 2026年 12月 20日"_sj);
  EXPECT_EQ(DiscardStamp(Date{2026, 12, 20}), "廃棄処理日 2026年 12月 20日"_sj);
  EXPECT_EQ(DiscardStamp(Date{1992, 4, 5}), "廃棄処理日 1992年  4月  5日"_sj);
  EXPECT_EQ(DiscardStamp(Date{1992, 4, 5}).size(), 27u);
}

TEST(StartNewBookTest, ClearsTheBookAndStampsOnlyWhenTheDateOptionIsZero) {
  for (unsigned char option : {OPTION_ON, OPTION_OFF, static_cast<unsigned char>(2)}) {
    testing::TestRun run{Date{1992, 4, 5}};
    RunState& state = run.state;
    // Filled with 'z' so that a field the function leaves alone cannot pass for an empty one.
    std::memset(&state.book, 'z', sizeof state.book);
    state.settings.date_option = option;
    StartNewBook(state);
    EXPECT_EQ(state.book.title[0], '\0');
    EXPECT_EQ(state.book.year, 1992);
    EXPECT_EQ(state.book.keywords[0], NO_KEYWORD);
    const char* line8 = state.book.notes[NOTE_LINES - 1];
    if (option == OPTION_ON) {
      // 24 bytes are the 23 of the stamp and the NUL that must end it, since 'z' stood behind it
      // before.
      EXPECT_EQ(std::string(line8, 24), "登録日 1992年  4月  5日"_sj + '\0') << int(option);
    } else {
      EXPECT_EQ(line8[0], '\0') << int(option);
    }
  }
}

}  // namespace
}  // namespace tomel
