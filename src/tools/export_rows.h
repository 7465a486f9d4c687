// The rows of tomel export, made stretch by stretch, each row written
// straight into the output buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "keywords/keyword_table.h"
#include "store/catalogue_reader.h"
#include "tools/catalogue_rows.h"
#include "tools/row_writer.h"

namespace tomel {

// How the rows are written.
struct RowForm {
  bool json = false;
  bool excel = false;
  bool ascii_json = false;
  TextEncoding encoding = TextEncoding::UTF8;
  const std::vector<int>* page_columns = nullptr;  // an HTML page's table
};

// The books are made into rows this many at a time and written out, and
// the reader's blocks hold as many records: the blocks of the six files
// (347 KB) and the stretch's rows (90 KB of CSV, 360 KB of JSON) stay in
// the processor's second-level cache, where the kernel copies the records
// and the rows are written. 4,096 at a time took a tenth more time.
constexpr int32_t kStretchBooks = 512;
// Books read in the files' order are mapped this many at a time: fewer
// mappings cost the kernel less, and each mapping's pages count in the
// program's memory.
constexpr int32_t kMappedStretchBooks = 8192;

// The rows of the books in one form, stretch after stretch: the writer of
// the rows (its keywords' fields written once) stays for the whole export.
class StretchRows {
 public:
  StretchRows(const KeywordTable& keywords, const RowForm& form);

  // Appends the rows of the books numbers[first] to numbers[end - 1]; false
  // when the record files cannot be read.
  bool Append(CatalogueReader& reader, const std::vector<int32_t>& numbers, int64_t first,
              int64_t end, RowBuffer& out, std::size_t& bad_bytes) const;

 private:
  const KeywordTable& keywords_;
  const RowForm form_;
  const RowWriter writer_;  // of CSV and JSON rows (not of a page's)
};

}  // namespace tomel
