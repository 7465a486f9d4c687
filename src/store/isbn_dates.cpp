#include "store/isbn_dates.h"

#include <cstdio>
#include <cstring>

#include "console/codec.h"
#include "console/message_box.h"
#include "console/sjis.h"
#include "store/record_files.h"

namespace tomel {
namespace {

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// The screen column of character position p: the hyphens after positions
// 0, 5 and 8 take a column each.
int IsbnColumn(int p) { return ISBN_COLUMN + p + (p >= 1) + (p >= 6) + (p >= 9); }

std::string Number(const char* format, int value) {
  char text[16];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string DateText(const Date& date) {
  return Number("%4d", date.year) + "年 "_sj + Number("%2d", date.month) + "月 "_sj +
         Number("%2d", date.day) + "日"_sj;
}

}  // namespace

int CheckIsbn(const char* isbn) {
  int sum = 0;
  for (int i = 0; i < ISBN_WIDTH; ++i) {
    unsigned char c = static_cast<unsigned char>(isbn[i]);
    int value;
    if (IsDigit(c)) {
      value = c - '0';
    } else if (i == ISBN_WIDTH - 1 && (c == 'X' || c == 'x')) {
      value = 10;
    } else {
      return -3;  // a NUL, a blank, a hyphen, an early X
    }
    sum += value * (ISBN_WIDTH - i);
  }
  return sum % 11 == 0 ? 1 : -3;
}

void ShowIsbn(Console& console, const char* isbn) {
  console.BlankCells(ISBN_COLUMN, ISBN_ROW, 14);
  console.MoveCursor(ISBN_COLUMN, ISBN_ROW);
  std::string text;
  for (int i = 0; i < ISBN_WIDTH; ++i) {
    unsigned char c = static_cast<unsigned char>(isbn[i]);
    text += IsDigit(c) || c == 'X' || c == 'x' ? static_cast<char>(c) : '*';
    if (i == 0 || i == 5 || i == 8) text += '-';
  }
  console.PutText(ISBN_COLUMN, ISBN_ROW, text);
}

int EnterIsbn(RunState& state) {
  Console& console = state.console;
  char copy[ISBN_WIDTH + 1] = {};
  std::size_t length = BoundedLength(state.book.isbn, ISBN_WIDTH);
  std::memcpy(copy, state.book.isbn, length);
  int p = 0;

  ShowIsbn(console, copy);
  console.ShowCursor();
  int key;
  for (;;) {
    console.MoveCursor(IsbnColumn(p), ISBN_ROW);
    key = console.WaitKey();
    if (key == KEY_CR || key == KEY_TAB || key == KEY_UP || key == KEY_DOWN || key == KEY_ESC) {
      break;
    }
    if (key == KEY_RIGHT) {
      if (p < ISBN_WIDTH - 1) ++p;
    } else if (key == KEY_LEFT) {
      if (p > 0) --p;
    } else if (IsDigit(static_cast<unsigned char>(key)) ||
               (p == ISBN_WIDTH - 1 && (key == 'X' || key == 'x'))) {
      copy[p] = static_cast<char>(key);
      console.PutText(IsbnColumn(p), ISBN_ROW, std::string(1, copy[p]));
      if (p < ISBN_WIDTH - 1) ++p;
    } else if (IsLeadByte(static_cast<unsigned char>(key))) {
      // A double-byte character is no ISBN character: its second byte,
      // which may look like an "X", goes with it.
      console.PollKey();
    }
  }

  if (key == KEY_CR) {
    if (CheckIsbn(copy) == -3) {
      ShowError(console, ERR_ISBN);
      key = KEY_DOWN;
    } else {
      std::memcpy(state.book.isbn, copy, sizeof copy);
    }
  }
  console.HideCursor();
  return key;
}

void StartNewBook(RunState& state) {
  ClearBookRecord(state);
  Date today = state.clock.Today();
  if (state.settings.date_option == OPTION_ON) StampLastNoteLine(state.book, RegistrationStamp(today));
}

void StampLastNoteLine(BookRecord& book, std::string stamp) {
  if (stamp.size() > NOTE_WIDTH) stamp.resize(NOTE_WIDTH);
  char* line = book.notes[NOTE_LINES - 1];
  std::memcpy(line, stamp.data(), stamp.size());
  line[stamp.size()] = '\0';
}

std::string RegistrationStamp(const Date& date) { return "登録日 "_sj + DateText(date); }

std::string DiscardStamp(const Date& date) { return "廃棄処理日 "_sj + DateText(date); }

}  // namespace tomel
