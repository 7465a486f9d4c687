#include "tools/catalogue_rows.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>

#include "console/codec.h"
#include "console/sjis_table.h"
#include "store/isbn_dates.h"
#include "tools/loan_note.h"

namespace tomel {
namespace {

std::array<std::string, COLUMN_COUNT> BuildColumnNames() {
  std::array<std::string, COLUMN_COUNT> names;
  names[COL_NUMBER] = "number";
  names[COL_TITLE] = "title";
  for (int i = 0; i < AUTHOR_COUNT; ++i) names[COL_AUTHOR1 + i] = "author" + std::to_string(i + 1);
  names[COL_PUBLISHER] = "publisher";
  names[COL_YEAR] = "year";
  names[COL_DISCARDED] = "discarded";
  names[COL_ISBN10] = "isbn10";
  names[COL_ISBN13] = "isbn13";
  for (int i = 0; i < KEYWORD_COUNT; ++i)
    names[COL_KEYWORD1 + i] = "keyword" + std::to_string(i + 1);
  for (int i = 0; i < NOTE_LINES; ++i) names[COL_NOTE1 + i] = "note" + std::to_string(i + 1);
  names[COL_REGISTERED_ON] = "registered_on";
  names[COL_DISCARDED_ON] = "discarded_on";
  names[COL_LENT_TO] = "lent_to";
  names[COL_LENT_ON] = "lent_on";
  names[COL_DUE_ON] = "due_on";
  return names;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void PutText(std::string& out, std::string_view sjis, TextEncoding encoding,
             std::size_t& bad_bytes) {
  out.clear();
  if (encoding == TextEncoding::UTF8)
    SjisTable::Get().ToUtf8(sjis, out, bad_bytes);
  else
    SjisTable::Get().Clean(sjis, out, bad_bytes);
}

// The digits of value (0 or more) right-aligned in width places: in blanks
// as %Nd pads (an empty text if it does not fit in eight), or in zeros as
// %0Nd pads.
std::string_view Padded(char (&text)[8], int value, int width, char pad) {
  int at = 8;
  do {
    text[--at] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0 && at > 0);
  if (value > 0) return {};
  while (8 - at < width && at > 0) text[--at] = pad;
  return std::string_view(text + at, static_cast<std::size_t>(8 - at));
}

std::string IsoDate(const Date& date) {
  char year[8], month[8], day[8];
  std::string text(Padded(year, date.year % 10000, 4, '0'));
  text += '-';
  text += Padded(month, date.month % 100, 2, '0');
  text += '-';
  text += Padded(day, date.day % 100, 2, '0');
  return text;
}

// Whether date names a day of the calendar: 2026-02-31 does not.
bool IsRealDate(const Date& date) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (date.month < 1 || date.month > 12 || date.day < 1) return false;
  const bool leap = (date.year % 4 == 0 && date.year % 100 != 0) || date.year % 400 == 0;
  return date.day <= kDays[date.month - 1] + (date.month == 2 && leap ? 1 : 0);
}

// The number of a stamp in the width the program writes it (%4d for the
// year, %2d for month and day): blanks, then digits, no leading zero.
bool StampNumber(const char* field, std::size_t width, int& value) {
  std::size_t pos = 0;
  while (pos < width && field[pos] == ' ') ++pos;
  if (pos == width || (field[pos] == '0' && pos + 1 < width)) return false;
  value = 0;
  for (; pos < width; ++pos) {
    if (!IsDigit(field[pos])) return false;
    value = value * 10 + (field[pos] - '0');
  }
  return true;
}

// A stamp as the program writes it, its head then "YYYY年 MM月 DD日", as
// the bytes to match in words of eight: its fixed bytes and a mask of them,
// the numbers' places left out (StampNumber reads those).
class StampShape {
 public:
  explicit StampShape(std::string_view head) {
    std::string fixed(head);
    auto number = [&](std::size_t& at, std::size_t width) {
      at = fixed.size();
      fixed.append(width, '\0');
    };
    number(year_, 4);
    fixed += "年 "_sj;
    number(month_, 2);
    fixed += "月 "_sj;
    number(day_, 2);
    fixed += "日"_sj;
    size_ = fixed.size();
    lead_ = fixed[0];
    // The words hold the bytes in the order memory has them, as Word loads
    // a line's.
    char bytes[kWords * 8] = {}, mask[kWords * 8] = {};
    for (std::size_t i = 0; i < size_; ++i) {
      const bool number_place = (i >= year_ && i < year_ + 4) || (i >= month_ && i < month_ + 2) ||
                                (i >= day_ && i < day_ + 2);
      if (number_place) continue;
      bytes[i] = fixed[i];
      mask[i] = '\xFF';
    }
    for (std::size_t w = 0; w < kWords; ++w) {
      bytes_[w] = Word(bytes + 8 * w);
      mask_[w] = Word(mask + 8 * w);
    }
  }

