#include "entry/discard.h"

#include <string>

#include "console/codec.h"
#include "console/message_box.h"
#include "entry/book_number.h"
#include "entry/book_screen.h"
#include "store/isbn_dates.h"
#include "store/save_journal.h"

namespace tomel {
namespace {

// A question on a blank message row; true for yes.
bool Confirm(Console& console, const std::string& question) {
  console.BlankCells(1, MESSAGE_ROW, 79);
  console.PutText(1, MESSAGE_ROW, question);
  return AskYesNo(console) == 1;
}

}  // namespace

void DrawDiscardScreen(RunState& state) {
  DrawBookNumberScreen(state, "廃　棄"_sj, "廃棄する本の登録番号を入力して下さい"_sj);
}

void DiscardBook(RunState& state) { DiscardBookWith(state, SystemFiles()); }

void DiscardBookWith(RunState& state, FileOps& files) {
  Console& console = state.console;
  DrawDiscardScreen(state);
  const int32_t number = LoadChosenBook(state);
  if (number == 0) return;
  const int32_t n = number - 1;
  if (state.book.year == YEAR_DISCARDED) {
    ShowError(console, ERR_ALREADY_DISCARDED);
    return;
  }

  ShowBookPage(state, n);
  console.PutColorText(1, 1, COLOR_TITLE, "書籍データ廃棄"_sj);
  if (!Confirm(console, "この本を破棄しますか.(Y/N)"_sj)) return;
  if (!Confirm(console, "この本を本当に破棄しますか.(Y/N)"_sj)) return;

  // The page keeps showing the book as it was until the dialogue ends.
  state.book.year = YEAR_DISCARDED;
  StampLastNoteLine(state.book, DiscardStamp(state.clock.Today()));
  // A save that fails has shown its message already.
  if (SaveBookWith(state, n, files) != 0) return;
  ShowDoneMessage(console, "破棄登録終了しました.何かキーを押して下さい."_sj);
}

}  // namespace tomel
