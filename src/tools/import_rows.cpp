#include "tools/import_rows.h"

#include <cstdio>
#include <cstring>

#include "console/code_forms.h"
#include "console/codec.h"
#include "console/sjis_table.h"
#include "console/unicode_table.h"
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
  return "no Shift-JIS form";
}

// A control character among the bytes (C0 and DEL: in CP932 no second
// byte lies so low).
int ControlByte(std::string_view bytes) {
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) return b;
  }
  return -1;
}

std::string BytesReason(std::size_t size, int width) {
  return std::to_string(size) + " bytes in Shift-JIS, at most " + std::to_string(width);
}

bool Empty(const char* field) { return field[0] == '\0'; }

}  // namespace

RowReader::RowReader(const std::vector<std::string>& header, const std::vector<ColumnField>& fields,
                     const RowRules& rules, KeywordTable& keywords)
    : header_(header), fields_(fields), rules_(rules), keywords_(keywords) {
  for (int slot = 0; slot < KEYWORD_SLOTS - 1; ++slot) {
    std::string_view text = keywords_.Text(slot);
    if (!text.empty()) slot_of_.emplace(std::string(text), slot);
  }
  for (const ColumnField& f : fields_)
    if (f.field == Field::NOTE && f.index == NOTE_LINES - 1) has_note8_ = true;
  if (rules_.stamp) today_stamp_ = RegistrationStamp(rules_.today);
  utf8_.resize(fields_.size());
  utf8_done_.resize(fields_.size());
}

void RowReader::Fault(std::size_t column, std::string reason) {
  faults_->push_back({header_[column], std::move(reason)});
}

const std::string& RowReader::Utf8(std::size_t column) {
  if (!utf8_done_[column]) {
    std::string_view bytes = Unguarded((*cells_)[column]);
    std::string& out = utf8_[column];
    out.clear();
    if (rules_.encoding == FileEncoding::UTF8) {
      out.assign(bytes);
    } else {
      std::size_t bad = 0;
      SjisTable::Get().ToUtf8(bytes, out, bad);
    }
    utf8_done_[column] = true;
  }
  return utf8_[column];
}

bool RowReader::Text(std::size_t column, std::string_view utf8, char* field, int width) {
  if (int control = ControlByte(utf8); control >= 0) {
    Fault(column, "control character " + CodePoint(static_cast<char32_t>(control)));
    return false;
  }
  sjis_.clear();
  if (!UnicodeTable::Get().ToSjis(utf8, sjis_)) {
    Fault(column, FirstWithoutForm(utf8));
    return false;
  }
  if (sjis_.size() > static_cast<std::size_t>(width)) {
    Fault(column, BytesReason(sjis_.size(), width));
    return false;
  }
  std::memcpy(field, sjis_.data(), sjis_.size());
  field[sjis_.size()] = '\0';
  return true;
}

bool RowReader::TextFromCell(std::size_t column, char* field, int width) {
  if (rules_.encoding == FileEncoding::UTF8) return Text(column, Utf8(column), field, width);
  // The file's own Shift-JIS: kept, in the forms typed text takes.
  std::string_view bytes = Unguarded((*cells_)[column]);
  if (int control = ControlByte(bytes); control >= 0) {
    Fault(column, "control character " + CodePoint(static_cast<char32_t>(control)));
    return false;
  }
  if (bytes.size() > static_cast<std::size_t>(width)) {
    Fault(column, BytesReason(bytes.size(), width));
    return false;
  }
  std::memcpy(field, bytes.data(), bytes.size());
  field[bytes.size()] = '\0';
  PutInNecSelectedForms(field, bytes.size());
  return true;
}

void RowReader::Authors(BookRecord& book) {
  struct Name {
    std::size_t column;
    std::string text;
  };
  std::vector<Name> first, more;
  std::array<std::optional<std::size_t>, AUTHOR_COUNT> fixed{};
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    const ColumnField& f = fields_[i];
    if (f.field == Field::AUTHOR) {
      if (!Utf8(i).empty()) fixed[static_cast<std::size_t>(f.index)] = i;
    } else if (f.field == Field::AUTHORS || f.field == Field::MORE_AUTHORS) {
      for (std::string& name : SplitList(Utf8(i), false))
        (f.field == Field::AUTHORS ? first : more).push_back({i, std::move(name)});
    }
  }
  std::vector<Name> names = std::move(first);
  for (Name& n : more) names.push_back(std::move(n));
  int at = 0;
  for (const Name& n : names) {
    while (at < AUTHOR_COUNT && fixed[static_cast<std::size_t>(at)]) ++at;
    if (at == AUTHOR_COUNT) {
      Fault(n.column, "more than " + std::to_string(AUTHOR_COUNT) + " authors");
      return;
    }
    Text(n.column, n.text, book.authors[at], AUTHOR_WIDTH);
    ++at;
  }
  for (int k = 0; k < AUTHOR_COUNT; ++k)
    if (fixed[static_cast<std::size_t>(k)])
      TextFromCell(*fixed[static_cast<std::size_t>(k)], book.authors[k], AUTHOR_WIDTH);
}

