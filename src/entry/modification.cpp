/*
 * Loads the book the user names, lets the form change it in the BookRecord, and writes it back to
 * the same record once saving is confirmed.
 */
#include "entry/modification.h"

#include "console/codec.h"
#include "console/message_box.h"
#include "entry/book_form.h"
#include "entry/book_number.h"
#include "entry/book_screen.h"
#include "store/save_journal.h"

namespace tomel {

void DrawModifyScreen(RunState& state) {
  DrawBookNumberScreen(state, "修　正"_sj, "修正する本の登録番号を入力して下さい"_sj);
}

void ModifyBook(RunState& state) { ModifyBookWith(state, SystemFiles()); }

void ModifyBookWith(RunState& state, FileOps& files) {
  Console& console = state.console;
  DrawModifyScreen(state);
  const int32_t number = LoadChosenBook(state);
  if (number == 0) return;
  const int32_t n = number - 1;

  DrawBookForm(console);
  console.PutColorText(1, 1, COLOR_TITLE, "書籍データ修正"_sj);
  console.PutText(NUMBER_POSITION.column, NUMBER_POSITION.row, RegistrationNumberText(number));
  // Leaving by the cancel button returns before the save, so the edits stay in memory and the
  // stored record is untouched.
  if (RunBookForm(state) == 1) return;
  // A save that fails has shown its message already.
  if (SaveBookWith(state, n, files) != 0) return;
  ShowDoneMessage(console, "データ保存終了しました.何かキーを押して下さい."_sj);
}

}  // namespace tomel
