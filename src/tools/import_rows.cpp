/*
 * Turns one row of an imported file into a BookRecord. RowReader::Read resets the state kept per
 * row, then fills the record field by field; text passes through Utf8 and Sjis or, for a CP932
 * file, mostly straight from the cell. What cannot be stored as written goes one of two ways:
 * Fault records an error that rejects the row, while Change notes an alteration and AddExtra sets
 * text aside for the note lines. Strict rules choose faults where loose ones choose changes. Notes
 * come last, since the earlier steps decide which lines are free and what has to be kept there. A
 * rejected row also takes back the dictionary words it added.
 */
#include "tools/import_rows.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "console/code_forms.h"
#include "console/codec.h"
#include "console/sjis.h"
#include "console/sjis_table.h"
#include "store/isbn_dates.h"
#include "tools/catalogue_rows.h"
#include "tools/import_values.h"
#include "tools/loan_note.h"

namespace tomel {
namespace {

std::string CodePoint(char32_t c) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
  return text;
}

// The first character of valid UTF-8 text that has no Shift-JIS form.
std::string FirstWithoutForm(std::string_view utf8) {
  // Relies on valid UTF-8, as the lead byte alone gives the length. It serves only to word a
  // strict fault, so the slow conversion of one character at a time does not matter.
  for (std::size_t i = 0; i < utf8.size();) {
    auto b = static_cast<unsigned char>(utf8[i]);
    std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? b : b & (0x7F >> n);
    for (std::size_t k = 1; k < n && i + k < utf8.size(); ++k)
      c = c << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    std::string one;
    if (!TryUnicodeToSjis(std::u32string_view(&c, 1), one))
      return "character " + CodePoint(c) + " has no Shift-JIS form";
    i += n;
  }
  // Reached when the characters all convert one by one although the text as a whole was altered.
  return "no Shift-JIS form";
}

// A control character among the bytes (C0 and DEL: in CP932 no second
// byte lies so low).
int ControlByte(std::string_view bytes) {
  // Eight bytes at a time up to the word that holds one.
  std::size_t i = 0;
  // The word test only tells that a control byte is among the eight; the loop below finds which.
  // It also takes the last bytes, fewer than eight, that fill no word.
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    if (sjis_words::ControlBytes(word) != 0) break;
  }
  for (; i < bytes.size(); ++i) {
    auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x20 || b == 0x7F) return b;
  }
  // Not 0, because a NUL byte is itself a control character and is returned as 0.
  return -1;
}

// Control characters as blanks, runs of them as one.
std::string Blanked(std::string_view bytes) {
  // A control character at the start or behind a blank adds nothing: CR LF TAB between a and b
  // gives "a b". Blanks that stood in the text stay as they are, even several in a row.
  std::string out;
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) {
      if (!out.empty() && out.back() != ' ') out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// CP932 text without the blanks (ASCII and ideographic) at its ends.
std::string_view TrimmedSjis(std::string_view sjis) {
  for (;;) {
    if (!sjis.empty() && sjis[0] == ' ')
      sjis.remove_prefix(1);
    else if (sjis.substr(0, 2) == "\x81\x40")
      sjis.remove_prefix(2);
    else
      break;
  }
  // The end cannot be judged from its last bytes. 83 81 40 is メ and @, yet it ends in 81 40 like
  // an ideographic blank, so the text is walked by characters from the front.
  std::size_t end = 0;  // behind the last character that is no blank
  for (std::size_t i = 0; i < sjis.size();) {
    const bool pair = IsLeadByte(static_cast<unsigned char>(sjis[i])) && i + 1 < sjis.size();
    const std::size_t n = pair ? 2 : 1;
    if (!(sjis[i] == ' ' || (pair && sjis.substr(i, 2) == "\x81\x40"))) end = i + n;
    i += n;
  }
  return sjis.substr(0, end);
}

// What a byte of a CP932 cell may be, as bits: a control character, the
// first byte of a character whose NEC-selected form is another code (or a
// byte of the same value).
constexpr unsigned char kControl = 1, kTwinLead = 2;
// One lookup for each byte answers both questions of PlainSjis. Second bytes are looked up like
// first ones, so kTwinLead says that such a character may be there, not that it is.
const std::array<unsigned char, 256> kCellBytes = [] {
  std::array<unsigned char, 256> kinds{};
  for (int b = 0; b < 0x20; ++b) kinds[static_cast<std::size_t>(b)] = kControl;
  kinds[0x7F] = kControl;
  for (int b = 0x80; b < 0x100; ++b)
    if (LeadOfOtherForms(static_cast<unsigned char>(b))) kinds[static_cast<std::size_t>(b)] = kTwinLead;
  return kinds;
}();

// The text of a CP932 cell without its blanks at either end (as
// TrimmedSjis), when it has no control character and is at most width
// bytes long; false otherwise. twins: whether a character with two codes
// may stand in it.
bool PlainSjis(std::string_view& sjis, std::size_t width, bool& twins) {
  const auto* p = reinterpret_cast<const unsigned char*>(sjis.data());
  const std::size_t n = sjis.size();
  unsigned char kinds = 0;
  // The kinds are gathered over the whole cell without an early exit, and tested once behind the
  // loop.
  for (std::size_t i = 0; i < n; ++i) kinds |= kCellBytes[p[i]];
  if (kinds & kControl) return false;
  twins = kinds & kTwinLead;
  // A cell whose first and last bytes can be no blank's is whole (a blank
  // ASCII byte is never the second of a pair).
  const bool blank_ends = n > 0 && (p[0] == ' ' || p[0] == 0x81 || p[n - 1] == ' ' || p[n - 1] == 0x40);
  // The test above may be true without a blank, as for a pair ending in 0x40; TrimmedSjis then
  // settles it by characters. When it is false the walk is spared.
  if (blank_ends) sjis = TrimmedSjis(sjis);
  // The view has been trimmed by now even when the answer is false.
  return sjis.size() <= width;
}

std::string BytesReason(std::size_t size, int width) {
  return std::to_string(size) + " bytes in Shift-JIS, at most " + std::to_string(width);
}

bool Empty(const char* field) { return field[0] == '\0'; }

// Indexed by the Fit value, so the order must be that of the enumeration. A kind added there
// without a name here would leave a null pointer at the end.
const char* const kFitNames[FIT_KINDS] = {"cut",
                                          "folded",
                                          "mapped",
                                          "with 〓",
                                          "read as Windows-1252",
                                          "with authors moved to notes",
                                          "with the year supplied",
                                          "with values kept in notes",
                                          "with keywords kept in notes",
                                          "with a note that had no free line"};

}  // namespace

