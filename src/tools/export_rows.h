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

// The books are made into rows this many at a time and written out: the
// reader's own blocks.
constexpr int32_t kStretchBooks = 4096;

// Appends the rows of the books numbers[first] to numbers[end - 1]; false
// when the record files cannot be read.
bool AppendRows(CatalogueReader& reader, const std::vector<int32_t>& numbers, int64_t first,
                int64_t end, const KeywordTable& keywords, const RowForm& form, RowBuffer& out,
                std::size_t& bad_bytes);

}  // namespace tomel
