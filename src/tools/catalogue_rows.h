// A book as one row of text, the form in which the command-line tools
// write a catalogue out and read books in: the columns, the ISBN-13 form of
// an ISBN-10, the dates of the note stamps, CSV and JSON.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "keywords/keyword_table.h"
#include "store/book_record.h"
#include "store/clock.h"
#include "store/isbn_dates.h"

namespace tomel {

enum Column {
  COL_NUMBER,
  COL_TITLE,
  COL_AUTHOR1,
  COL_PUBLISHER = COL_AUTHOR1 + AUTHOR_COUNT,
  COL_YEAR,
  COL_DISCARDED,
  COL_ISBN10,
  COL_ISBN13,
  COL_KEYWORD1,
  COL_NOTE1 = COL_KEYWORD1 + KEYWORD_COUNT,
  COL_REGISTERED_ON = COL_NOTE1 + NOTE_LINES,
  COL_DISCARDED_ON,
  COL_LENT_TO,  // the loan of now (tools/loan_note.h)
  COL_LENT_ON,
  COL_DUE_ON,
  COLUMN_COUNT
};

// "number", "title", "author1" ... "discarded_on": the header row.
const std::array<std::string, COLUMN_COUNT>& ColumnNames();
// The column of a header name, or -1.
int ColumnOf(std::string_view name);

enum class TextEncoding { UTF8, CP932 };

// One book as text: every column's value in the output encoding (numbers in
// ASCII; "true"/"false" for discarded; dates as YYYY-MM-DD). A column that
// has no value (the year of a discarded book, a date without its stamp) is
// empty and marked null.
struct BookRow {
  std::array<std::string, COLUMN_COUNT> values;
  std::array<bool, COLUMN_COUNT> null{};
};

// Fills row from book n (record number) with the dictionary's texts for its
// keywords. Bytes that form no Shift-JIS character become U+FFFD in UTF-8
// and '?' in CP932; their number is added to bad_bytes.
// What of a row MakeBookRow makes. Without texts, the title, authors,
// publisher and notes are left empty and their bad bytes uncounted, for a
// writer that takes them from the book itself, and so are the keywords
// without keywords; without dates, the registration and discard dates are
// left empty.
struct RowParts {
  bool texts = true;
  bool dates = true;
  bool keywords = true;  // without them, the keyword columns are left empty, uncounted
};
void MakeBookRow(const BookRecord& book, int32_t n, const KeywordTable& keywords,
                 TextEncoding encoding, BookRow& row, std::size_t& bad_bytes,
                 RowParts parts = {});

// The ISBN-13 (978...) of a valid ISBN-10.
std::string Isbn13FromIsbn10(std::string_view isbn10);
void Isbn13Digits(std::string_view isbn10, char (&isbn13)[ISBN13_WIDTH]);
// The ISBN-10 of a valid 978 ISBN-13; an empty text with reason set
// otherwise.
std::string Isbn10FromIsbn13(std::string_view isbn13, std::string& reason);

// The date of a registration ("登録日 ...") or discard ("廃棄処理日 ...")
// stamp standing at the start of a note line.
std::optional<Date> RegistrationDate(std::string_view line);
std::optional<Date> DiscardDate(std::string_view line);

// CSV (RFC 4180): a header row and one row per book, CR LF line ends.
void AppendCsvRow(std::string& out, const std::array<std::string, COLUMN_COUNT>& values);
// The same CSV for a spreadsheet to open: the ISBNs as formulas that give
// their text (="0140268863", so that leading zeros stay), and an apostrophe
// before every other cell that begins with =, +, -, @, TAB or CR, so that no
// text is evaluated as a formula.
void AppendSpreadsheetRow(std::string& out, const std::array<std::string, COLUMN_COUNT>& values);
// JSON: one object per line, keys as the header names, from a row in UTF-8.
// With ascii every non-ASCII character is written as a \u escape.
void AppendJsonRow(std::string& out, const BookRow& row, bool ascii);
// The same with the given columns alone, in their order.
void AppendJsonRow(std::string& out, const BookRow& row, bool ascii,
                   const std::vector<int>& columns);

// One CSV field, quoted when it holds a comma, a quote or a line end.
void AppendCsvField(std::string& out, std::string_view value);
// One JSON string of UTF-8 text, quoted and escaped as the rows write it:
// with ascii every character beyond ASCII as a \u escape.
void AppendJsonText(std::string& out, std::string_view text, bool ascii);

// Reads CSV records from text (LF or CR LF line ends; quoted fields may hold
// commas, quotes doubled, and line ends).
class CsvReader {
 public:
  explicit CsvReader(std::string_view text);
  // The next record into fields; false at the end. line is the line number
  // (from 1) where the record starts. A malformed record sets error (and the
  // reader goes on at the next line).
  bool Next(std::vector<std::string>& fields, int& line, std::string& error);

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  int line_ = 1;
};

}  // namespace tomel