const char* FitName(Fit kind) { return kFitNames[kind]; }

RowReader::RowReader(const std::vector<std::string>& header, const std::vector<ColumnField>& fields,
                     const RowRules& rules, KeywordTable& keywords)
    : header_(header), fields_(fields), rules_(rules), keywords_(keywords) {
  // The last slot is left out here and in KeywordNumber, so no word is looked up in it or put
  // there. When two slots hold the same text, emplace keeps the lower one.
  for (int slot = 0; slot < KEYWORD_SLOTS - 1; ++slot) {
    std::string_view text = keywords_.Text(slot);
    if (!text.empty()) slot_of_.emplace(std::string(text), slot);
  }
  for (const ColumnField& f : fields_) {
    // A column for the last note line takes that line away from the stamp: Read then writes none,
    // and NextFreeLine may offer the line if it is not taken.
    if (f.field == Field::NOTE && f.index == NOTE_LINES - 1) has_note8_ = true;
    has_[static_cast<std::size_t>(f.field)] = true;
  }
  if (rules_.stamp) today_stamp_ = RegistrationStamp(rules_.today);
  // Converted once here, blank included, so that a row only has to join label and text.
  for (int label = 0; label < LABEL_COUNT; ++label)
    labels_[static_cast<std::size_t>(label)] = Utf8ToSjis(NoteLabelText(label)) + " ";
  utf8_.resize(fields_.size());
  utf8_done_.resize(fields_.size());
}

// Recording a fault does not end the row by itself. Callers return or go on, so one row can report
// several faults, and Read rejects it at the end by the growth of the list.
void RowReader::Fault(std::size_t column, std::string reason) {
  faults_->push_back({header_[column], std::move(reason)});
}

// had is UTF-8 while stored_sjis is CP932; it is turned back to UTF-8 here so that both sides of
// the report read alike.
void RowReader::Change(std::size_t column, std::string_view had, std::string_view stored_sjis,
                       Fit kind) {
  changes_.push_back({header_[column], std::string(had), SjisToUtf8(stored_sjis), kind});
}

// The text of a cell as UTF-8, converted at most once a row and kept in utf8_ for later calls. The
// view points into the cell or into that cache, so it must not be used once the next row is read.
std::string_view RowReader::Utf8(std::size_t column) {
  // Sound UTF-8 is read where it stands.
  if (rules_.encoding == FileEncoding::UTF8 && !rules_.repair_utf8)
    return Unguarded((*cells_)[column]);
  if (!utf8_done_[column]) {
    std::string_view bytes = Unguarded((*cells_)[column]);
    std::string& out = utf8_[column];
    out.clear();
    if (rules_.encoding == FileEncoding::CP932) {
      std::size_t bad = 0;
      SjisTable::Get().ToUtf8(bytes, out, bad);
    } else if (rules_.encoding == FileEncoding::WINDOWS1252) {
      out = Windows1252ToUtf8(bytes);
    } else if (rules_.repair_utf8) {
      std::size_t bad = 0;
      out = RepairUtf8(bytes, bad);
      // Repairs are reported only for columns that feed a field. As the result is cached, a column
      // is reported once a row however often it is asked for.
      if (bad > 0 && fields_[column].field != Field::NONE && fields_[column].field != Field::UNREAD)
        changes_.push_back({header_[column], out, out, FIT_NOT_UTF8});
    }
    utf8_done_[column] = true;
  }
  return utf8_[column];
}

bool RowReader::Blank(std::size_t column) {
  // The file's own Shift-JIS is looked at as it stands.
  if (rules_.encoding == FileEncoding::CP932) {
    std::string_view bytes = Unguarded((*cells_)[column]);
    // No lead byte test is needed: the loop leaves at the first thing that is no blank, so up to
    // there it stands at a character boundary.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (bytes.substr(i, 2) == "\x81\x40")
        ++i;
      else if (bytes[i] != ' ')
        return false;
    }
    return true;
  }
  return Trimmed(Utf8(column)).empty();
}