void RowReader::Notes(BookRecord& book, int& free_from) {
  std::array<bool, NOTE_LINES> taken{};
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (fields_[i].field != Field::NOTE) continue;
    const int line = fields_[i].index;
    taken[static_cast<std::size_t>(line)] = true;
    TextFromCell(i, book.notes[line], NOTE_WIDTH);
  }
  // The stamp's line stays for the stamp.
  const int lines = rules_.stamp && !has_note8_ ? NOTE_LINES - 1 : NOTE_LINES;
  int at = 0;
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (fields_[i].field != Field::NOTES) continue;
    std::string_view text = Utf8(i);
    // One note line for each line of the cell.
    std::size_t start = 0;
    while (start <= text.size()) {
      std::size_t end = text.find_first_of("\r\n", start);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(start, end - start);
      start = end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
      if (line.empty() && start > text.size()) break;
      while (at < lines && (taken[static_cast<std::size_t>(at)] || !Empty(book.notes[at]))) ++at;
      if (at == lines) {
        Fault(i, "more lines than the free note lines");
        return;
      }
      Text(i, line, book.notes[at], NOTE_WIDTH);
      taken[static_cast<std::size_t>(at)] = true;
    }
  }
  free_from = 0;
}

// The loan columns become the loan line, in the first empty note line
// among 1 to 7, as tomel lend writes it; notes that hold the same loan
// already (a file tomel export wrote) keep it.
void RowReader::LoanColumns(BookRecord& book) {
  std::optional<std::size_t> to, on, due;
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (fields_[i].field == Field::LENT_TO) to = i;
    if (fields_[i].field == Field::LENT_ON) on = i;
    if (fields_[i].field == Field::DUE_ON) due = i;
  }
  if (!to || Trimmed(Utf8(*to)).empty()) return;
  auto date = [&](std::optional<std::size_t> column, std::optional<Date>& out) {
    if (!column || Trimmed(Utf8(*column)).empty()) return true;
    out = ReadDate(Utf8(*column));
    if (!out) Fault(*column, "'" + Utf8(*column) + "' is no date");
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
    if (LoanLine(standing) != LoanLine(*loan))
      Fault(*to, "the notes hold another loan: " + SjisToUtf8(LoanLine(standing)));
    return;
  }
  const int line = FreeLoanLine(book);
  if (line < 0) {
    Fault(*to, "no empty note line among lines 1 to 7 for the loan");
    return;
  }
  PutNoteLine(book, line, LoanLine(*loan));
}

void RowReader::Year(BookRecord& book) {
  std::optional<std::size_t> discarded, year, first_year;
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (fields_[i].field == Field::DISCARDED) discarded = i;
    if (fields_[i].field == Field::YEAR) year = i;
    if (fields_[i].field == Field::FIRST_YEAR) first_year = i;
  }
  if (discarded) {
    std::optional<bool> mark = ReadMark(Utf8(*discarded));
    if (!mark) {
      Fault(*discarded, "true or false, not '" + Utf8(*discarded) + "'");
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
  if ((!from || Trimmed(Utf8(*from)).empty()) && first_year) from = first_year;
  const std::string empty;
  const std::string& text = from ? Utf8(*from) : empty;
  if (Trimmed(text).empty()) {
    if (rules_.missing_year) {
      book.year = static_cast<int16_t>(*rules_.missing_year);
      return;
    }
    faults_->push_back({from ? header_[*from] : std::string("year"),
                        "a year from 1901 to 9999 is needed (--missing-year YEAR gives one)"});
    return;
  }
  std::optional<int> value = ReadYear(text);
  if (!value) {
    Fault(*from, "'" + text + "' is no year from 1901 to 9999");
    return;
  }
  book.year = static_cast<int16_t>(*value);
}

void RowReader::Isbn(BookRecord& book, bool& isbn979, std::string& note979) {
  // The more specific column first: isbn10 and isbn13 over isbn.
  std::string isbn10, isbn13;
  std::size_t column10 = 0, column13 = 0;
  for (Field kind : {Field::ISBN10, Field::ISBN13, Field::ISBN}) {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (fields_[i].field != kind) continue;
      const std::string& text = Utf8(i);
      if (Trimmed(text).empty()) continue;
      IsbnValue value = ReadIsbn(text);
      if (value.digits.empty()) {
        Fault(i, value.reason);
        return;
      }
      if (value.digits.size() == 10 && isbn10.empty()) {
        isbn10 = value.digits;
        column10 = i;
      } else if (value.digits.size() == 13 && isbn13.empty()) {
        isbn13 = value.digits;
        column13 = i;
      }
    }
  }
  std::string from13, reason;
  bool is979 = false;
  if (!isbn13.empty()) {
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
    note979 = "ISBN 979-" + isbn13.substr(3);
    return;
  }
  if (!from13.empty()) std::memcpy(book.isbn, from13.data(), ISBN_WIDTH);
}

