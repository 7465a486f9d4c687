/*
 * Asks for a registration number on a screen drawn beforehand, repeats until it is no higher than
 * the record count, and loads that book into the BookRecord.
 */
#include "entry/book_number.h"

#include <cstdio>

#include "console/codec.h"
#include "console/number_entry.h"
#include "shell/main_menu.h"
#include "store/record_files.h"

namespace tomel {

void DrawBookNumberScreen(RunState& state, const std::string& title, const std::string& request) {
  Console& console = state.console;
  ShowScreenFrame(console);
  console.PutText(32, 6, title);
  console.PutText(22, 10, request);
  console.PutText(22, BOOK_NUMBER_ROW, ">");
  char count[24];
  std::snprintf(count, sizeof count, "%ld", static_cast<long>(state.record_count));
  console.MoveCursor(1, MESSAGE_ROW);
  console.PutText(1, MESSAGE_ROW, "登録数 "_sj + count);
}

int32_t AskBookNumber(RunState& state) {
  int32_t number = 0;
  do {
    EnterLongNumber(state.console, number, BOOK_NUMBER_COLUMN, BOOK_NUMBER_ROW, BOOK_NUMBER_DIGITS);
  } while (number > state.record_count);
  return number;
}

int32_t LoadChosenBook(RunState& state) {
  const int32_t number = AskBookNumber(state);
  // Registration numbers start at 1 and records at 0, so number 5 loads record 4; zero is tested
  // first, which keeps -1 from reaching LoadBook.
  if (number == 0 || LoadBook(state, number - 1) != 0) return 0;
  return number;
}

}  // namespace tomel