// Trims and converts a text for a field or a note. Under strict rules an alteration is a fault and
// gives false; under loose ones it is recorded and the result is true. The length is not looked at
// here, that is left to Store or NoteText.
bool RowReader::Sjis(std::size_t column, std::string_view utf8, std::string& sjis) {
  utf8 = Trimmed(utf8);
  // Declared out here because utf8 may go on to view it until the end of the method.
  std::string blanked;
  if (int control = ControlByte(utf8); control >= 0) {
    if (rules_.strict) {
      Fault(column, "control character " + CodePoint(static_cast<char32_t>(control)));
      return false;
    }
    blanked = Blanked(utf8);
    utf8 = Trimmed(blanked);
  }
  sjis.clear();
  FitCounts counts;
  FitToSjis(utf8, sjis, counts);
  // Blanked text differs from the cell even if it converted cleanly, so it must not leave by this
  // way.
  if (counts.folded + counts.mapped + counts.replaced == 0 && blanked.empty()) return true;
  if (rules_.strict) {
    Fault(column, FirstWithoutForm(utf8));
    return false;
  }
  // One text can give up to three changes, one for each kind of alteration, all with the same
  // stored form.
  if (counts.folded > 0) Change(column, utf8, sjis, FIT_FOLDED);
  if (counts.mapped > 0 || !blanked.empty()) Change(column, utf8, sjis, FIT_MAPPED);
  if (counts.replaced > 0) Change(column, utf8, sjis, FIT_REPLACED);
  return true;
}

// Puts converted text into a field, which must have room for width bytes and the closing NUL. Text
// too long is a fault under strict rules. Otherwise it is cut and, with a label of 0 or more, kept
// in full for a note line; with -1 the part cut off is not kept.
bool RowReader::Store(std::size_t column, std::string_view had, const std::string& sjis,
                      char* field, int width, int label) {
  std::size_t size = sjis.size();
  if (size > static_cast<std::size_t>(width)) {
    if (rules_.strict) {
      Fault(column, BytesReason(size, width));
      return false;
    }
    size = CutPoint(sjis, static_cast<std::size_t>(width));
    Change(column, had, std::string_view(sjis).substr(0, size), FIT_CUT);
    if (label >= 0) AddExtra(label, sjis, column);
  }
  std::memcpy(field, sjis.data(), size);
  field[size] = '\0';
  return true;
}

bool RowReader::StoreText(std::size_t column, std::string_view utf8, char* field, int width,
                          int label) {
  // Most texts convert as they stand and fit: straight into the field.
  char fitted[std::max({TITLE_WIDTH, AUTHOR_WIDTH, PUBLISHER_WIDTH, NOTE_WIDTH})];
  // The smaller of buffer and field, so neither can overflow whatever width a caller gives.
  const std::size_t room = std::min(sizeof fitted, static_cast<std::size_t>(width));
  const std::size_t n = unicode_.Fit(Trimmed(utf8), fitted, room);
  if (n != UnicodeTable::kNoFit) {
    std::memcpy(field, fitted, n);
    field[n] = '\0';
    return true;
  }
  // kNoFit does not tell whether a character or the length was the trouble, so the text starts
  // over on the slow way, which records the reason.
  return Sjis(column, utf8, sjis_) && Store(column, utf8, sjis_, field, width, label);
}

bool RowReader::StoreCell(std::size_t column, char* field, int width, int label) {
  if (rules_.encoding != FileEncoding::CP932)
    return StoreText(column, Utf8(column), field, width, label);
  // The file's own Shift-JIS: kept, in the forms typed text takes.
  std::string_view bytes = Unguarded((*cells_)[column]);
  bool twins = false;
  if (PlainSjis(bytes, static_cast<std::size_t>(width), twins)) {
    // Without control characters and short enough: copied as it stands.
    std::memcpy(field, bytes.data(), bytes.size());
    // The NUL goes in first; the forms are then changed in place, and only when the bytes suggest
    // that a character with two codes is there.
    field[bytes.size()] = '\0';
    if (twins) PutInNecSelectedForms(field, bytes.size());
    return true;
  }
  // Fetched anew, as PlainSjis may already have trimmed its view; the slow way starts from the
  // cell as read.
  bytes = Unguarded((*cells_)[column]);
  bytes = TrimmedSjis(bytes);
  std::string sjis(bytes);
  if (int control = ControlByte(bytes); control >= 0) {
    if (rules_.strict) {
      Fault(column, "control character " + CodePoint(static_cast<char32_t>(control)));
      return false;
    }
    // Trimmed once more because control characters at the ends have just become blanks.
    sjis = std::string(TrimmedSjis(Blanked(bytes)));
    Change(column, Utf8(column), sjis, FIT_MAPPED);
  }
  // The cell's UTF-8 is wanted only when it is cut.
  const bool fits = sjis.size() <= static_cast<std::size_t>(width);
  if (!Store(column, fits ? std::string_view() : std::string_view(Utf8(column)), sjis, field, width,
             label))
    return false;
  // After a cut the length is that of the stored text. strlen finds it, since NUL bytes were
  // blanked above and cannot stand inside.
  PutInNecSelectedForms(field, fits ? sjis.size() : std::strlen(field));
  return true;
}

