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

int CheckIsbn13(const char* isbn13) {
  int sum = 0;
  for (int i = 0; i < ISBN13_WIDTH; ++i) {
    unsigned char c = static_cast<unsigned char>(isbn13[i]);
    if (!IsDigit(c)) return -3;
    sum += (c - '0') * (i % 2 == 0 ? 1 : 3);
  }
  if (sum % 10 != 0) return -3;
  if (std::memcmp(isbn13, "978", 3) == 0) return 1;
  return std::memcmp(isbn13, "979", 3) == 0 ? ISBN13_979 : -3;
}

void Isbn10OfIsbn13(const char* isbn13, char* isbn10) {
  int sum = 0;
  for (int i = 0; i < ISBN_WIDTH - 1; ++i) {
    isbn10[i] = isbn13[3 + i];
    sum += (isbn10[i] - '0') * (ISBN_WIDTH - i);
  }
  const int check = (11 - sum % 11) % 11;
  isbn10[ISBN_WIDTH - 1] = check == 10 ? 'X' : static_cast<char>('0' + check);
}

namespace {

// The entry of an ISBN-13: its thirteen digits stand in the field's thirteen
// columns without hyphens, a place not typed yet as "*".
void ShowIsbn13(Console& console, const char* digits) {
  console.BlankCells(ISBN_COLUMN, ISBN_ROW, 14);
  std::string text;
  for (int i = 0; i < ISBN13_WIDTH; ++i) text += IsDigit(digits[i]) ? digits[i] : '*';
  console.PutText(ISBN_COLUMN, ISBN_ROW, text);
}

}  // namespace

int EnterIsbn(RunState& state) {
  Console& console = state.console;
  char copy[ISBN_WIDTH + 1] = {};
  std::size_t length = BoundedLength(state.book.isbn, ISBN_WIDTH);
  std::memcpy(copy, state.book.isbn, length);
  int p = 0;
  // What has been typed from the first place on with no cursor move: ten
  // digits and one more are the start of an ISBN-13 (as a barcode scanner
  // sends it), and the entry goes on over thirteen places.
  std::string run;
  bool run_from_start = true;
  bool long_form = false;
  char digits[ISBN13_WIDTH + 1] = {};

  ShowIsbn(console, copy);
  console.ShowCursor();
  int key;
  for (;;) {
    const int last = long_form ? ISBN13_WIDTH - 1 : ISBN_WIDTH - 1;
    console.MoveCursor(long_form ? ISBN_COLUMN + p : IsbnColumn(p), ISBN_ROW);
    key = console.WaitKey();
    if (key == KEY_CR && long_form) {
      const int check = CheckIsbn13(digits);
      if (check == ISBN13_979) {
        // No ISBN-10 stands for it: after the message the prompt is back
        // and the entry starts again with the digits kept.
        console.SaveScreenRect(1, MESSAGE_ROW, SCREEN_COLUMNS, MESSAGE_ROW);
        ShowError(console, ERR_ISBN_979);
        console.RestoreScreenRect(1, MESSAGE_ROW, SCREEN_COLUMNS, MESSAGE_ROW);
        p = 0;
        continue;
      }
      break;
    }
    if (key == KEY_CR || key == KEY_TAB || key == KEY_UP || key == KEY_DOWN || key == KEY_ESC) {
      break;
    }
    if (key == KEY_RIGHT || key == KEY_LEFT) {
      if (key == KEY_RIGHT && p < last) ++p;
      if (key == KEY_LEFT && p > 0) --p;
      run.clear();
      run_from_start = p == 0;
    } else if (IsDigit(static_cast<unsigned char>(key)) && !long_form && run_from_start &&
               run.size() == ISBN_WIDTH &&
               run.find_first_not_of("0123456789") == std::string::npos) {
      // The eleventh digit: the ten typed and this one begin an ISBN-13.
      long_form = true;
      std::memcpy(digits, run.data(), ISBN_WIDTH);
      digits[ISBN_WIDTH] = static_cast<char>(key);
      p = ISBN_WIDTH + 1;
      ShowIsbn13(console, digits);
    } else if (long_form && IsDigit(static_cast<unsigned char>(key))) {
      digits[p] = static_cast<char>(key);
      console.PutText(ISBN_COLUMN + p, ISBN_ROW, std::string(1, digits[p]));
      if (p < last) ++p;
    } else if (!long_form && (IsDigit(static_cast<unsigned char>(key)) ||
                              (p == last && (key == 'X' || key == 'x')))) {
      copy[p] = static_cast<char>(key);
      console.PutText(IsbnColumn(p), ISBN_ROW, std::string(1, copy[p]));
      if (run_from_start) run.push_back(copy[p]);
      if (p < last) ++p;
    } else if (IsLeadByte(static_cast<unsigned char>(key))) {
      // A double-byte character is no ISBN character: its second byte,
      // which may look like an "X", goes with it.
      console.PollKey();
    }
  }

  if (key == KEY_CR) {
    if (long_form) {
      if (CheckIsbn13(digits) == 1) {
        Isbn10OfIsbn13(digits, copy);
      } else {
        copy[0] = '\0';  // refused below
      }
    }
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
  if (state.settings.date_option == OPTION_ON)
    StampLastNoteLine(state.book, RegistrationStamp(today));
}

void StampLastNoteLine(BookRecord& book, std::string_view stamp) {
  stamp = stamp.substr(0, NOTE_WIDTH);
  char* line = book.notes[NOTE_LINES - 1];
  std::memcpy(line, stamp.data(), stamp.size());
  line[stamp.size()] = '\0';
}

std::string RegistrationStamp(const Date& date) { return "登録日 "_sj + DateText(date); }

std::string DiscardStamp(const Date& date) { return "廃棄処理日 "_sj + DateText(date); }

}  // namespace tomel
