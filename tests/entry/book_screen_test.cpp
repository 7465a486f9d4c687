/*
 * Fills the shared `state` with a book and keyword names, has the screen functions paint it, and
 * reads the console back by column and row, both counted from 1. DrawBookForm clears the screen
 * and paints rules, labels and buttons, and DrawBookFrame does the same without buttons.
 * ShowBookValues adds the values to whichever of them stands, so it must come second. ShowBookPage
 * needs no drawing before it and also shows the heading and the registration number.
 */
#include "entry/book_screen.h"

#include <gtest/gtest.h>

#include <cstring>

#include "console/codec.h"
#include "shell/main_menu.h"
#include "store/isbn_dates.h"
#include "support/scripted_backend.h"
#include "support/screen_text.h"
#include "support/test_run.h"

namespace tomel {
namespace {

using testing::ColorAt;
using testing::SpanBytes;
using testing::SpanText;
using testing::TrimmedRow;

// Stores the text as Shift-JIS with its NUL. The field must have room for both, as only the
// pointer is known here.
void SetText(char* field, std::string_view utf8) {
  std::string sjis = Utf8ToSjis(utf8);
  std::memcpy(field, sjis.c_str(), sjis.size() + 1);
}

class BookScreenTest : public ::testing::Test, public testing::TestRun {
 protected:
  void SetUp() override {
    state.book = BookRecord{};
    state.book.year = 2026;
    // Zero would be the first keyword slot, so a book without keywords has to be filled with
    // NO_KEYWORD.
    std::memset(state.book.keywords, NO_KEYWORD, sizeof state.book.keywords);
  }