  // The date of a stamp at the start of line, or none.
  std::optional<Date> Read(std::string_view line) const {
    // Most lines are told apart by their first byte, before any copy.
    if (line.size() < size_ || line[0] != lead_) return std::nullopt;
    // A short line is matched from a copy with room for the last word.
    char padded[kWords * 8] = {};
    const char* at = line.data();
    if (line.size() < sizeof padded) {
      std::memcpy(padded, line.data(), line.size());
      at = padded;
    }
    uint64_t differ = 0;
    for (std::size_t w = 0; w < kWords; ++w) differ |= (Word(at + 8 * w) ^ bytes_[w]) & mask_[w];
    Date date{};
    if (differ != 0 || !StampNumber(at + year_, 4, date.year) ||
        !StampNumber(at + month_, 2, date.month) || !StampNumber(at + day_, 2, date.day) ||
        !IsRealDate(date))
      return std::nullopt;
    return date;
  }

 private:
  static constexpr std::size_t kWords = 4;  // the longest stamp, 27 bytes, in full

  // Eight bytes in one load.
  static uint64_t Word(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
  }

  std::array<uint64_t, kWords> bytes_{}, mask_{};
  char lead_ = 0;  // the head's first byte
  std::size_t size_ = 0, year_ = 0, month_ = 0, day_ = 0;
};

}  // namespace

// A JSON string of UTF-8 text. With ascii, every character beyond ASCII is
// written as a \u escape (a surrogate pair beyond U+FFFF), so that the line
// is the same in any ASCII-based encoding.
void AppendJsonText(std::string& out, std::string_view text, bool ascii) {
  out.push_back('"');
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else if (c < 0x80 || !ascii) {
      out.push_back(static_cast<char>(c));
    } else {
      // The text is the converter's own UTF-8: a lead byte and its
      // continuation bytes.
      const int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      char32_t code = c & (0x7F >> length);
      for (int k = 1; k < length && i + 1 < text.size(); ++k)
        code = (code << 6) | (static_cast<unsigned char>(text[++i]) & 0x3F);
      char escape[16];
      if (code > 0xFFFF) {
        code -= 0x10000;
        std::snprintf(escape, sizeof escape, "\\u%04x\\u%04x", 0xD800 + (code >> 10),
                      0xDC00 + (code & 0x3FF));
      } else {
        std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(code));
      }
      out += escape;
    }
  }
  out.push_back('"');
}