bool RowReader::KeywordNumber(std::size_t column, const std::string& word, unsigned char& number) {
  std::string sjis;
  if (ControlByte(word) >= 0 || !UnicodeTable::Get().ToSjis(word, sjis) ||
      sjis.size() > static_cast<std::size_t>(KEYWORD_TEXT_WIDTH)) {
    Fault(column, "'" + word + "' is no keyword (at most 20 bytes in Shift-JIS)");
    return false;
  }
  auto it = slot_of_.find(sjis);
  if (it != slot_of_.end()) {
    number = static_cast<unsigned char>(it->second);
    return true;
  }
  if (!rules_.add_keywords) {
    Fault(column, "'" + word + "' is not in the dictionary (--add-keywords puts it there)");
    return false;
  }
  for (int slot = 0; slot < KEYWORD_SLOTS - 1; ++slot) {
    if (!keywords_.Text(slot).empty()) continue;
    auto& text = keywords_.slots[static_cast<std::size_t>(slot)];
    text.fill('\0');
    std::memcpy(text.data(), sjis.data(), sjis.size());
    keywords_.unchanged = 0;
    slot_of_.emplace(sjis, slot);
    row_words_.push_back(slot);
    dictionary_changed_ = true;
    number = static_cast<unsigned char>(slot);
    return true;
  }
  Fault(column, "the dictionary is full: no slot for '" + word + "'");
  return false;
}

void RowReader::Keywords(BookRecord& book) {
  std::array<bool, KEYWORD_COUNT> taken{};
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (fields_[i].field != Field::KEYWORD) continue;
    std::string_view word = Trimmed(Utf8(i));
    if (word.empty()) continue;
    const int k = fields_[i].index;
    taken[static_cast<std::size_t>(k)] = true;
    KeywordNumber(i, std::string(word), book.keywords[k]);
  }
  int at = 0;
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (fields_[i].field != Field::KEYWORDS) continue;
    for (const std::string& word : SplitList(Utf8(i), true)) {
      unsigned char number = NO_KEYWORD;
      if (!KeywordNumber(i, word, number)) return;
      bool twice = false;
      for (int k = 0; k < KEYWORD_COUNT; ++k) twice = twice || book.keywords[k] == number;
      if (twice) continue;
      while (at < KEYWORD_COUNT && taken[static_cast<std::size_t>(at)]) ++at;
      if (at == KEYWORD_COUNT) {
        Fault(i, "more than " + std::to_string(KEYWORD_COUNT) + " keywords");
        return;
      }
      book.keywords[at] = number;
      taken[static_cast<std::size_t>(at)] = true;
    }
  }
}

void RowReader::ForgetRowWords() {
  for (int slot : row_words_) {
    auto& text = keywords_.slots[static_cast<std::size_t>(slot)];
    slot_of_.erase(std::string(keywords_.Text(slot)));
    text.fill('\0');
  }
  row_words_.clear();
}

bool RowReader::Read(const std::vector<std::string_view>& cells, const std::vector<bool>& cut,
                     BookRecord& book, std::vector<RowFault>& faults, bool& isbn979) {
  std::memset(&book, 0, sizeof book);
  std::memset(book.keywords, NO_KEYWORD, sizeof book.keywords);
  cells_ = &cells;
  faults_ = &faults;
  isbn979 = false;
  row_words_.clear();
  std::fill(utf8_done_.begin(), utf8_done_.end(), false);
  const std::size_t before = faults.size();
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (fields_[i].field == Field::NONE || fields_[i].field == Field::UNREAD || !cut[i]) continue;
    Fault(i, "longer than any field can hold");
  }
  if (faults.size() != before) return false;

  std::optional<std::size_t> registered;
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    const ColumnField& f = fields_[i];
    if (f.field == Field::TITLE) {
      if (Trimmed(Utf8(i)).empty())
        Fault(i, "a book needs a title");
      else
        TextFromCell(i, book.title, TITLE_WIDTH);
    } else if (f.field == Field::PUBLISHER) {
      TextFromCell(i, book.publisher, PUBLISHER_WIDTH);
    } else if (f.field == Field::REGISTERED) {
      registered = i;
    }
  }
  Authors(book);
  int free_from = 0;
  Notes(book, free_from);
  LoanColumns(book);
  Year(book);
  std::string note979;
  Isbn(book, isbn979, note979);
  Keywords(book);
  if (rules_.stamp && !has_note8_) {
    std::optional<Date> date;
    if (registered) date = ReadDate(Utf8(*registered));
    if (date)
      StampLastNoteLine(book, RegistrationStamp(*date));
    else
      StampLastNoteLine(book, today_stamp_);
  }
  if (isbn979) {
    int line = 0;
    while (line < NOTE_LINES && !Empty(book.notes[line])) ++line;
    if (line == NOTE_LINES) {
      faults.push_back({"isbn13", "no empty note line for " + note979});
    } else {
      std::memcpy(book.notes[line], note979.data(), note979.size());
      book.notes[line][note979.size()] = '\0';
    }
  }
  if (faults.size() != before) {
    ForgetRowWords();
    return false;
  }
  return true;
}

}  // namespace tomel
