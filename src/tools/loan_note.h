// A loan as the book's notes hold it: one note line in a fixed form, so that
// the record format stays as it is and the history stays in the book.
//
//   貸出 NAME 2026-12-20                     lent now
//   貸出 NAME 2026-12-20 返却予定 2027-01-20  lent now, with a due date
//   返却 NAME 2026-12-20～2026-12-28          lent and given back
//
// A line edited by hand is read as a loan while it keeps this form (real
// dates, one blank between the parts); otherwise it is a plain note.
// Every tool that lends, returns, lists, exports, searches or imports loans
// reads and writes the line here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "store/book_record.h"
#include "store/clock.h"

namespace tomel {

struct Loan {
  std::string name;  // Shift-JIS, as the notes hold it
  Date lent_on{};
  std::optional<Date> due_on;       // a loan of now only
  std::optional<Date> returned_on;  // set once the book came back
  bool returned() const { return returned_on.has_value(); }
};

// The loan a note line (Shift-JIS, up to its NUL) holds, or nullopt for a
// plain note.
std::optional<Loan> ReadLoanLine(std::string_view line);

// The note line of a loan (Shift-JIS, without a NUL); it may be longer than
// a note line holds (MakeLoan says whether it fits).
std::string LoanLine(const Loan& loan);

// The loan of a name (UTF-8) lent on a day, checked: the name has a
// Shift-JIS form, holds no control character and no blank at either end,
// and both its lines (lent now and given back) fit a note line and read
// back as the same loan. nullopt with the reason otherwise.
std::optional<Loan> MakeLoan(std::string_view name_utf8, const Date& lent_on,
                             const std::optional<Date>& due_on, std::string& reason);

// The note line (0 to NOTE_LINES - 1) of the book's loan of now, the first
// when hand edits left several; -1 when the book is not lent.
int CurrentLoanLine(const BookRecord& book, Loan* loan = nullptr);
// The same over a BK_NOTE.DAT record (NOTE_LINES lines of NOTE_WIDTH bytes).
int CurrentLoanLine(std::string_view notes_record, Loan* loan = nullptr);

// The note lines a loan may be written into: 1 to 7 (line 8 takes the
// stamps). The first empty one, or -1.
int FreeLoanLine(const BookRecord& book);

// Writes text into note line `line` from its first byte, with its NUL; the
// bytes behind it stay as they were, as the stamps leave them.
void PutNoteLine(BookRecord& book, int line, std::string_view text);

// Dates as the loan lines write them, YYYY-MM-DD.
std::string IsoDay(const Date& date);
// A real date written YYYY-MM-DD, exactly; nullopt otherwise.
std::optional<Date> ReadIsoDay(std::string_view text);
// The days from `from` to `to` (negative when to comes first).
long DaysBetween(const Date& from, const Date& to);
// The date days after date.
Date AddDays(const Date& date, long days);

}  // namespace tomel