// Only set aside here. The free note lines are known once the file's own notes and the loan are
// in, so KeptNotes writes these at the end.
void RowReader::AddExtra(int label, std::string sjis, std::size_t column) {
  extras_.push_back({label, std::move(sjis), column});
}

// Columns for a certain author hold their places, and names from lists fill the gaps in order,
// those of AUTHORS before those of MORE_AUTHORS. With the second place held and a list of A, B and
// C, A becomes the first author, B the third, and C goes to the notes.
void RowReader::Authors(BookRecord& book) {
  struct Name {
    std::size_t column;
    std::string text;
  };
  std::vector<Name> first, more;
  // The column that holds each place. Blank cells leave it open for a name from a list; if two
  // columns name the same place, the later one has it.
  std::array<std::optional<std::size_t>, AUTHOR_COUNT> fixed{};
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    const ColumnField& f = fields_[i];
    if (f.field == Field::AUTHOR) {
      if (!Blank(i)) fixed[static_cast<std::size_t>(f.index)] = i;
    } else if (f.field == Field::AUTHORS || f.field == Field::MORE_AUTHORS) {
      for (std::string& name : SplitNames(Utf8(i)))
        (f.field == Field::AUTHORS ? first : more).push_back({i, std::move(name)});
    }
  }
  std::vector<Name> names = std::move(first);
  for (Name& n : more) names.push_back(std::move(n));
  int at = 0;
  std::string rest;  // the names past the third, CP932
  std::optional<std::size_t> rest_column;
  std::string had;
  for (const Name& n : names) {
    while (at < AUTHOR_COUNT && fixed[static_cast<std::size_t>(at)]) ++at;
    // No place is left. Under loose rules this and the names behind it are joined with ", " and
    // become one change and one note, reported for the column of the first of them.
    if (at == AUTHOR_COUNT) {
      if (rules_.strict) {
        Fault(n.column, "more than " + std::to_string(AUTHOR_COUNT) + " authors");
        return;
      }
      std::string sjis;
      if (!Sjis(n.column, n.text, sjis)) return;
      rest += (rest.empty() ? "" : ", ") + sjis;
      had += (had.empty() ? "" : ", ") + n.text;
      if (!rest_column) rest_column = n.column;
      continue;
    }
    if (!StoreText(n.column, n.text, book.authors[at], AUTHOR_WIDTH, LABEL_AUTHORS)) return;
    ++at;
  }
  if (rest_column) {
    Change(*rest_column, had, "", FIT_AUTHORS);
    AddExtra(LABEL_AUTHORS, rest, *rest_column);
  }
  for (int k = 0; k < AUTHOR_COUNT; ++k)
    if (fixed[static_cast<std::size_t>(k)])
      StoreCell(*fixed[static_cast<std::size_t>(k)], book.authors[k], AUTHOR_WIDTH, LABEL_AUTHORS);
}

// Moves at to the first usable line from where it stands; false when there is none. A line counts
// as used if it is marked in taken_, even when it is empty, or if it holds text, as the loan line
// does without a mark.
bool RowReader::NextFreeLine(BookRecord& book, int& at) const {
  // The stamp's line stays for the stamp.
  const int lines = rules_.stamp && !has_note8_ ? NOTE_LINES - 1 : NOTE_LINES;
  while (at < lines && (taken_[static_cast<std::size_t>(at)] || !Empty(book.notes[at]))) ++at;
  return at < lines;
}

// The text goes into free note lines from the first, continued on the
// next as needed, each piece cut at a character boundary.
void RowReader::NoteText(BookRecord& book, std::size_t column, std::string_view had,
                         const std::string& sjis, bool own) {
  std::string_view rest = sjis;
  int at = 0;
  bool continued = false;
  while (!rest.empty()) {
    if (!NextFreeLine(book, at)) {
      if (rules_.strict) {
        Fault(column, "more lines than the free note lines");
        return;
      }
      // What was stored: the pieces that found a line.
      Change(column, had, std::string_view(sjis).substr(0, sjis.size() - rest.size()), FIT_LOST);
      return;
    }
    // Under strict rules a text that needs a second line is refused before any of it is written.
    const std::size_t size = CutPoint(rest, NOTE_WIDTH);
    if (size < rest.size() && rules_.strict) {
      Fault(column, BytesReason(rest.size(), NOTE_WIDTH));
      return;
    }
    // A line of the file's own notes continued on the next is a change;
    // import's own labelled lines are continued as a matter of course.
    if (size < rest.size() && !continued && own) Change(column, had, rest.substr(0, size), FIT_CUT);
    continued = continued || size < rest.size();
    std::memcpy(book.notes[at], rest.data(), size);
    book.notes[at][size] = '\0';
    // The mark is what moves the next search on; at itself is not raised here.
    taken_[static_cast<std::size_t>(at)] = true;
    rest.remove_prefix(size);
  }
}

