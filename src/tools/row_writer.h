// Books written as rows straight into a byte buffer, for tomel export: the
// same bytes as MakeBookRow followed by AppendCsvRow, AppendSpreadsheetRow
// or AppendJsonRow, without a text for each value on the way.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/sjis_table.h"
#include "keywords/keyword_table.h"
#include "store/book_record.h"
#include "store/catalogue_reader.h"
#include "tools/catalogue_rows.h"

namespace tomel {

// Bytes appended at its end without being filled first.
class RowBuffer {
 public:
  // Room for n more bytes at the end; Commit says how far they were written.
  char* Room(std::size_t n) {
    if (size_ + n > capacity_) Grow(size_ + n);
    return data_.get() + size_;
  }
  void Commit(const char* end) { size_ = static_cast<std::size_t>(end - data_.get()); }
  void Append(std::string_view text);

  std::string_view view() const { return {data_.get(), size_}; }
  std::size_t size() const { return size_; }
  void clear() { size_ = 0; }
  void swap(RowBuffer& other) noexcept;

 private:
  void Grow(std::size_t least);

  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0, capacity_ = 0;
};

enum class RowLayout { CSV, SPREADSHEET, JSON };

// The characters of two bytes as words to store (row_writer.cpp).
class PairWords;

// A text field of a record: its bytes, the text up to the first NUL. Plain
// (no initial value), so that a row's fields are not cleared before they
// are set.
struct RecordField {
  const char* data;
  std::size_t width;
  std::string_view bytes() const { return {data, width}; }
};

// A column's key as it stands before its value in a JSON row ({"number":
// or ,"title":), in room that is copied whole; an empty string ("") stands
// behind it in the room, for an empty text to take at once.
struct JsonKey {
  char bytes[32] = {};
  std::size_t length = 0;
};

// The six records of one book (RECORD_SIZES bytes each), where the reader's
// blocks hold them, by file (FILE_TITLE ...).
using BookRecords = std::array<const char*, RECORD_FILES>;

class RowWriter {
 public:
  // encoding: of the CSV rows (JSON rows are UTF-8, with ascii_json in
  // ASCII alone).
  RowWriter(const KeywordTable& keywords, RowLayout layout, TextEncoding encoding, bool ascii_json);

  // Appends the row of book n (record number) as its records hold it;
  // bytes that form no character are counted in bad_bytes.
  void Append(const BookRecords& records, int32_t n, RowBuffer& out,
              std::size_t& bad_bytes) const;

 private:
  struct Values;
  // The notes' lines of a BK_NOTE.DAT record into v, with the dates of
  // their stamps and the loan of now (the last line's as last_line_ holds
  // them).
  void ReadNotes(std::string_view notes, Values& v) const;
  // Brings last_line_ to a book's last note line.
  void ReadLastLine(std::string_view line) const;
  // The last note line's field, from last_line_.
  char* PutLastLine(char* p, std::size_t& bad_bytes) const;
  // A row's number, from last_number_ where it is one more.
  char* PutRowNumber(char* p, int64_t number) const;
  char* Csv(char* p, const Values& v, std::size_t& bad_bytes) const;
  char* Json(char* p, const Values& v, std::size_t& bad_bytes) const;
  // A text field: the bytes of field up to its first NUL (all of them
  // without one); an empty one at once.
  char* CsvText(char* p, std::string_view sjis, std::size_t& bad_bytes) const;
  // Fields side by side, a comma before each but the first.
  char* CsvTexts(char* p, const RecordField* fields, std::size_t count,
                 std::size_t& bad_bytes) const;
  // Fields side by side in a JSON row, each after its column's key (column
  // the first's).
  char* JsonTexts(char* p, int column, const RecordField* fields, std::size_t count,
                  std::size_t& bad_bytes) const;
  char* JsonText(char* p, std::string_view sjis, std::size_t& bad_bytes) const;
  char* JsonChars(char* p, std::string_view sjis, std::size_t& bad_bytes) const;
  // The field of the keyword in slot.
  char* Keyword(char* p, char slot, std::size_t& bad_bytes) const;
  // valid: an ISBN of digits (and X), that needs no quotes of its own.
  char* SpreadsheetIsbn(char* p, std::string_view isbn, bool valid, std::size_t& bad_bytes) const;

  const SjisTable& table_;
  // Of the rows' form: in UTF-8, or as \u escapes in JSON of ASCII alone
  // (built on first use, each only for the form that takes it).
  const PairWords& pairs_;
  // Each keyword as its field stands in a row (a JSON string with its
  // quotes), written once, and its bytes that form no character.
  struct KeywordField {
    // Room for the longest: each byte of the text at most six bytes in a
    // row (a \u escape), quotes and an apostrophe.
    std::array<char, 8 * KEYWORD_TEXT_WIDTH + 16> bytes{};
    std::size_t length = 0, bad_bytes = 0;
  };
  std::array<KeywordField, KEYWORD_SLOTS> keyword_fields_;
  std::array<JsonKey, COLUMN_COUNT> json_keys_;
  // The last note line of the book before (the line the stamps take), its
  // field as the row wrote it and the date of its registration stamp: the
  // books registered on one day share that line, so that most rows copy
  // its field and date from the row before.
  struct LastLine {
    std::array<char, NOTE_WIDTH> key{};
    bool valid = false;
    std::array<char, 8 * NOTE_WIDTH + 16> bytes{};
    std::size_t length = 0, bad_bytes = 0;
    std::optional<Date> registered;
    char registered_day[10] = {};  // YYYY-MM-DD
  };
  mutable LastLine last_line_;
  // The number of the row before as written: most exports go in the order
  // of registration, each row's number one more, made from it in place.
  struct LastNumber {
    int64_t value = 0;  // 0: none yet
    char digits[24] = {};
    std::size_t length = 0;
  };
  mutable LastNumber last_number_;
  const RowLayout layout_;
  const TextEncoding encoding_;
  const bool ascii_json_;
};

}  // namespace tomel
