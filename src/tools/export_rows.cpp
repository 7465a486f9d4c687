#include "tools/export_rows.h"

#include <algorithm>
#include <climits>
#include <string>

#include "store/record_files.h"
#include "tools/html_page.h"

namespace tomel {
namespace {

// The records of the books one after the other in the reader's blocks: a
// book beside the one before takes its records from the same runs, without
// a look-up in each of the six files.
class RecordRuns {
 public:
  explicit RecordRuns(CatalogueReader& reader) : reader_(reader) {}

  // The records of book n; false when they cannot be read.
  bool At(int32_t n, BookRecords& records) {
    if (n < start_ || n >= end_) {
      if (!Load(n)) return false;
    }
    const auto k = static_cast<std::size_t>(n - start_);
    for (int file = 0; file < RECORD_FILES; ++file)
      records[static_cast<std::size_t>(file)] =
          runs_[static_cast<std::size_t>(file)] + k * static_cast<std::size_t>(RECORD_SIZES[file]);
    return true;
  }

 private:
  // The runs of every file from book n to the end of its block.
  bool Load(int32_t n) {
    start_ = n;
    end_ = INT32_MAX;
    for (int file = 0; file < RECORD_FILES; ++file) {
      std::string_view run;
      if (!reader_.Run(file, n, run)) {
        end_ = n;
        return false;
      }
      runs_[static_cast<std::size_t>(file)] = run.data();
      end_ = std::min<int64_t>(end_, n + static_cast<int64_t>(run.size() / RECORD_SIZES[file]));
    }
    return true;
  }

  CatalogueReader& reader_;
  BookRecords runs_{};
  int64_t start_ = 0, end_ = 0;  // the books the runs hold
};

// A book's records as BookFromRecords takes them.
std::array<std::string_view, RECORD_FILES> RecordViews(const BookRecords& records) {
  std::array<std::string_view, RECORD_FILES> views;
  for (int file = 0; file < RECORD_FILES; ++file)
    views[static_cast<std::size_t>(file)] = std::string_view(
        records[static_cast<std::size_t>(file)], static_cast<std::size_t>(RECORD_SIZES[file]));
  return views;
}

// The layout of a form's rows.
RowLayout LayoutOf(const RowForm& form) {
  return form.json ? RowLayout::JSON : form.excel ? RowLayout::SPREADSHEET : RowLayout::CSV;
}

}  // namespace

StretchRows::StretchRows(const KeywordTable& keywords, const RowForm& form)
    : keywords_(keywords),
      form_(form),
      writer_(keywords, LayoutOf(form), form.encoding, form.ascii_json) {}

bool StretchRows::Append(CatalogueReader& reader, const std::vector<int32_t>& numbers,
                         int64_t first, int64_t end, RowBuffer& out,
                         std::size_t& bad_bytes) const {
  if (form_.page_columns != nullptr) {
    // The page's rows from the book's values.
    BookRow row;
    BookRecord book;
    std::string text;
    PageRows page(*form_.page_columns, keywords_);
    RecordRuns runs(reader);
    BookRecords records;
    for (int64_t i = first; i < end; ++i) {
      const int32_t n = numbers[static_cast<std::size_t>(i)];
      if (!runs.At(n, records)) return false;
      BookFromRecords(RecordViews(records), book);
      MakeBookRow(book, n, keywords_, form_.encoding, row, bad_bytes, page.parts());
      text.clear();
      page.Append(text, book, row, bad_bytes);
      out.Append(text);
    }
    return true;
  }
  RecordRuns runs(reader);
  BookRecords records;
  for (int64_t i = first; i < end; ++i) {
    const int32_t n = numbers[static_cast<std::size_t>(i)];
    if (!runs.At(n, records)) return false;
    writer_.Append(records, n, out, bad_bytes);
  }
  return true;
}

}  // namespace tomel