void RowReader::OwnNotes(BookRecord& book) {
  if (!Has(Field::NOTES)) return;
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (fields_[i].field != Field::NOTES) continue;
    std::string_view text = Utf8(i);
    // One note line (or more) for each line of the cell.
    std::size_t start = 0;
    // The condition includes the end of the text, where the last line may be empty. For "a", CR
    // LF, "b" start goes 0, 3, 5, and 5 is past the length of 4, which ends the loop. Empty lines
    // take up no note line.
    while (start <= text.size()) {
      std::size_t end = text.find_first_of("\r\n", start);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = Trimmed(text.substr(start, end - start));
      start = end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
      if (line.empty()) continue;
      std::string sjis;
      if (!Sjis(i, line, sjis)) return;
      NoteText(book, i, line, sjis, true);
      if (!faults_->empty()) return;
    }
  }
}

// What import kept, in the order of the labels.
void RowReader::KeptNotes(BookRecord& book) {
  // Stable, so that texts under the same label stay in the order in which they were set aside.
  std::stable_sort(extras_.begin(), extras_.end(),
                   [](const Extra& a, const Extra& b) { return a.label < b.label; });
  for (const Extra& e : extras_) {
    const std::string text = labels_[static_cast<std::size_t>(e.label)] + e.sjis;
    // Passed as not the file's own, so running on to another line is no change. Finding no free
    // line still is one, and a fault under strict rules.
    NoteText(book, e.column, SjisToUtf8(text), text, false);
  }
}

// The loan columns become the loan line, in the first empty note line
// among 1 to 7, as tomel lend writes it; notes that hold the same loan
// already (a file tomel export wrote) keep it.
void RowReader::LoanColumns(BookRecord& book) {
  if (!Has(Field::LENT_TO)) return;
  std::optional<std::size_t> to, on, due;
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (fields_[i].field == Field::LENT_TO) to = i;
    if (fields_[i].field == Field::LENT_ON) on = i;
    if (fields_[i].field == Field::DUE_ON) due = i;
  }
  // Without a borrower there is no loan, and the dates in the other two columns are not even read.
  if (!to || Trimmed(Utf8(*to)).empty()) return;
  // True when the column is absent or empty, with out left unset, so a missing date is no error.
  // False only for a text that ReadDate refuses, which is a fault under loose rules too.
  auto date = [&](std::optional<std::size_t> column, std::optional<Date>& out) {
    if (!column || Trimmed(Utf8(*column)).empty()) return true;
    out = ReadDate(Utf8(*column));
    if (!out) Fault(*column, "'" + std::string(Utf8(*column)) + "' is no date");
    return out.has_value();
  };
  std::optional<Date> lent_on, due_on;
  if (!date(on, lent_on) || !date(due, due_on)) return;
  std::string reason;
  // A loan without its date is dated by the day of the import.
  std::optional<Loan> loan =
      MakeLoan(Trimmed(Utf8(*to)), lent_on ? *lent_on : rules_.today, due_on, reason);
  if (!loan) {
    Fault(*to, reason);
    return;
  }
  Loan standing;
  if (CurrentLoanLine(book, &standing) >= 0) {
    // Compared as the lines that would be written, so two loans are the same when their lines are.
    // The row then keeps the line it has, and any difference is a fault.
    if (LoanLine(standing) != LoanLine(*loan))
      Fault(*to, "the notes hold another loan: " + SjisToUtf8(LoanLine(standing)));
    return;
  }
  const int line = FreeLoanLine(book);
  if (line < 0) {
    Fault(*to, "no empty note line among lines 1 to 7 for the loan");
    return;
  }
  // Not marked in taken_: the text now in the line is enough for NextFreeLine to pass it over.
  PutNoteLine(book, line, LoanLine(*loan));
}

// Finds the year by rank: a set discard mark, then a YEAR column, then FIRST_YEAR, then the
// supplied year. Of YEAR columns reading "unknown" and "1987" the second is used, as a readable
// year replaces an unreadable one but not an earlier readable one.
void RowReader::Year(BookRecord& book) {
  std::optional<std::size_t> discarded, year, first_year;
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (fields_[i].field == Field::DISCARDED) discarded = i;
    // The first year column that reads as one, else the first not empty.
    if (fields_[i].field == Field::YEAR && !Trimmed(Utf8(i)).empty() &&
        (!year || Trimmed(Utf8(*year)).empty() || (!ReadYear(Utf8(*year)) && ReadYear(Utf8(i)))))
      year = i;
    // When the YEAR columns are all empty the first is still remembered, so that a change or fault
    // carries its heading.
    if (fields_[i].field == Field::YEAR && !year) year = i;
    if (fields_[i].field == Field::FIRST_YEAR) first_year = i;
  }
  if (discarded) {
    std::optional<bool> mark = ReadMark(Utf8(*discarded));
    if (!mark) {
      Fault(*discarded, "true or false, not '" + std::string(Utf8(*discarded)) + "'");
      return;
    }
    if (*mark) {
      // The discard mark takes the year's place.
      if (year && !Trimmed(Utf8(*year)).empty()) {
        Fault(*year, "a discarded book keeps no year");
        return;
      }
      book.year = YEAR_DISCARDED;
      return;
    }
  }
  std::optional<std::size_t> from = year;
  // The first year stands in for an empty year, not for one that cannot be read.
  if ((!from || Trimmed(Utf8(*from)).empty()) && first_year) from = first_year;
  const std::string_view text = from ? Utf8(*from) : std::string_view();
  const int supplied = rules_.missing_year.value_or(rules_.today.year);
  const std::string supplied_text = std::to_string(supplied);
  // The 0 is not used as a column: without a column the text is empty, and that case returns
  // below.
  const std::size_t column = from ? *from : 0;
  if (Trimmed(text).empty()) {
    // A missing year given by the rules satisfies strict reading of an empty cell. It does not
    // excuse a text that is no year, which is still a fault further down.
    if (rules_.strict && !rules_.missing_year) {
      faults_->push_back({from ? header_[*from] : std::string("year"),
                          "a year from 1901 to 9999 is needed (--missing-year YEAR gives one)"});
      return;
    }
    book.year = static_cast<int16_t>(supplied);
    changes_.push_back({from ? header_[*from] : std::string("year"), "", supplied_text, FIT_YEAR});
    return;
  }
  std::optional<int> value = ReadYear(text);
  if (value) {
    book.year = static_cast<int16_t>(*value);
    return;
  }
  if (rules_.strict) {
    Fault(column, "'" + std::string(text) + "' is no year from 1901 to 9999");
    return;
  }
  // A year the form refuses: this year's, the one written kept.
  std::string sjis;
  // Converted before the record is touched, since the text as written is to be kept under its
  // label beside the supplied year.
  if (!Sjis(column, text, sjis)) return;
  book.year = static_cast<int16_t>(supplied);
  changes_.push_back({header_[column], std::string(text), supplied_text, FIT_YEAR});
  AddExtra(LABEL_YEAR, sjis, column);
}