// Appends value as one CSV field, quoted when it holds a comma, a quote or a
// line end.
void AppendCsvField(std::string& out, std::string_view value) {
  bool quote = false;
  for (char c : value) quote |= (c == ',') | (c == '"') | (c == '\r') | (c == '\n');
  if (!quote) {
    out += value;
    return;
  }
  out.push_back('"');
  for (char c : value) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

const std::array<std::string, COLUMN_COUNT>& ColumnNames() {
  static const std::array<std::string, COLUMN_COUNT> names = BuildColumnNames();
  return names;
}

int ColumnOf(std::string_view name) {
  const auto& names = ColumnNames();
  for (int i = 0; i < COLUMN_COUNT; ++i)
    if (names[i] == name) return i;
  return -1;
}

void Isbn13Digits(std::string_view isbn10, char (&isbn13)[ISBN13_WIDTH]) {
  std::memcpy(isbn13, "978", 3);
  std::memcpy(isbn13 + 3, isbn10.data(), 9);
  int sum = 9 + 7 * 3 + 8;  // 978
  for (int i = 3; i < 12; ++i) sum += (isbn13[i] - '0') * (i % 2 == 0 ? 1 : 3);
  isbn13[12] = static_cast<char>('0' + (10 - sum % 10) % 10);
}

std::string Isbn13FromIsbn10(std::string_view isbn10) {
  char isbn13[ISBN13_WIDTH];
  Isbn13Digits(isbn10, isbn13);
  return std::string(isbn13, ISBN13_WIDTH);
}

std::string Isbn10FromIsbn13(std::string_view isbn13, std::string& reason) {
  reason.clear();
  if (isbn13.size() != ISBN13_WIDTH ||
      !std::all_of(isbn13.begin(), isbn13.end(), [](char c) { return IsDigit(c); })) {
    reason = "an ISBN-13 has 13 digits";
    return {};
  }
  const std::string digits(isbn13);
  switch (CheckIsbn13(digits.c_str())) {
    case 1:
      break;
    case ISBN13_979:
      reason = "only an ISBN-13 beginning with 978 has an ISBN-10 form";
      return {};
    default:
      // A right sum under another prefix is no ISBN either.
      reason = digits.compare(0, 3, "978") == 0 || digits.compare(0, 3, "979") == 0
                   ? "wrong check digit"
                   : "only an ISBN-13 beginning with 978 has an ISBN-10 form";
      return {};
  }
  std::string isbn10(ISBN_WIDTH, '\0');
  Isbn10OfIsbn13(digits.c_str(), isbn10.data());
  return isbn10;
}

std::optional<Date> RegistrationDate(std::string_view line) {
  static const StampShape shape("登録日 "_sj);
  return shape.Read(line);
}

std::optional<Date> DiscardDate(std::string_view line) {
  static const StampShape shape("廃棄処理日 "_sj);
  return shape.Read(line);
}

// The text of a fixed field into out, or nothing when it is not wanted.
template <std::size_t N>
void PutField(std::string& out, const char (&field)[N], bool wanted, TextEncoding encoding,
              std::size_t& bad_bytes) {
  if (wanted)
    PutText(out, BoundedText(field), encoding, bad_bytes);
  else
    out.clear();
}

void MakeBookRow(const BookRecord& book, int32_t n, const KeywordTable& keywords,
                 TextEncoding encoding, BookRow& row, std::size_t& bad_bytes, RowParts parts) {
  row.null.fill(false);
  auto& v = row.values;
  v[COL_NUMBER] = std::to_string(static_cast<int64_t>(n) + 1);
  PutField(v[COL_TITLE], book.title, parts.texts, encoding, bad_bytes);
  for (int i = 0; i < AUTHOR_COUNT; ++i)
    PutField(v[COL_AUTHOR1 + i], book.authors[i], parts.texts, encoding, bad_bytes);
  PutField(v[COL_PUBLISHER], book.publisher, parts.texts, encoding, bad_bytes);
  const bool discarded = book.year == YEAR_DISCARDED;
  v[COL_YEAR] = discarded ? std::string() : std::to_string(book.year);
  row.null[COL_YEAR] = discarded;
  v[COL_DISCARDED] = discarded ? "true" : "false";
  PutText(v[COL_ISBN10], BoundedText(book.isbn), encoding, bad_bytes);
  v[COL_ISBN13] = CheckIsbn(book.isbn) == 1 ? Isbn13FromIsbn10(book.isbn) : std::string();
  for (int i = 0; i < KEYWORD_COUNT; ++i) {
    std::string& value = v[COL_KEYWORD1 + i];
    if (book.keywords[i] == NO_KEYWORD || !parts.keywords)
      value.clear();
    else
      PutText(value, keywords.Text(book.keywords[i]), encoding, bad_bytes);
  }
  std::optional<Date> registered, discarded_on;
  for (int i = 0; i < NOTE_LINES; ++i) {
    PutField(v[COL_NOTE1 + i], book.notes[i], parts.texts, encoding, bad_bytes);
    if (!parts.dates) continue;
    const std::string_view line = BoundedText(book.notes[i]);
    if (!registered) registered = RegistrationDate(line);
    if (!discarded_on) discarded_on = DiscardDate(line);
  }
  v[COL_REGISTERED_ON] = registered ? IsoDate(*registered) : std::string();
  row.null[COL_REGISTERED_ON] = !registered;
  v[COL_DISCARDED_ON] = discarded_on ? IsoDate(*discarded_on) : std::string();
  row.null[COL_DISCARDED_ON] = !discarded_on;
  Loan loan;
  const bool lent = CurrentLoanLine(book, &loan) >= 0;
  if (lent) PutText(v[COL_LENT_TO], loan.name, encoding, bad_bytes);
  v[COL_LENT_TO].resize(lent ? v[COL_LENT_TO].size() : 0);
  v[COL_LENT_ON] = lent ? IsoDay(loan.lent_on) : std::string();
  v[COL_DUE_ON] = lent && loan.due_on ? IsoDay(*loan.due_on) : std::string();
  row.null[COL_LENT_TO] = row.null[COL_LENT_ON] = !lent;
  row.null[COL_DUE_ON] = !(lent && loan.due_on);
}

void AppendCsvRow(std::string& out, const std::array<std::string, COLUMN_COUNT>& values) {
  for (int i = 0; i < COLUMN_COUNT; ++i) {
    if (i > 0) out.push_back(',');
    AppendCsvField(out, values[i]);
  }
  out += "\r\n";
}

void AppendSpreadsheetRow(std::string& out, const std::array<std::string, COLUMN_COUNT>& values) {
  std::string cell;
  for (int i = 0; i < COLUMN_COUNT; ++i) {
    if (i > 0) out.push_back(',');
    const std::string& value = values[i];
    cell.clear();
    if ((i == COL_ISBN10 || i == COL_ISBN13) && !value.empty()) {
      // A formula that gives the text, so that the spreadsheet keeps the
      // leading zeros and shows all thirteen digits.
      cell = "=\"";
      for (char c : value) {
        if (c == '"') cell.push_back('"');
        cell.push_back(c);
      }
      cell.push_back('"');
    } else {
      if (!value.empty() && std::string_view("=+-@\t\r").find(value[0]) != std::string_view::npos)
        cell.push_back('\'');
      cell += value;
    }
    AppendCsvField(out, cell);
  }
  out += "\r\n";
}

void AppendJsonRow(std::string& out, const BookRow& row, bool ascii) {
  static const std::vector<int> every = [] {
    std::vector<int> columns(COLUMN_COUNT);
    for (int i = 0; i < COLUMN_COUNT; ++i) columns[static_cast<std::size_t>(i)] = i;
    return columns;
  }();
  AppendJsonRow(out, row, ascii, every);
}

void AppendJsonRow(std::string& out, const BookRow& row, bool ascii,
                   const std::vector<int>& columns) {
  const auto& names = ColumnNames();
  out.push_back('{');
  for (std::size_t k = 0; k < columns.size(); ++k) {
    const auto i = static_cast<std::size_t>(columns[k]);
    if (k > 0) out.push_back(',');
    out.push_back('"');
    out += names[i];
    out += "\":";
    if (row.null[i])
      out += "null";
    else if (i == COL_NUMBER || i == COL_YEAR || i == COL_DISCARDED)
      out += row.values[i];
    else
      AppendJsonText(out, row.values[i], ascii);
  }
  out += "}\n";
}

CsvReader::CsvReader(std::string_view text) : text_(text) {
  // A byte order mark, as spreadsheets write one, is no part of the header.
  if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
}

bool CsvReader::Next(std::vector<std::string>& fields, int& line, std::string& error) {
  fields.clear();
  error.clear();
  if (pos_ >= text_.size()) return false;
  line = line_;
  std::string field;
  bool quoted = false;      // inside quotes
  bool was_quoted = false;  // the field began with a quote
  while (pos_ < text_.size()) {
    char c = text_[pos_++];
    if (quoted) {
      if (c == '"') {
        if (pos_ < text_.size() && text_[pos_] == '"') {
          field.push_back('"');
          ++pos_;
        } else {
          quoted = false;
        }
      } else {
        if (c == '\n') ++line_;
        field.push_back(c);
      }
      continue;
    }
    if (c == ',') {
      fields.push_back(std::move(field));
      field.clear();
      was_quoted = false;
    } else if (c == '\n' || (c == '\r' && pos_ < text_.size() && text_[pos_] == '\n')) {
      if (c == '\r') ++pos_;
      ++line_;
      fields.push_back(std::move(field));
      return true;
    } else if (c == '"') {
      if (!field.empty() || was_quoted) {
        error = "a quote inside a field that does not begin with one";
        break;
      }
      quoted = was_quoted = true;
    } else {
      if (was_quoted) {
        error = "text after the closing quote of a field";
        break;
      }
      field.push_back(c);
    }
  }
  if (error.empty() && quoted) {
    error = "a quoted field that never ends";
    pos_ = text_.size();
    return true;
  }
  if (!error.empty()) {
    // Go on at the next line.
    std::size_t end = text_.find('\n', pos_);
    pos_ = end == std::string_view::npos ? text_.size() : end + 1;
    ++line_;
    return true;
  }
  fields.push_back(std::move(field));
  return true;
}

}  // namespace tomel
