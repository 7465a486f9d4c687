// The book data screen: one layout for every view of a single book, as a
// form with two buttons (registration, modification) or as a page of the
// stored values (discard, number lookup).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/run_state.h"

namespace tomel {

inline constexpr int FORM_LABEL_SIZE = 20;

// A label (NUL-terminated, NUL-filled), its position, and the column where
// the field's value starts on the label's row.
struct FormField {
  char label[FORM_LABEL_SIZE];
  unsigned char column;
  unsigned char row;
  unsigned char value_column;
};

inline constexpr int FORM_FIELD_COUNT = 10;
enum FormFieldIndex {
  FIELD_NUMBER = 0,
  FIELD_TITLE = 1,
  FIELD_AUTHORS = 2,
  FIELD_PUBLISHER = 3,
  FIELD_YEAR = 4,
  FIELD_ISBN = 5,
  FIELD_KEYWORDS = 6,
  FIELD_NOTES = 7,
  FIELD_REGISTER = 8,
  FIELD_CANCEL = 9,
};

// 登録番号, 書　名, 著　者, 出版社, 出版年, ＩＳＢＮ, キーワード, 備　考,
// [登　録], [中　止], in that order.
const std::array<FormField, FORM_FIELD_COUNT>& FormFields();

struct ScreenPosition {
  int column;
  int row;
};

// Where the text of keyword 1 to 6 of a book stands (20 columns each).
inline constexpr ScreenPosition KeywordSlotPositions[KEYWORD_COUNT] = {
    {12, 11}, {34, 11}, {56, 11}, {12, 12}, {34, 12}, {56, 12}};
inline constexpr int KEYWORD_BAR_WIDTH = 20;

// Rows that carry the horizontal rule from column 1.
inline constexpr int FormRuleRows[5] = {4, 8, 10, 13, 22};

// Value positions of the fields.
inline constexpr ScreenPosition TITLE_POSITION = {11, 3};
inline constexpr ScreenPosition AUTHOR_POSITION = {11, 5};  // authors on rows 5 to 7
inline constexpr ScreenPosition PUBLISHER_POSITION = {11, 9};
inline constexpr ScreenPosition YEAR_POSITION = {44, 9};
inline constexpr ScreenPosition NOTE_POSITION = {11, 14};  // notes on rows 14 to 21
inline constexpr ScreenPosition NUMBER_POSITION = {50, 1};

// The mark of a discarded book, "廃棄" at (60, 1) in COLOR_ERROR.
inline constexpr ScreenPosition DISCARDED_MARK_POSITION = {60, 1};
const std::string& DiscardedMark();

// "****" for YEAR_DISCARDED, otherwise "%04d".
std::string YearText(int16_t year);
// "%6ld" of a registration number.
std::string RegistrationNumberText(int64_t number);

// The empty screen without buttons.
void DrawBookFrame(Console& console);
// The empty screen with the two buttons.
void DrawBookForm(Console& console);
// Every value of the BookRecord at its place, in the current colour. Blanks
// nothing first: call it on a screen just drawn.
void ShowBookValues(RunState& state);
// The BookRecord as the page of record n, titled "書籍データ".
void ShowBookPage(RunState& state, int32_t n);

}  // namespace tomel
