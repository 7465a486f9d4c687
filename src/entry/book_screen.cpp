/*
 * Lays out and fills the screen of a single book from one table of labels and a set of fixed
 * positions. The frame comes first, as it clears the screen; the form then adds its buttons, while
 * the page adds a title, the number and the values. Those values come from the BookRecord in the
 * RunState, which must be loaded before they are shown.
 */
#include "entry/book_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "console/codec.h"
#include "console/sjis.h"
#include "shell/main_menu.h"
#include "store/isbn_dates.h"

namespace tomel {
namespace {

FormField MakeField(const std::string& label, int column, int row, int value_column) {
  FormField field{};
  // At most 19 bytes are copied; the zeroed field then still ends in NUL, whatever the label's
  // length.
  std::memcpy(field.label, label.data(), std::min(label.size(), sizeof field.label - 1));
  field.column = static_cast<unsigned char>(column);
  field.row = static_cast<unsigned char>(row);
  field.value_column = static_cast<unsigned char>(value_column);
  return field;
}

void PutLabel(Console& console, const FormField& field) {
  console.PutText(field.column, field.row, BoundedText(field.label));
}

}  // namespace

const std::array<FormField, FORM_FIELD_COUNT>& FormFields() {
  // Built on the first call and kept. The order must be that of FormFieldIndex, whose values index
  // this table.
  static const std::array<FormField, FORM_FIELD_COUNT> fields = {
      MakeField("登録番号"_sj, 40, 1, 50),   MakeField("書　名"_sj, 1, 3, 11),
      MakeField("著　者"_sj, 1, 5, 11),      MakeField("出版社"_sj, 1, 9, 11),
      MakeField("出版年"_sj, 37, 9, 44),     MakeField("ＩＳＢＮ"_sj, 53, 9, 62),
      MakeField("キーワード"_sj, 1, 11, 11), MakeField("備　考"_sj, 1, 14, 11),
      MakeField("[登　録]"_sj, 17, 23, 28),  MakeField("[中　止]"_sj, 57, 23, 68),
  };
  return fields;
}

const std::string& DiscardedMark() { return "廃棄"_sj; }

std::string YearText(int16_t year) {
  if (year == YEAR_DISCARDED) return "****";
  char buffer[16];
  // Pads with zeros to four digits, so 987 gives "0987".
  std::snprintf(buffer, sizeof buffer, "%04d", static_cast<int>(year));
  return buffer;
}

std::string RegistrationNumberText(int64_t number) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%6lld", static_cast<long long>(number));
  return buffer;
}

void DrawBookFrame(Console& console) {
  console.ClearScreen();
  for (int row : FormRuleRows) console.PutText(1, row, RuleText());
  // Relies on the indices from FIELD_NUMBER to FIELD_NOTES being consecutive, with the two buttons
  // standing after them.
  for (int i = FIELD_NUMBER; i <= FIELD_NOTES; ++i) PutLabel(console, FormFields()[i]);
}

void DrawBookForm(Console& console) {
  DrawBookFrame(console);
  PutLabel(console, FormFields()[FIELD_REGISTER]);
  PutLabel(console, FormFields()[FIELD_CANCEL]);
}

void ShowBookValues(RunState& state) {
  Console& console = state.console;
  const BookRecord& book = state.book;
  console.PutText(TITLE_POSITION.column, TITLE_POSITION.row, BoundedText(book.title));
  for (int i = 0; i < AUTHOR_COUNT; ++i) {
    console.PutText(AUTHOR_POSITION.column, AUTHOR_POSITION.row + i, BoundedText(book.authors[i]));
  }
  console.PutText(PUBLISHER_POSITION.column, PUBLISHER_POSITION.row, BoundedText(book.publisher));
  console.PutText(YEAR_POSITION.column, YEAR_POSITION.row, YearText(book.year));
  if (book.year == YEAR_DISCARDED) {
    console.PutColorText(DISCARDED_MARK_POSITION.column, DISCARDED_MARK_POSITION.row,
                         COLOR_ERROR, DiscardedMark());
    console.SetTextColor(COLOR_NORMAL);
  }
  ShowIsbn(console, book.isbn);
  for (int i = 0; i < KEYWORD_COUNT; ++i) {
    // The record holds references into the keyword table, not words, so an edited dictionary
    // changes what is shown for books already stored.
    console.PutText(KeywordSlotPositions[i].column, KeywordSlotPositions[i].row,
                    state.keywords.Text(book.keywords[i]));
  }
  for (int i = 0; i < NOTE_LINES; ++i) {
    console.PutText(NOTE_POSITION.column, NOTE_POSITION.row + i, BoundedText(book.notes[i]));
  }
}

void ShowBookPage(RunState& state, int32_t n) {
  Console& console = state.console;
  DrawBookFrame(console);
  console.PutColorText(1, 1, COLOR_TITLE, "書籍データ"_sj);
  // n counts from 0 and the user from 1: record 4 is shown as 5. Widening before the addition
  // keeps the largest int32_t from overflowing.
  console.PutText(NUMBER_POSITION.column, NUMBER_POSITION.row,
                  RegistrationNumberText(static_cast<int64_t>(n) + 1));
  ShowBookValues(state);
}

}  // namespace tomel