// For a text that gives no usable ISBN: a fault under strict rules, else a change and a labelled
// note, with the record's ISBN left empty.
void RowReader::KeepIsbn(std::size_t column, const std::string& text, const std::string& reason) {
  if (rules_.strict) {
    Fault(column, reason);
    return;
  }
  std::string sjis;
  if (!Sjis(column, text, sjis)) return;
  Change(column, text, labels_[LABEL_ISBN] + sjis, FIT_NOTE);
  AddExtra(LABEL_ISBN, sjis, column);
}

// Collects the first number of 10 and the first of 13 digits, checks them against each other and
// stores the ISBN-10 form. A 13-digit number alone is converted. One that begins with 979 has no
// such form, so it sets isbn979 and goes to a note.
void RowReader::Isbn(BookRecord& book, bool& isbn979) {
  if (!Has(Field::ISBN10) && !Has(Field::ISBN13) && !Has(Field::ISBN)) return;
  // The more specific column first: isbn10 and isbn13 over isbn.
  std::string isbn10, isbn13;
  std::size_t column10 = 0, column13 = 0;
  for (Field kind : {Field::ISBN10, Field::ISBN13, Field::ISBN}) {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (fields_[i].field != kind) continue;
      for (const std::string& text : IsbnList(Utf8(i))) {
        IsbnValue value = ReadIsbn(text);
        if (value.digits.empty()) {
          KeepIsbn(i, text, value.reason);
          continue;
        }
        if (value.digits.size() == 13 && value.digits.compare(0, 3, "978") != 0 &&
            value.digits.compare(0, 3, "979") != 0) {
          // An EAN of another kind (an ISSN's 977): no ISBN.
          KeepIsbn(i, text, "only an ISBN-13 beginning with 978 has an ISBN-10 form");
          continue;
        }
        // The first number of each length stands, and later ones of that length are passed over.
        // As the kinds are searched in order, a number from a general ISBN column counts only if
        // the specific columns gave none of its length.
        if (value.digits.size() == 10 && isbn10.empty()) {
          isbn10 = value.digits;
          column10 = i;
        } else if (value.digits.size() == 13 && isbn13.empty()) {
          isbn13 = value.digits;
          column13 = i;
        }
      }
    }
  }
  if (!faults_->empty()) return;
  std::string from13, reason;
  bool is979 = false;
  if (!isbn13.empty()) {
    // An empty result can mean a 979 number or a faulty one. The two are told apart by the 978 in
    // the reason, so rewording that message in Isbn10FromIsbn13 would turn 979 books into faults.
    from13 = Isbn10FromIsbn13(isbn13, reason);
    is979 = from13.empty() && isbn13.compare(0, 3, "979") == 0 &&
            reason.find("978") != std::string::npos;
    if (from13.empty() && !is979) {
      Fault(column13, reason);
      return;
    }
  }
  if (!isbn10.empty()) {
    if (CheckIsbn((isbn10 + '\0').c_str()) != 1) {
      Fault(column10, "wrong check digit");
      return;
    }
    // Both numbers must name the same book: 0306406152 goes with 9780306406157. A 979 number can
    // match no ISBN-10, so the two together are refused.
    if (!isbn13.empty() && (is979 || Isbn13FromIsbn10(isbn10) != isbn13)) {
      Fault(column13, "not the ISBN-13 of isbn10 " + isbn10);
      return;
    }
    std::memcpy(book.isbn, isbn10.data(), ISBN_WIDTH);
    return;
  }
  if (is979) {
    // No ISBN-10 has this number: it is kept in a note line instead.
    isbn979 = true;
    AddExtra(LABEL_ISBN, "979-" + isbn13.substr(3), column13);
    return;
  }
  if (!from13.empty()) std::memcpy(book.isbn, from13.data(), ISBN_WIDTH);
}

