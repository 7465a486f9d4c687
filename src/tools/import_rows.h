// One row of an imported file made into a book: each field read by its
// column's rules and fitted to the record format where it must be (what
// did not fit kept in labelled note lines), each change and each fault
// named by the column it is in.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "console/unicode_table.h"
#include "keywords/keyword_table.h"
#include "store/book_record.h"
#include "store/clock.h"
#include "tools/import_columns.h"
#include "tools/import_fitting.h"

namespace tomel {

enum class FileEncoding { UTF8, CP932, WINDOWS1252 };

struct RowRules {
  FileEncoding encoding = FileEncoding::UTF8;
  bool repair_utf8 = false;         // the UTF-8 file has bytes that are no UTF-8
  std::optional<int> missing_year;  // for a row without a year (else this year)
  bool add_keywords = false;        // words not in the dictionary take free slots
  bool strict = false;              // what does not fit is a fault, not fitted
  bool stamp = false;               // the registration stamp into note line 8
  Date today{};
  std::size_t field_cap = 0;  // the bytes a field may have
};

// The kinds of change fitting makes, in the order the summary names them.
enum Fit {
  FIT_CUT,       // too long for its field: cut, the whole text in a note line
  FIT_FOLDED,    // letters with marks as their base letters
  FIT_MAPPED,    // forms CP932 lacks as the ones it has
  FIT_REPLACED,  // characters without any form as 〓
  FIT_NOT_UTF8,  // bytes of a UTF-8 file that are none, read as Windows-1252
  FIT_AUTHORS,   // authors past the third into a note line
  FIT_YEAR,      // a year supplied
  FIT_NOTE,      // a value kept in a note line (an ISBN column's, a column's)
  FIT_KEYWORD,   // a keyword kept in a note line
  FIT_LOST,      // no free note line was left for it
  FIT_KINDS
};
const char* FitName(Fit kind);

struct RowFault {
  std::string column;  // as the header names it (UTF-8)
  std::string reason;
};

struct RowChange {
  std::string column;  // UTF-8
  std::string had;     // the file's text, UTF-8
  std::string stored;  // what the book holds, UTF-8
  Fit kind;
};

class RowReader {
 public:
  // header: the column names (UTF-8); fields: what each holds.
  RowReader(const std::vector<std::string>& header, const std::vector<ColumnField>& fields,
            const RowRules& rules, KeywordTable& keywords);

  // Makes the book of one row (cells in the file's encoding, cut[i] when
  // cell i was longer than the file may hold). false with the faults when
  // it cannot be stored. isbn979 is set when an ISBN-13 beginning 979 went
  // into a note line. changes() then holds what was fitted.
  bool Read(const std::vector<std::string_view>& cells, const std::vector<bool>& cut,
            BookRecord& book, std::vector<RowFault>& faults, bool& isbn979);
  const std::vector<RowChange>& changes() const { return changes_; }
  // Called within Read once the title, the first author and the ISBN are
  // what the book keeps (to look a repeat up ahead of the rest).
  void WhenKeyed(std::function<void(const BookRecord&)> keyed) { keyed_ = std::move(keyed); }
  // Keywords the last row kept in note lines because the dictionary lacks
  // them.
  int unknown_words() const { return unknown_words_; }

  // Takes the words the last row put into the dictionary out again (a row
  // left out). A row with a fault leaves none.
  void ForgetRowWords();

  // Whether words went into the dictionary.
  bool dictionary_changed() const { return dictionary_changed_; }
  // Whether a note8 column stands in the file.
  bool has_note8() const { return has_note8_; }

 private:
  struct Extra {
    int label;
    std::string sjis;  // the text after the label
    std::size_t column;
  };
  void Fault(std::size_t column, std::string reason);
  void Change(std::size_t column, std::string_view had, std::string_view stored_sjis, Fit kind);
  bool Has(Field field) const { return has_[static_cast<std::size_t>(field)]; }
  // Whether the cell of a column holds nothing but blanks.
  bool Blank(std::size_t column);
  // The cell of a column in UTF-8, unguarded.
  std::string_view Utf8(std::size_t column);
  // The CP932 form of trimmed UTF-8 text, fitted; false after a fault.
  bool Sjis(std::size_t column, std::string_view utf8, std::string& sjis);
  // Stores CP932 text in a field, cut when too long (the whole text then
  // into a note line with the label, -1 for none); false after a fault.
  bool Store(std::size_t column, std::string_view had, const std::string& sjis, char* field,
             int width, int label);
  bool StoreText(std::size_t column, std::string_view utf8, char* field, int width, int label);
  bool StoreCell(std::size_t column, char* field, int width, int label);
  void AddExtra(int label, std::string sjis, std::size_t column);
  void Authors(BookRecord& book);
  void OwnNotes(BookRecord& book);
  void LoanColumns(BookRecord& book);
  void KeptNotes(BookRecord& book);
  // own: a line of the file's notes (else one import labelled).
  void NoteText(BookRecord& book, std::size_t column, std::string_view had, const std::string& sjis,
                bool own);
  void Year(BookRecord& book);
  void Isbn(BookRecord& book, bool& isbn979);
  void KeepIsbn(std::size_t column, const std::string& text, const std::string& reason);
  void Keywords(BookRecord& book);
  void Labelled();
  void PutKeyword(BookRecord& book, std::size_t column, const std::string& word,
                  std::array<bool, KEYWORD_COUNT>& taken, int& at);
  bool KeywordNumber(std::size_t column, const std::string& sjis, const std::string& word,
                     unsigned char& number);
  bool NextFreeLine(BookRecord& book, int& at) const;

  std::vector<std::string> header_;
  std::vector<ColumnField> fields_;
  RowRules rules_;
  KeywordTable& keywords_;
  std::unordered_map<std::string, int> slot_of_;
  std::array<bool, static_cast<std::size_t>(Field::LABELLED) + 1> has_{};  // columns of each field
  std::function<void(const BookRecord&)> keyed_;
  bool dictionary_changed_ = false;
  bool has_note8_ = false;
  std::string today_stamp_;
  std::vector<int> row_words_;                   // the slots the row being read filled
  std::array<std::string, LABEL_COUNT> labels_;  // CP932, with the blank behind

  // The row being read.
  const std::vector<std::string_view>* cells_ = nullptr;
  std::vector<std::string> utf8_;
  std::vector<bool> utf8_done_;
  std::vector<RowFault>* faults_ = nullptr;
  std::vector<RowChange> changes_;
  std::vector<Extra> extras_;
  std::array<bool, NOTE_LINES> taken_{};
  int unknown_words_ = 0;
  std::string sjis_;
  const UnicodeTable& unicode_ = UnicodeTable::Get();
};

}  // namespace tomel