  // A book with every field filled.
  void FillBook() {
    SetText(state.book.title, "吾輩は猫である");
    SetText(state.book.authors[0], "夏目漱石");
    SetText(state.book.authors[1], "Second Author");
    SetText(state.book.authors[2], "第三");
    SetText(state.book.publisher, "岩波書店");
    state.book.year = 1992;
    std::memcpy(state.book.isbn, "4123456782", 11);
    // Numbers are slot indexes. They mix used slots, the unnamed slot 3, NO_KEYWORD and 254, so
    // that blank, fallback and high slots all appear on one page.
    const unsigned char numbers[KEYWORD_COUNT] = {0, 2, NO_KEYWORD, 1, 3, 254};
    std::memcpy(state.book.keywords, numbers, KEYWORD_COUNT);
    for (int i = 0; i < NOTE_LINES; ++i) SetText(state.book.notes[i], "備考" + std::to_string(i + 1));
    SetText(state.keywords.slots[0].data(), "小説");
    SetText(state.keywords.slots[1].data(), "歴史");
    // Twenty characters fill a keyword place to its last column.
    SetText(state.keywords.slots[2].data(), "ABCDEFGHIJKLMNOPQRST");
    SetText(state.keywords.slots[254].data(), "二五五番");
    SetText(state.keywords.slots[255].data(), "未指定");
  }

};

struct LabelPlace {
  const char* label;
  int column, row, value_column;
};
// In the order of FormFields(), which the test goes through with the same index; the two buttons
// come last.
const LabelPlace kLabels[FORM_FIELD_COUNT] = {
    {"登録番号", 40, 1, 50},   {"書　名", 1, 3, 11},     {"著　者", 1, 5, 11},
    {"出版社", 1, 9, 11},      {"出版年", 37, 9, 44},    {"ＩＳＢＮ", 53, 9, 62},
    {"キーワード", 1, 11, 11}, {"備　考", 1, 14, 11},    {"[登　録]", 17, 23, 28},
    {"[中　止]", 57, 23, 68},
};

TEST_F(BookScreenTest, FieldTableHoldsTheLabelsAndPlaces) {
  for (int i = 0; i < FORM_FIELD_COUNT; ++i) {
    const FormField& f = FormFields()[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(std::string(f.label), Utf8ToSjis(kLabels[i].label));
    // NUL-terminated and NUL-filled.
    for (std::size_t b = std::strlen(f.label); b < sizeof f.label; ++b) EXPECT_EQ(f.label[b], 0);
    EXPECT_EQ(f.column, kLabels[i].column);
    EXPECT_EQ(f.row, kLabels[i].row);
    EXPECT_EQ(f.value_column, kLabels[i].value_column);
  }
}

TEST_F(BookScreenTest, FormHasRulesLabelsAndButtonsFrameHasNoButtons) {
  console.PutText(1, 24, "old");
  DrawBookForm(console);
  for (int row = 1; row <= SCREEN_ROWS; ++row) {
    bool rule = row == 4 || row == 8 || row == 10 || row == 13 || row == 22;
    // Compares in both directions, so a rule in a wrong row fails just as a missing one does.
    EXPECT_EQ(SpanBytes(console, 1, row, 78) == RuleText(), rule) << row;
  }
  for (const LabelPlace& l : kLabels) {
    std::string text = l.label;
    // The width is the Shift-JIS length, since a full-width character takes two bytes and two
    // columns: the title's label has 6.
    EXPECT_EQ(SpanText(console, l.column, l.row, static_cast<int>(Utf8ToSjis(text).size())), text);
    EXPECT_EQ(ColorAt(console, l.column, l.row), COLOR_NORMAL);
  }
  EXPECT_EQ(TrimmedRow(console, 23),
            "                [登　録]                                [中　止]");
  EXPECT_EQ(TrimmedRow(console, 24), "");  // the screen was cleared

  DrawBookFrame(console);
  EXPECT_EQ(TrimmedRow(console, 23), "");
  EXPECT_EQ(TrimmedRow(console, 1), "                                       登録番号");
  EXPECT_EQ(TrimmedRow(console, 14), "備　考");
}

TEST_F(BookScreenTest, PageShowsEveryValueAtItsPlace) {
  FillBook();
  // The record index counts from 0, the number shown from 1.
  ShowBookPage(state, 0);
  EXPECT_EQ(TrimmedRow(console, 1), "書籍データ                             登録番号       1");
  EXPECT_EQ(ColorAt(console, 1, 1), COLOR_TITLE);
  EXPECT_EQ(ColorAt(console, 10, 1), COLOR_TITLE);
  EXPECT_EQ(ColorAt(console, 55, 1), COLOR_NORMAL);
  EXPECT_EQ(SpanText(console, 50, 1, 6), "     1");
  EXPECT_EQ(SpanText(console, 60, 1, 4), "    ");  // no discarded mark
  EXPECT_EQ(TrimmedRow(console, 3), "書　名    吾輩は猫である");
  EXPECT_EQ(TrimmedRow(console, 5), "著　者    夏目漱石");
  EXPECT_EQ(TrimmedRow(console, 6), "          Second Author");
  EXPECT_EQ(TrimmedRow(console, 7), "          第三");
  EXPECT_EQ(TrimmedRow(console, 9),
            "出版社    岩波書店                  出版年 1992     ＩＳＢＮ 4-12345-678-2");
  EXPECT_EQ(SpanText(console, 44, 9, 4), "1992");
  EXPECT_EQ(SpanText(console, 62, 9, 13), "4-12345-678-2");
  // Keyword 0 is the dictionary's first slot, NO_KEYWORD shows slot 255.
  EXPECT_EQ(TrimmedRow(console, 11), "キーワード 小説" + std::string(18, ' ') +
                                         "ABCDEFGHIJKLMNOPQRST  未指定");
  EXPECT_EQ(TrimmedRow(console, 12), std::string(11, ' ') + "歴史" + std::string(40, ' ') +
                                         "二五五番");
  for (int i = 0; i < NOTE_LINES; ++i) {
    EXPECT_EQ(TrimmedRow(console, 14 + i), (i == 0 ? "備　考    " : "          ") +
                                               std::string("備考") + std::to_string(i + 1));
  }
  EXPECT_EQ(TrimmedRow(console, 23), "");  // a page has no buttons
  EXPECT_EQ(console.TextColor(), COLOR_NORMAL);
}

TEST_F(BookScreenTest, RegistrationNumberIsRightAlignedInSixColumns) {
  // The index 999998 gives the number 999999, which fills all six columns.
  for (auto [n, text] : {std::pair{0, "     1"}, {41, "    42"}, {999998, "999999"}}) {
    ShowBookPage(state, n);
    EXPECT_EQ(SpanText(console, 50, 1, 6), text);
  }
}

TEST_F(BookScreenTest, DiscardedBookShowsStarsAndTheRedMark) {
  FillBook();
  state.book.year = YEAR_DISCARDED;
  ShowBookPage(state, 6);
  EXPECT_EQ(SpanText(console, 44, 9, 4), "****");
  EXPECT_EQ(SpanText(console, 60, 1, 4), "廃棄");
  // The mark's two full-width characters cover four columns, each of them red.
  for (int c = 60; c <= 63; ++c) EXPECT_EQ(ColorAt(console, c, 1), COLOR_ERROR) << c;
  EXPECT_EQ(ColorAt(console, 44, 9), COLOR_NORMAL);
  EXPECT_EQ(ColorAt(console, 62, 9), COLOR_NORMAL);  // the ISBN behind it is white again
  EXPECT_EQ(console.TextColor(), COLOR_NORMAL);

  // The same on the form of the modification.
  DrawBookForm(console);
  ShowBookValues(state);
  EXPECT_EQ(SpanText(console, 60, 1, 4), "廃棄");
  EXPECT_EQ(ColorAt(console, 60, 1), COLOR_ERROR);
  EXPECT_EQ(SpanText(console, 17, 23, 8), "[登　録]");
}

TEST_F(BookScreenTest, YearsAreZeroFilledToFourDigits) {
  for (auto [year, text] : {std::pair<int16_t, const char*>{1992, "1992"}, {905, "0905"},
                            {7, "0007"}}) {
    state.book.year = year;
    // Painting the frame again clears the year of the round before.
    DrawBookFrame(console);
    ShowBookValues(state);
    EXPECT_EQ(SpanText(console, 44, 9, 4), text);
  }
}

TEST_F(BookScreenTest, FreshBookShowsEmptyFieldsTheYearAndAsteriskIsbn) {
  // With this option on, the new book gets the registration date in its last note line, which is
  // row 21.
  state.settings.date_option = OPTION_ON;
  // Slot 0 has a name so that a new book whose keywords were left at zero would show it; the blank
  // places prove that they hold NO_KEYWORD.
  SetText(state.keywords.slots[0].data(), "小説");
  StartNewBook(state);
  DrawBookForm(console);
  ShowBookValues(state);
  EXPECT_EQ(TrimmedRow(console, 3), "書　名");
  for (int row : {5, 6, 7}) EXPECT_EQ(TrimmedRow(console, row), row == 5 ? "著　者" : "") << row;
  EXPECT_EQ(SpanText(console, 44, 9, 4), "2026");
  EXPECT_EQ(SpanText(console, 62, 9, 13), "*-*****-***-*");
  // Slot 255 is empty, so all six keyword places stay blank.
  EXPECT_EQ(TrimmedRow(console, 11), "キーワード");
  EXPECT_EQ(TrimmedRow(console, 12), "");
  EXPECT_EQ(TrimmedRow(console, 14), "備　考");
  EXPECT_EQ(TrimmedRow(console, 21), "          登録日 2026年 12月 20日");
  EXPECT_EQ(SpanText(console, 60, 1, 4), "    ");
}

}  // namespace
}  // namespace tomel