// Looks a word up in the dictionary and, where the rules allow, adds it. True with number set, or
// false with number untouched; under loose rules false is no fault, as the word has then been kept
// for the notes.
bool RowReader::KeywordNumber(std::size_t column, const std::string& sjis, const std::string& word,
                              unsigned char& number) {
  auto keep = [&](const std::string& reason) {
    if (rules_.strict) {
      Fault(column, reason);
      return false;
    }
    Change(column, word, labels_[LABEL_KEYWORDS] + sjis, FIT_KEYWORD);
    AddExtra(LABEL_KEYWORDS, sjis, column);
    return false;
  };
  // This test also bounds the copy into the slot below.
  if (sjis.size() > static_cast<std::size_t>(KEYWORD_TEXT_WIDTH))
    return keep("'" + word + "' is no keyword (at most 20 bytes in Shift-JIS)");
  auto it = slot_of_.find(sjis);
  if (it != slot_of_.end()) {
    number = static_cast<unsigned char>(it->second);
    return true;
  }
  if (!rules_.add_keywords) {
    if (!rules_.strict) ++unknown_words_;
    return keep("'" + word + "' is not in the dictionary (--add-keywords puts it there)");
  }
  // A slot with empty text is free, and the lowest one is taken.
  for (int slot = 0; slot < KEYWORD_SLOTS - 1; ++slot) {
    if (!keywords_.Text(slot).empty()) continue;
    auto& text = keywords_.slots[static_cast<std::size_t>(slot)];
    // Cleared first so that no old bytes remain behind a shorter word.
    text.fill('\0');
    std::memcpy(text.data(), sjis.data(), sjis.size());
    keywords_.unchanged = 0;
    slot_of_.emplace(sjis, slot);
    // Remembered so that ForgetRowWords can empty the slot again if the row is rejected.
    row_words_.push_back(slot);
    dictionary_changed_ = true;
    number = static_cast<unsigned char>(slot);
    return true;
  }
  return keep("the dictionary is full: no slot for '" + word + "'");
}

// Puts a word from a list or status column into the next open place. at belongs to the caller and
// moves on from word to word, so the places are searched once for the whole row.
void RowReader::PutKeyword(BookRecord& book, std::size_t column, const std::string& word,
                           std::array<bool, KEYWORD_COUNT>& taken, int& at) {
  std::string sjis;
  if (!Sjis(column, word, sjis)) return;
  unsigned char number = NO_KEYWORD;
  if (!KeywordNumber(column, sjis, word, number)) return;
  // A word the book already has is dropped without a change, whether it came from a list or a
  // column of its own.
  for (int k = 0; k < KEYWORD_COUNT; ++k)
    if (book.keywords[k] == number) return;
  while (at < KEYWORD_COUNT && taken[static_cast<std::size_t>(at)]) ++at;
  if (at == KEYWORD_COUNT) {
    if (rules_.strict) {
      Fault(column, "more than " + std::to_string(KEYWORD_COUNT) + " keywords");
      return;
    }
    Change(column, word, labels_[LABEL_KEYWORDS] + sjis, FIT_KEYWORD);
    AddExtra(LABEL_KEYWORDS, sjis, column);
    return;
  }
  book.keywords[at] = number;
  taken[static_cast<std::size_t>(at)] = true;
}

// Works in two passes, because columns for a certain place must hold theirs before lists fill the
// others. With place 1 held by a column, the first word of a list goes to place 0 and the next to
// place 2.
void RowReader::Keywords(BookRecord& book) {
  if (!Has(Field::KEYWORD) && !Has(Field::STATUS) && !Has(Field::KEYWORDS)) return;
  std::array<bool, KEYWORD_COUNT> taken{};
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (fields_[i].field != Field::KEYWORD) continue;
    std::string_view word = Trimmed(Utf8(i));
    if (word.empty()) continue;
    const int k = fields_[i].index;
    // Held as soon as the cell has a word, even if that word gets no number; the place then stays
    // NO_KEYWORD and no list word moves into it.
    taken[static_cast<std::size_t>(k)] = true;
    std::string sjis;
    if (!Sjis(i, word, sjis)) continue;
    KeywordNumber(i, sjis, std::string(word), book.keywords[k]);
  }
  int at = 0;
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (fields_[i].field == Field::STATUS) {
      std::string word(Trimmed(Utf8(i)));
      if (!word.empty()) PutKeyword(book, i, word, taken, at);
    } else if (fields_[i].field == Field::KEYWORDS) {
      for (const std::string& word : SplitList(Utf8(i), true)) PutKeyword(book, i, word, taken, at);
    }
    if (!faults_->empty()) return;
  }
}

void RowReader::Labelled() {
  if (!Has(Field::LABELLED)) return;
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    const ColumnField& f = fields_[i];
    if (f.field != Field::LABELLED) continue;
    std::string_view text = Trimmed(Utf8(i));
    // A rating of 0 is no rating (reading sites write it for a book not rated).
    if (text.empty() || (f.index == LABEL_RATING && text == "0")) continue;
    std::string sjis;
    // A text can come out empty, as one of nothing but combining marks does; a label with nothing
    // behind it would waste a note line.
    if (!Sjis(i, text, sjis) || sjis.empty()) continue;
    AddExtra(f.index, sjis, i);
  }
}

