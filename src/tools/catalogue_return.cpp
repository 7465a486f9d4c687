// tomel return: the book's loan line turned into the line of its return,
// so that the history stays in the book.
#include <string>

#include "console/sjis.h"
#include "tools/book_change.h"
#include "tools/command_line.h"
#include "tools/command_tools.h"
#include "tools/loan_note.h"

namespace tomel {

int RunReturn(const ToolIo& io, const ParsedArgs& args, const std::string& program_path) {
  const auto& operands = args.operands;
  if (operands.empty()) return UsageError(io, "a NUMBER is needed");
  if (operands.size() > 2) return UsageError(io, "too many operands");
  BookChange change;
  int status = EXIT_DONE;
  if (!change.Open(io, operands.size() > 1 ? operands[1] : "", program_path, operands[0], status))
    return status;
  BookRecord& book = change.book();
  const std::string head = "book " + std::to_string(change.number());
  Loan loan;
  const int line = CurrentLoanLine(book, &loan);
  if (line < 0) {
    Complain(io, head + " is not lent");
    return EXIT_NO;
  }
  const Date today = io.Today();
  loan.due_on.reset();
  loan.returned_on = today;
  const std::string text = LoanLine(loan);
  if (text.size() > static_cast<std::size_t>(NOTE_WIDTH)) {
    // Only a line edited by hand holds a name this long.
    Complain(io, head + ": the name in note line " + std::to_string(line + 1) +
                     " is too long for the line of its return; shorten it in 修正 first");
    return EXIT_NO;
  }
  PutNoteLine(book, line, text);
  if ((status = change.Save(io)) != EXIT_DONE) return status;
  const long days = DaysBetween(loan.lent_on, today);
  std::fprintf(io.out, "%s (%s) returned by %s after %ld day%s, note line %d: %s\n", head.c_str(),
               ShownText(BoundedText(book.title)).c_str(), ShownText(loan.name).c_str(), days,
               days == 1 ? "" : "s", line + 1, ShownText(text).c_str());
  return EXIT_DONE;
}

}  // namespace tomel
