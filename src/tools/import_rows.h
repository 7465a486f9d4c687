// One row of an imported file made into a book: each field read by its
// column's rules, each fault named by the column it is in.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "keywords/keyword_table.h"
#include "store/book_record.h"
#include "store/clock.h"
#include "tools/import_columns.h"

namespace tomel {

enum class FileEncoding { UTF8, CP932 };

struct RowRules {
  FileEncoding encoding = FileEncoding::UTF8;
  std::optional<int> missing_year;  // for a row without a year
  bool add_keywords = false;        // words not in the dictionary take free slots
  bool stamp = false;               // the registration stamp into note line 8
  Date today{};
  std::size_t field_cap = 0;  // the bytes a field may have
};

struct RowFault {
  std::string column;  // as the header names it (UTF-8)
  std::string reason;
};

class RowReader {
 public:
  // header: the column names (UTF-8); fields: what each holds.
  RowReader(const std::vector<std::string>& header, const std::vector<ColumnField>& fields,
            const RowRules& rules, KeywordTable& keywords);

  // Makes the book of one row (cells in the file's encoding, cut[i] when
  // cell i was longer than the file may hold). false with the faults when
  // it does not fit. isbn979 is set when an ISBN-13 beginning 979 went into
  // a note line.
  bool Read(const std::vector<std::string_view>& cells, const std::vector<bool>& cut,
            BookRecord& book, std::vector<RowFault>& faults, bool& isbn979);

  // Takes the words the last row put into the dictionary out again (a row
  // left out). A row with a fault leaves none.
  void ForgetRowWords();

  // Whether words went into the dictionary.
  bool dictionary_changed() const { return dictionary_changed_; }
  // Whether a note8 column stands in the file.
  bool has_note8() const { return has_note8_; }

 private:
  void Fault(std::size_t column, std::string reason);
  // The cell of a column in UTF-8, unguarded.
  const std::string& Utf8(std::size_t column);
  bool Text(std::size_t column, std::string_view utf8, char* field, int width);
  bool TextFromCell(std::size_t column, char* field, int width);
  void Authors(BookRecord& book);
  void Notes(BookRecord& book, int& free_from);
  void LoanColumns(BookRecord& book);
  void Year(BookRecord& book);
  void Isbn(BookRecord& book, bool& isbn979, std::string& note979);
  void Keywords(BookRecord& book);
  bool KeywordNumber(std::size_t column, const std::string& word, unsigned char& number);

  std::vector<std::string> header_;
  std::vector<ColumnField> fields_;
  RowRules rules_;
  KeywordTable& keywords_;
  std::unordered_map<std::string, int> slot_of_;
  bool dictionary_changed_ = false;
  bool has_note8_ = false;
  std::string today_stamp_;
  std::vector<int> row_words_;  // the slots the row being read filled

  // The row being read.
  const std::vector<std::string_view>* cells_ = nullptr;
  std::vector<std::string> utf8_;
  std::vector<bool> utf8_done_;
  std::vector<RowFault>* faults_ = nullptr;
  std::string sjis_;
};

}  // namespace tomel