// Takes back the words a rejected row put into the dictionary, so they do not stay there without a
// book that uses them.
void RowReader::ForgetRowWords() {
  for (int slot : row_words_) {
    auto& text = keywords_.slots[static_cast<std::size_t>(slot)];
    // The entry must go before the text is cleared, since the text is the key it is found by.
    slot_of_.erase(std::string(keywords_.Text(slot)));
    text.fill('\0');
  }
  row_words_.clear();
}

// Reads one row into book. cells and cut are indexed by column like fields_, so they need at least
// as many entries. On false the faults of this row have been added to faults, and book may be
// filled in part. changes_, extras_ and the caches belong to the row and are cleared here, so the
// order is: reset, fields, key, notes, stamp.
bool RowReader::Read(const std::vector<std::string_view>& cells, const std::vector<bool>& cut,
                     BookRecord& book, std::vector<RowFault>& faults, bool& isbn979) {
  std::memset(&book, 0, sizeof book);
  // Zero would mean the dictionary's first slot, so unused places need their own value.
  std::memset(book.keywords, NO_KEYWORD, sizeof book.keywords);
  cells_ = &cells;
  faults_ = &faults;
  isbn979 = false;
  row_words_.clear();
  changes_.clear();
  extras_.clear();
  taken_.fill(false);
  unknown_words_ = 0;
  // Only the marks are cleared. The strings stay allocated, and Utf8 empties or replaces one
  // before using it again.
  std::fill(utf8_done_.begin(), utf8_done_.end(), false);
  // The list may come in with faults already in it, so this row is judged by whether it grew.
  const std::size_t before = faults.size();
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    const Field f = fields_[i].field;
    if (f == Field::NONE || f == Field::UNREAD || !cut[i]) continue;
    // A long review or note is cut (in the note lines it could not fit
    // whole anyway); any other field so long is no book's.
    if ((f == Field::LABELLED || f == Field::NOTES) && !rules_.strict) {
      changes_.push_back({header_[i], "", "", FIT_CUT});
      continue;
    }
    Fault(i, "longer than any field can hold");
  }
  // Nothing has been put into the dictionary yet, so there is nothing to take back.
  if (faults.size() != before) return false;

  std::optional<std::size_t> registered;
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    const ColumnField& f = fields_[i];
    if (f.field == Field::TITLE) {
      if (Blank(i))
        Fault(i, "a book needs a title");
      else
        StoreCell(i, book.title, TITLE_WIDTH, LABEL_TITLE);
    } else if (f.field == Field::PUBLISHER) {
      StoreCell(i, book.publisher, PUBLISHER_WIDTH, LABEL_PUBLISHER);
    } else if (f.field == Field::REGISTERED) {
      registered = i;
    }
  }
  Authors(book);
  // Without an ISBN column the key stands once the authors do (the sooner
  // the repeat table's place is fetched, the better).
  const bool isbn_columns = Has(Field::ISBN10) || Has(Field::ISBN13) || Has(Field::ISBN);
  if (keyed_ && !isbn_columns && faults.size() == before) keyed_(book);
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (fields_[i].field != Field::NOTE) continue;
    const int line = fields_[i].index;
    // Marked even if the cell is blank, so that a note column left empty stays empty and no other
    // text moves into its line. The label of -1 means that the part cut off a long note is not
    // kept elsewhere.
    taken_[static_cast<std::size_t>(line)] = true;
    StoreCell(i, book.notes[line], NOTE_WIDTH, -1);
  }
  Year(book);
  Isbn(book, isbn979);
  // With ISBN columns the key has to wait for Isbn. In both cases it is handed over only while the
  // row has no fault.
  if (keyed_ && isbn_columns && faults.size() == before) keyed_(book);
  Keywords(book);
  Labelled();
  std::optional<Date> date;
  // A date that cannot be read is no fault: date stays unset, and the stamp then falls back to the
  // day of the import.
  if (registered) date = ReadDate(Utf8(*registered));
  if (registered && !rules_.stamp && !has_note8_) {
    // Without the stamp the date added is kept as a labelled line (a
    // note8 column, as export writes, holds it already).
    std::string sjis;
    // Kept as it was written, whether or not it reads as a date.
    std::string_view text = Trimmed(Utf8(*registered));
    if (!text.empty() && Sjis(*registered, text, sjis)) AddExtra(LABEL_ADDED, sjis, *registered);
  }
  // The file's own notes, then the loan, then what import kept.
  if (faults.size() == before) OwnNotes(book);
  if (faults.size() == before) LoanColumns(book);
  if (faults.size() == before) KeptNotes(book);
  if (rules_.stamp && !has_note8_) {
    if (date)
      StampLastNoteLine(book, RegistrationStamp(*date));
    else
      StampLastNoteLine(book, today_stamp_);
  }
  if (faults.size() != before) {
    // The dictionary is shared by the rows, unlike the record, so it has to be put back before the
    // next one is read.
    ForgetRowWords();
    return false;
  }
  return true;
}

}  // namespace tomel
