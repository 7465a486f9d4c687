/*
 * Prepares a new book, runs the form on it and appends it as a record when the user confirms.
 */
#include "entry/registration.h"

#include "console/codec.h"
#include "console/message_box.h"
#include "entry/book_form.h"
#include "entry/book_screen.h"
#include "store/isbn_dates.h"
#include "store/record_files.h"

namespace tomel {

void RegisterBook(RunState& state) {
  Console& console = state.console;
  StartNewBook(state);
  DrawBookForm(console);
  console.PutColorText(1, 1, COLOR_TITLE, "書籍データ登録"_sj);
  if (RunBookForm(state) == 1) return;
  // A failed save has shown its message already.
  if (SaveBook(state, APPEND_RECORD) != 0) return;
  console.SetTextColor(COLOR_TITLE);
  // The number can be shown only after the save, being the record count with the new book
  // included: the tenth book gets 10.
  console.PutText(NUMBER_POSITION.column, NUMBER_POSITION.row,
                  RegistrationNumberText(state.record_count));
  console.SetTextColor(COLOR_NORMAL);
  ShowDoneMessage(console, "データ保存終了しました.何かキーを押して下さい."_sj);
}

}  // namespace tomel
