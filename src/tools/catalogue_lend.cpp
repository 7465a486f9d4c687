// tomel lend: a loan written into the book's first free note line.
#include <optional>
#include <string>

#include "console/sjis.h"
#include "tools/book_change.h"
#include "tools/command_line.h"
#include "tools/command_tools.h"
#include "tools/import_values.h"
#include "tools/loan_note.h"

namespace tomel {
namespace {

// --due: a date (2027-01-20, 2027/1/20, 2027年1月20日) or +DAYS from today.
std::optional<Date> DueDate(const std::string& given, const Date& today, std::string& reason) {
  // A lone "+" fails the size test and goes on to ReadDate as if it were a date.
  if (given.size() > 1 && given[0] == '+') {
    long days = 0;
    for (std::size_t i = 1; i < given.size(); ++i) {
      // The bound is tested before each further digit is added, so days can reach at most 36500 *
      // 10 + 9 = 365009 and a long run of digits cannot overflow it.
      if (given[i] < '0' || given[i] > '9' || days > 36500) {
        reason = "'" + given + "' is no number of days";
        return std::nullopt;
      }
      days = days * 10 + (given[i] - '0');
    }
    return AddDays(today, days);
  }
  std::optional<Date> date = ReadDate(ArgumentText(given));
  if (!date) {
    reason = "'" + given + "' is no date (YYYY-MM-DD, or +DAYS)";
    return std::nullopt;
  }
  // A due date equal to today gives 0 and passes; only earlier days are refused.
  if (DaysBetween(today, *date) < 0) {
    reason = "the due date " + IsoDay(*date) + " is before today, " + IsoDay(today);
    return std::nullopt;
  }
  return date;
}

// Which note lines hold what, for a book without a free line.
std::string FullNotes(const BookRecord& book) {
  std::string returned;
  // The last line is left out because it takes the date stamps. The message below spells out 1 to
  // 7 and 8, so it must change along with NOTE_LINES.
  for (int i = 0; i < NOTE_LINES - 1; ++i) {
    std::optional<Loan> loan = ReadLoanLine(BoundedText(book.notes[i]));
    // Indexes count from 0 but users see lines from 1: returned loans at i = 1 and i = 4 read "2,
    // 5".
    if (loan && loan->returned()) returned += (returned.empty() ? "" : ", ") + std::to_string(i + 1);
  }
  std::string text = "note lines 1 to 7 all hold text (line 8 takes the date stamps); clear one "
                     "of them in 修正";
  if (!returned.empty()) text += " (returned loans stand in lines " + returned + ")";
  return text;
}

}  // namespace

// Operands are NUMBER, NAME and an optional third passed to Open. All arguments are checked before
// the book is opened, so a bad date or name ends in a usage error without touching it.
int RunLend(const ToolIo& io, const ParsedArgs& args, const std::string& program_path) {
  const auto& operands = args.operands;
  if (operands.size() < 2) return UsageError(io, "a NUMBER and a NAME are needed");
  if (operands.size() > 3) return UsageError(io, "too many operands");
  const Date today = io.Today();
  std::optional<Date> due;
  const std::vector<std::string> dues = args.Values("due");
  if (dues.size() > 1) return UsageError(io, "one --due at a time");
  std::string reason;
  // The assignment inside the condition is intended: DueDate fills reason when it yields nothing.
  // Without --due, due stays empty and the loan is made without one.
  if (!dues.empty() && !(due = DueDate(dues[0], today, reason))) return UsageError(io, reason);
  std::optional<Loan> loan = MakeLoan(ArgumentText(operands[1]), today, due, reason);
  if (!loan) return UsageError(io, "NAME '" + operands[1] + "': " + reason);

  BookChange change;
  int status = EXIT_DONE;
  if (!change.Open(io, operands.size() > 2 ? operands[2] : "", program_path, operands[0], status))
    return status;
  // A reference into change, so the note line written below is part of what Save handles.
  BookRecord& book = change.book();
  const std::string head = "book " + std::to_string(change.number());
  if (book.year == YEAR_DISCARDED) {
    Complain(io, head + " is discarded and is not lent");
    return EXIT_NO;
  }
  Loan now;
  // A negative result means no current loan; 0 is a valid line, hence the >= 0.
  if (const int line = CurrentLoanLine(book, &now); line >= 0) {
    Complain(io, head + " is already lent to " + ShownText(now.name) + " since " +
                     IsoDay(now.lent_on) + " (note line " + std::to_string(line + 1) +
                     "); 'tomel return " + std::to_string(change.number()) + "' first");
    return EXIT_NO;
  }
  const int line = FreeLoanLine(book);
  if (line < 0) {
    Complain(io, head + " has no free note line: " + FullNotes(book));
    return EXIT_NO;
  }
  const std::string text = LoanLine(*loan);
  PutNoteLine(book, line, text);
  // Success is reported only once Save has gone through; otherwise its status becomes the exit
  // code.
  if ((status = change.Save(io)) != EXIT_DONE) return status;
  std::fprintf(io.out, "%s (%s) lent to %s, note line %d: %s\n", head.c_str(),
               ShownText(BoundedText(book.title)).c_str(), ShownText(loan->name).c_str(),
               line + 1, ShownText(text).c_str());
  return EXIT_DONE;
}

}  // namespace tomel
