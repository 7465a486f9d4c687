// tomel loans: the books lent now, oldest loan first; with --history the
// returned loans too.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "console/codec.h"
#include "store/catalogue_reader.h"
#include "tools/catalogue_rows.h"
#include "tools/command_line.h"
#include "tools/command_tools.h"
#include "tools/loan_note.h"

namespace tomel {
namespace {

// Scans the catalogue book by book, parses the loan lines in the notes, and prints the loans found
// as tab-separated or JSON lines. RunLoans settles the options and the day, then has AddLoans
// collect entries from each book whose notes look promising. Output starts only after the whole
// scan and the sort, so a record that cannot be read ends the run with no partial list.
struct Listed {
  int32_t n;
  int line;
  std::string title;  // Shift-JIS
  Loan loan;
};

struct LoanChoice {
  bool overdue = false;
  bool history = false;
  Date today{};
};

// A loan due today is not overdue yet: due on the 10th, it counts from the 11th, when DaysBetween
// gives 1. A loan without a due day never counts.
bool Overdue(const Loan& loan, const Date& today) {
  return !loan.returned() && loan.due_on && DaysBetween(*loan.due_on, today) > 0;
}

// The loans of book n that the choice lists.
void AddLoans(int32_t n, std::string_view title, std::string_view notes, const LoanChoice& choice,
              std::vector<Listed>& listed) {
  Loan current;
  const int now = CurrentLoanLine(notes, &current);
  if (now >= 0 && (!choice.overdue || Overdue(current, choice.today)))
    listed.push_back({n, now, std::string(FieldText(title, 0, TITLE_WIDTH)), current});
  if (!choice.history) return;
  for (int i = 0; i < NOTE_LINES; ++i) {
    std::optional<Loan> loan = ReadLoanLine(FieldText(notes, i * NOTE_WIDTH, NOTE_WIDTH));
    // Unreturned lines are skipped here, since the current loan was added above and would be
    // listed twice.
    if (loan && loan->returned())
      listed.push_back({n, i, std::string(FieldText(title, 0, TITLE_WIDTH)), *loan});
  }
}

// A returned loan's days stop at its return; an open one's run on to today.
long DaysOut(const Loan& loan, const Date& today) {
  return DaysBetween(loan.lent_on, loan.returned() ? *loan.returned_on : today);
}

void AppendTsv(std::string& out, const Listed& l, const LoanChoice& choice, std::size_t& bad) {
  // Books are numbered from 0 inside and from 1 in the output; widening first keeps the largest
  // int32_t from overflowing.
  out += std::to_string(static_cast<int64_t>(l.n) + 1);
  out += '\t';
  AppendTsvText(out, l.title, bad);
  out += '\t';
  AppendTsvText(out, l.loan.name, bad);
  out += '\t' + IsoDay(l.loan.lent_on) + '\t';
  // Without a due day the cell stays empty but its tabs remain, so later columns keep their
  // places.
  if (l.loan.due_on) out += IsoDay(*l.loan.due_on);
  out += '\t' + std::to_string(DaysOut(l.loan, choice.today));
  if (choice.history) {
    out += '\t';
    if (l.loan.returned()) out += IsoDay(*l.loan.returned_on);
  }
  out += '\n';
}

void AppendJson(std::string& out, const Listed& l, const LoanChoice& choice) {
  auto day = [&](const std::optional<Date>& d) {
    if (d)
      AppendJsonText(out, IsoDay(*d), false);
    else
      out += "null";
  };
  out += "{\"number\":" + std::to_string(static_cast<int64_t>(l.n) + 1) + ",\"title\":";
  AppendJsonText(out, SjisToUtf8(l.title), false);
  out += ",\"lent_to\":";
  AppendJsonText(out, SjisToUtf8(l.loan.name), false);
  out += ",\"lent_on\":";
  day(l.loan.lent_on);
  out += ",\"due_on\":";
  day(l.loan.due_on);
  out += ",\"days_out\":" + std::to_string(DaysOut(l.loan, choice.today));
  out += ",\"overdue\":";
  out += Overdue(l.loan, choice.today) ? "true" : "false";
  out += ",\"returned_on\":";
  day(l.loan.returned_on);
  out += "}\n";
}

}  // namespace

int RunLoans(const ToolIo& io, const ParsedArgs& args, const std::string& program_path) {
  LoanChoice choice;
  choice.overdue = args.Has("overdue");
  choice.history = args.Has("history");
  if (choice.overdue && choice.history)
    return UsageError(io, "--overdue lists loans of now; it takes no --history");
  bool json = false;
  // Each value given is checked, and the last one wins.
  for (const std::string& format : args.Values("format")) {
    if (format != "tsv" && format != "json")
      return UsageError(io, "unknown format '" + format + "' (tsv or json)");
    json = format == "json";
  }
  if (args.operands.size() > 1) return UsageError(io, "too many operands");
  // Read once, so that the overdue test and the day counts of all rows use the same day.
  choice.today = io.Today();

  ToolCatalogue catalogue;
  int status = EXIT_DONE;
  if (!catalogue.Open(io, args.operands.empty() ? "" : args.operands[0], program_path, false, true,
                      status, false))
    return status;
  CatalogueReader reader;
  if (!catalogue.OpenRecords(io, reader)) return EXIT_TROUBLE;
  std::vector<Listed> listed;
  for (int32_t n = 0; n < reader.count(); ++n) {
    std::string_view title, notes;
    if (!reader.Record(FILE_NOTES, n, notes)) {
      Complain(io, "the record files cannot be read");
      return EXIT_TROUBLE;
    }
    // A cheap byte search that spares most parsing and the title's read. A match is only a hint:
    // AddLoans decides by parsing the lines.
    if (notes.find("貸出 "_sj) == std::string_view::npos &&
        notes.find("返却 "_sj) == std::string_view::npos)
      continue;
    const std::string notes_copy(notes);  // the title's read may move the block
    if (!reader.Record(FILE_TITLE, n, title)) {
      Complain(io, "the record files cannot be read");
      return EXIT_TROUBLE;
    }
    AddLoans(n, title, notes_copy, choice, listed);
  }
  std::stable_sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
    // Negative when a was lent first: lent on the 1st against the 4th gives -3, so a goes ahead.
    // Loans of one day go by book, then by note line.
    const long days = DaysBetween(b.loan.lent_on, a.loan.lent_on);
    if (days != 0) return days < 0;
    return a.n != b.n ? a.n < b.n : a.line < b.line;
  });
  std::string out;
  std::size_t bad = 0;
  for (const Listed& l : listed) {
    if (json)
      AppendJson(out, l, choice);
    else
      AppendTsv(out, l, choice, bad);
  }
  // The flush brings out errors that buffering would hide, such as a full disk, before the exit
  // status is chosen.
  if (std::fwrite(out.data(), 1, out.size(), io.out) != out.size() || std::fflush(io.out) != 0) {
    Complain(io, "standard output could not be written");
    return EXIT_TROUBLE;
  }
  // An empty list is told by the status alone; no message is printed.
  return listed.empty() ? EXIT_NO : EXIT_DONE;
}

}  // namespace tomel
