// The ISBN field takes an ISBN-13 beginning 978, typed or sent by a barcode
// scanner, and stores its ISBN-10; one beginning 979 has no ISBN-10 and is
// refused with its own message.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "console/codec.h"
#include "console/message_box.h"
#include "entry/book_form.h"
#include "store/isbn_dates.h"
#include "support/screen_text.h"
#include "support/scripted_backend.h"
#include "support/session.h"
#include "support/test_run.h"

namespace tomel {
namespace {

using testing::ColorAt;
using testing::SpanText;
using testing::TrimmedRow;

TEST(Isbn13Test, CheckDigitPrefixAndTheIsbn10) {
  struct Case {
    const char* isbn13;
    int check;
    const char* isbn10;  // for a valid 978
  };
  const Case cases[] = {
      {"9784101010014", 1, "4101010013"},
      {"9781234567897", 1, "123456789X"},  // check digit 10 of the ISBN-10
      {"9784101010090", 1, "4101010099"},  // check digit 0 of the ISBN-13
      {"9784000000024", 1, "4000000020"},  // check digit 0 of the ISBN-10
      {"9780140268867", 1, "0140268863"},
      {"9784101010015", -3, nullptr},  // wrong check digit
      {"9791032305690", ISBN13_979, nullptr},
      {"9791032305691", -3, nullptr},  // 979 with a wrong check digit
      {"4901234567894", -3, nullptr},  // a valid EAN-13 that is no ISBN
      {"978410101001\0", -3, nullptr},
      {"978-410101001", -3, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckIsbn13(c.isbn13), c.check) << c.isbn13;
    if (c.isbn10 == nullptr) continue;
    char isbn10[ISBN_WIDTH + 1] = {};
    Isbn10OfIsbn13(c.isbn13, isbn10);
    EXPECT_EQ(std::string(isbn10), c.isbn10);
    EXPECT_EQ(CheckIsbn(isbn10), 1);
  }
}

class Isbn13EntryTest : public ::testing::Test, public testing::TestRun {
 protected:
  void SetUp() override { console.PutText(1, MESSAGE_ROW, "ＩＳＢＮを入力して下さい."_sj); }
  void SetIsbn(const char* isbn) { std::memcpy(state.book.isbn, isbn, ISBN_WIDTH + 1); }
  std::string Isbn() const { return std::string(state.book.isbn, ISBN_WIDTH); }
  void ExpectField(const std::string& text, int cursor) {
    keys.Then([=](const Console& c) {
      EXPECT_EQ(SpanText(c, ISBN_COLUMN, ISBN_ROW, 14), text);
      EXPECT_EQ(c.CursorColumn(), cursor);
    });
  }
};

TEST_F(Isbn13EntryTest, ThirteenDigitsFillThirteenColumnsAndTheIsbn10IsStored) {
  SetIsbn("4123456782");  // a stored ISBN is typed over, as in a modification
  keys.Keys("9784101010");
  ExpectField("9-78410-101-0 ", 74);  // ten digits: still the ISBN-10 form
  keys.Keys("0");
  ExpectField("97841010100** ", 73);
  keys.Keys("14");
  ExpectField("9784101010014 ", 74);
  keys.Key(KEY_CR);
  EXPECT_EQ(EnterIsbn(state), KEY_CR);
  EXPECT_EQ(Isbn(), "4101010013");
  EXPECT_EQ(keys.KeysLeft(), 0u);
}

TEST_F(Isbn13EntryTest, HyphensAreIgnoredAndCheckDigitsOfTenAndZeroComeOut) {
  for (const auto& [typed, isbn10] :
       {std::pair{"978-4-10-101001-4", "4101010013"}, std::pair{"978-1-234-56789-7", "123456789X"},
        std::pair{"9784101010090", "4101010099"}}) {
    SetIsbn(std::string(11, '\0').c_str());
    keys.Keys(typed).Key(KEY_CR);
    EXPECT_EQ(EnterIsbn(state), KEY_CR) << typed;
    EXPECT_EQ(Isbn(), isbn10) << typed;
  }
}

TEST_F(Isbn13EntryTest, WrongCheckDigitsAndShortOnesAreRefusedAsAnIsbn10Is) {
  for (const char* typed : {"9784101010015", "9791032305691", "978410101001", "4901234567894"}) {
    SetIsbn("4123456782");
    keys.Keys(typed).Key(KEY_CR);
    keys.Then([](const Console& c) {
      EXPECT_EQ(TrimmedRow(c, MESSAGE_ROW), "ＩＳＢＮ番号が間違っています。何かキーを押して下さい");
    });
    keys.Keys(" ");
    EXPECT_EQ(EnterIsbn(state), KEY_DOWN) << typed;
    EXPECT_EQ(Isbn(), "4123456782");
    EXPECT_EQ(keys.KeysLeft(), 0u);
  }
}

TEST_F(Isbn13EntryTest, An979IsbnGetsItsOwnMessageAndTheEntryGoesOnWithIt) {
  keys.Keys("9791032305690").Key(KEY_CR);
  keys.Then([](const Console& c) {
    EXPECT_EQ(TrimmedRow(c, MESSAGE_ROW),
              "979で始まるＩＳＢＮは登録できません。何かキーを押して下さい");
    EXPECT_EQ(ColorAt(c, 1, MESSAGE_ROW), COLOR_ERROR);
  });
  keys.Keys(" ");
  // The prompt is back, the digits are kept and the cursor is on the first.
  keys.Then(
      [](const Console& c) { EXPECT_EQ(TrimmedRow(c, MESSAGE_ROW), "ＩＳＢＮを入力して下さい."); });
  ExpectField("9791032305690 ", ISBN_COLUMN);
  keys.Keys("978410101009");
  ExpectField("9784101010090 ", 74);
  keys.Key(KEY_CR);
  EXPECT_EQ(EnterIsbn(state), KEY_CR);
  EXPECT_EQ(Isbn(), "4101010099");

  // Leaving it with any other key keeps the stored ISBN.
  keys.Keys("9791032305690").Key(KEY_CR).Keys(" ").Key(KEY_TAB);
  EXPECT_EQ(EnterIsbn(state), KEY_TAB);
  EXPECT_EQ(Isbn(), "4101010099");
  EXPECT_EQ(keys.KeysLeft(), 0u);
}

TEST_F(Isbn13EntryTest, OnlyARunFromTheFirstPlaceBecomesAnIsbn13) {
  // A cursor move after the first place: the tenth place is replaced, as
  // before.
  keys.Key(KEY_RIGHT).Key(KEY_LEFT).Key(KEY_RIGHT).Keys("12345678901234");
  ExpectField("*-12345-678-4 ", 74);
  keys.Key(KEY_ESC);
  EXPECT_EQ(EnterIsbn(state), KEY_ESC);
  // Back on the first place, a run starts again.
  keys.Key(KEY_RIGHT).Key(KEY_LEFT).Keys("9784101010014").Key(KEY_CR);
  EXPECT_EQ(EnterIsbn(state), KEY_CR);
  EXPECT_EQ(Isbn(), "4101010013");
  // An X in the tenth place begins no ISBN-13: the next digit replaces it.
  keys.Keys("123456789X5");
  ExpectField("1-23456-789-5 ", 74);
  keys.Key(KEY_ESC);
  EXPECT_EQ(EnterIsbn(state), KEY_ESC);
}

TEST_F(Isbn13EntryTest, CursorMovesOverTheThirteenPlaces) {
  keys.Keys("97841010100");
  for (int i = 0; i < 12; ++i) keys.Key(KEY_LEFT);
  ExpectField("97841010100** ", ISBN_COLUMN);
  for (int i = 0; i < 13; ++i) keys.Key(KEY_RIGHT);
  ExpectField("97841010100** ", ISBN_COLUMN + 12);
  keys.Keys("45").Key(KEY_LEFT).Keys("1");  // the thirteenth place replaced
  ExpectField("9784101010015 ", ISBN_COLUMN + 12);
  keys.Keys("4").Key(KEY_CR);
  EXPECT_EQ(EnterIsbn(state), KEY_CR);
  EXPECT_EQ(Isbn(), "4101010013");
}

// The whole registration: the ISBN-13 typed into the form, the ISBN-10 on
// the screen and in BK_ISBN.DAT.
TEST(Isbn13SessionTest, TheFormStoresTheIsbn10OfAnIsbn13) {
  testing::Session s;
  testing::WriteQuietStartFiles(s.data);
  s.keys.Key(KEY_DOWN).Key(KEY_CR);  // 登　録
  s.keys.Keys("Neko").Key(KEY_CR).Key(KEY_TAB).Key(KEY_TAB).Key(KEY_TAB);
  s.keys.Then(
      [](const Console& c) { EXPECT_EQ(TrimmedRow(c, MESSAGE_ROW), "ＩＳＢＮを入力して下さい."); });
  s.keys.Keys("9791032305690").Key(KEY_CR).Keys(" ");
  s.keys.Keys("978-4-10-101001-4").Key(KEY_CR);
  s.keys.Then([](const Console& c) {
    EXPECT_EQ(SpanText(c, ISBN_COLUMN, ISBN_ROW, 14), "4-10101-001-3 ");
    EXPECT_EQ(TrimmedRow(c, MESSAGE_ROW).rfind("キーワードを選択して下さい.", 0), 0u);
  });
  s.keys.Key(KEY_ESC).Key(KEY_UP).Key(KEY_CR).Keys("Y").Key(' ');
  s.keys.Key(KEY_UP).Key(KEY_CR);  // 終　了
  ASSERT_EQ(s.Run(), 0);
  EXPECT_EQ(s.keys.KeysLeft(), 0u);
  EXPECT_EQ(s.data.Read("BK_ISBN.DAT"), "4101010013");
}

}  // namespace
}  // namespace tomel
