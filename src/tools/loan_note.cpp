/*
 * Turns a loan into one line of text and back, and finds, places or checks such lines among a
 * book's notes. Reading works from the right: the fixed head comes off first, then the last day
 * with the mark before it, then the lent day, and what remains is the name. Writing joins the same
 * shared words in the same order, so a change to either side must be made in both. MakeLoan ties
 * the two together by writing a candidate's lines and accepting it only if they read back
 * unchanged.
 */
#include "tools/loan_note.h"

#include <cstdio>
#include <cstring>

#include "console/codec.h"
#include "tools/import_values.h"

namespace tomel {
namespace {

constexpr std::size_t kDay = 10;  // YYYY-MM-DD

// The words of the lines, converted once (export reads them on several
// threads).
struct LoanWords {
  // The blanks belong to the words, so a head without its blank is no match.
  std::string lent = "貸出 "_sj, returned = "返却 "_sj, due = " 返却予定 "_sj, until = "～"_sj;
};
const LoanWords& Words() {
  // A local static is initialised once even when several threads arrive together, and is only read
  // afterwards.
  static const LoanWords words;
  return words;
}
const std::string& LentHead() { return Words().lent; }
const std::string& ReturnedHead() { return Words().returned; }
const std::string& DueMark() { return Words().due; }
const std::string& Until() { return Words().until; }

// The day that ends text (after a blank), taken off it.
std::optional<Date> TakeTrailingDay(std::string_view& text, std::string_view before) {
  // Keeps the offsets below from wrapping under zero. On failure text stays untouched, as it is
  // cut only after both the day and the mark match.
  if (text.size() < kDay + before.size()) return std::nullopt;
  std::optional<Date> day = ReadIsoDay(text.substr(text.size() - kDay));
  if (!day || text.substr(text.size() - kDay - before.size(), before.size()) != before)
    return std::nullopt;
  text.remove_suffix(kDay + before.size());
  return day;
}

bool SoundName(std::string_view name) {
  // Only the ASCII blank counts. Its byte never occurs as the second half of a Shift-JIS
  // character, so testing single bytes is enough.
  return !name.empty() && name.front() != ' ' && name.back() != ' ';
}

// What is left of a loan line once its head and its last day are read: the
// name, a blank and the day it was lent.
std::optional<Loan> NameAndLentDay(std::string_view rest, Loan& loan) {
  // Taken from the end because a name may hold blanks: "A B 2026-12-20" gives the name "A B".
  std::optional<Date> lent = TakeTrailingDay(rest, " ");
  if (!lent || !SoundName(rest)) return std::nullopt;
  loan.lent_on = *lent;
  loan.name = rest;
  return loan;
}

bool SameDay(const Date& a, const Date& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day;
}

bool SameLoan(const Loan& a, const Loan& b) {
  auto same = [](const std::optional<Date>& x, const std::optional<Date>& y) {
    // Two absent days are equal; *y is reached only when both are present.
    return x.has_value() == y.has_value() && (!x || SameDay(*x, *y));
  };
  return a.name == b.name && SameDay(a.lent_on, b.lent_on) && same(a.due_on, b.due_on) &&
         same(a.returned_on, b.returned_on);
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
long DayNumber(const Date& date) {
  // Years are counted from March, which puts the leap day last; January and February belong to the
  // year before. 1970-01-01 becomes year 1969, month 10, and the result is 0.
  const long y = date.year - (date.month <= 2 ? 1 : 0);
  // Division truncates toward zero, so negative years are shifted to round down.
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long year_of_era = y - era * 400;
  const long month = date.month + (date.month > 2 ? -3 : 9);
  // The fraction gives the days before a month counted from March as 0: 31 for April, 61 for May.
  const long day_of_year = (153 * month + 2) / 5 + date.day - 1;
  const long day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

}  // namespace

std::string IsoDay(const Date& date) {
  char text[16];
  // The remainders bound the width of each field. A year above 9999 loses its leading digits, and
  // MakeLoan then refuses the loan because the day read back differs.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year % 10000, date.month % 100,
                date.day % 100);
  return text;
}

std::optional<Date> ReadIsoDay(std::string_view text) {
  if (text.size() != kDay || text[4] != '-' || text[7] != '-') return std::nullopt;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  return ReadDate(text);  // a day of the calendar
}

long DaysBetween(const Date& from, const Date& to) { return DayNumber(to) - DayNumber(from); }

Date AddDays(const Date& date, long days) {
  long z = DayNumber(date) + days + 719468;
  // The inverse of DayNumber, again rounding down for days before the first era.
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long day_of_era = z - era * 146097;
  // The terms take out leap days before dividing. On the last day of an era, 146096, they leave
  // 145999 and so year 399; without the final term it would be 400.
  const long year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const long day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const long mp = (5 * day_of_year + 2) / 153;
  const int day = static_cast<int>(day_of_year - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int year = static_cast<int>(year_of_era + era * 400 + (month <= 2 ? 1 : 0));
  return Date{year, month, day};
}

std::optional<Loan> ReadLoanLine(std::string_view line) {
  Loan loan;
  if (line.starts_with(LentHead())) {
    std::string_view rest = line.substr(LentHead().size());
    if (rest.size() > DueMark().size() + kDay &&
        rest.substr(rest.size() - kDay - DueMark().size(), DueMark().size()) == DueMark()) {
      // Once the mark stands there, a real day must follow, or the whole line is a plain note.
      loan.due_on = TakeTrailingDay(rest, DueMark());
      if (!loan.due_on) return std::nullopt;
    }
    return NameAndLentDay(rest, loan);
  }
  if (line.starts_with(ReturnedHead())) {
    std::string_view rest = line.substr(ReturnedHead().size());
    loan.returned_on = TakeTrailingDay(rest, Until());
    if (!loan.returned_on) return std::nullopt;
    return NameAndLentDay(rest, loan);
  }
  return std::nullopt;
}

std::string LoanLine(const Loan& loan) {
  // The returned form has no place for a due date, so one set on the loan is not written.
  if (loan.returned())
    return ReturnedHead() + loan.name + " " + IsoDay(loan.lent_on) + Until() +
           IsoDay(*loan.returned_on);
  std::string line = LentHead() + loan.name + " " + IsoDay(loan.lent_on);
  if (loan.due_on) line += DueMark() + IsoDay(*loan.due_on);
  return line;
}

std::optional<Loan> MakeLoan(std::string_view name_utf8, const Date& lent_on,
                             const std::optional<Date>& due_on, std::string& reason) {
  // Bytes of multi-byte UTF-8 characters are 0x80 or above, so only real control characters match.
  // A NUL would end the stored line early.
  for (char c : name_utf8) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) {
      reason = "the name holds a control character";
      return std::nullopt;
    }
  }
  Loan loan;
  if (!TryUtf8ToSjis(name_utf8, loan.name)) {
    reason = "the name holds a character without a Shift-JIS form";
    return std::nullopt;
  }
  if (!SoundName(loan.name)) {
    reason = loan.name.empty() ? "the name is empty" : "the name begins or ends with a blank";
    return std::nullopt;
  }
  loan.lent_on = lent_on;
  loan.due_on = due_on;
  // The later return rewrites the line in another form, so that form is tried now, without the due
  // date it cannot carry.
  Loan back = loan;
  back.due_on.reset();
  back.returned_on = lent_on;  // a return date is as long as any other
  for (const Loan& form : {loan, back}) {
    const std::string line = LoanLine(form);
    if (line.size() > static_cast<std::size_t>(NOTE_WIDTH)) {
      // The room is what the fixed parts leave. They take 16 bytes when lent, 36 with a due date
      // and 28 when returned, so either form can be the tighter one.
      const std::size_t room = NOTE_WIDTH - (line.size() - loan.name.size());
      reason = "the name is " + std::to_string(loan.name.size()) +
               " bytes in Shift-JIS; a note line has room for " + std::to_string(room) +
               (form.returned() ? " (in the line of its return)" : "");
      return std::nullopt;
    }
    // A name can imitate the form: "X 2026-12-20 返却予定" without a due date would read back as X
    // with one.
    const std::optional<Loan> read = ReadLoanLine(line);
    if (!read || !SameLoan(*read, form)) {
      reason = "the name would not read back from the note line";
      return std::nullopt;
    }
  }
  return loan;
}

namespace {

// Whether a note line holds a loan of now, into loan when given.
bool CurrentLoanIn(std::string_view line, Loan* loan) {
  if (line.empty() || line[0] != LentHead()[0]) return false;  // most lines, at once
  // Leftovers of an older, longer text may follow the NUL and would hide the day that must end the
  // line.
  const std::size_t nul = line.find('\0');
  if (nul != std::string_view::npos) line = line.substr(0, nul);
  std::optional<Loan> found = ReadLoanLine(line);
  if (!found || found->returned()) return false;
  // Written only on success; otherwise the caller's loan keeps its value.
  if (loan != nullptr) *loan = std::move(*found);
  return true;
}

}  // namespace

int CurrentLoanLine(std::string_view notes_record, Loan* loan) {
  const char head = LentHead()[0];
  for (int i = 0; i < NOTE_LINES; ++i) {
    // Lines lie NOTE_WIDTH bytes apart; a short record just ends the matches, and substr shortens
    // a partial last line.
    const std::size_t at = static_cast<std::size_t>(i) * NOTE_WIDTH;
    if (at < notes_record.size() && notes_record[at] == head &&
        CurrentLoanIn(notes_record.substr(at, NOTE_WIDTH), loan))
      return i;
  }
  return -1;
}

int CurrentLoanLine(const BookRecord& book, Loan* loan) {
  const char head = LentHead()[0];
  for (int i = 0; i < NOTE_LINES; ++i)
    if (book.notes[i][0] == head &&
        CurrentLoanIn(std::string_view(book.notes[i], NOTE_WIDTH), loan))
      return i;
  return -1;
}

int FreeLoanLine(const BookRecord& book) {
  for (int i = 0; i < NOTE_LINES - 1; ++i)
    if (book.notes[i][0] == '\0') return i;
  return -1;
}

void PutNoteLine(BookRecord& book, int line, std::string_view text) {
  // Cuts by bytes, which could split a two-byte character, so callers should pass text that fits.
  // The NUL may land at index NOTE_WIDTH, just behind the text.
  const std::size_t size = std::min<std::size_t>(text.size(), NOTE_WIDTH);
  std::memcpy(book.notes[line], text.data(), size);
  book.notes[line][size] = '\0';
}

}  // namespace tomel
