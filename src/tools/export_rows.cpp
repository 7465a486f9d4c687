#include "tools/export_rows.h"

#include <string>

#include "tools/html_page.h"

namespace tomel {

bool AppendRows(CatalogueReader& reader, const std::vector<int32_t>& numbers, int64_t first,
                int64_t end, const KeywordTable& keywords, const RowForm& form, RowBuffer& out,
                std::size_t& bad_bytes) {
  if (form.page_columns != nullptr) {
    // The page's rows from the book's values.
    BookRow row;
    BookRecord book;
    std::string text;
    for (int64_t i = first; i < end; ++i) {
      const int32_t n = numbers[static_cast<std::size_t>(i)];
      if (!reader.Book(n, book)) return false;
      MakeBookRow(book, n, keywords, form.encoding, row, bad_bytes);
      text.clear();
      AppendPageRow(text, row, *form.page_columns);
      out.Append(text);
    }
    return true;
  }
  const RowWriter writer(keywords,
                         form.json    ? RowLayout::JSON
                         : form.excel ? RowLayout::SPREADSHEET
                                      : RowLayout::CSV,
                         form.encoding, form.ascii_json);
  for (int64_t i = first; i < end; ++i)
    if (!writer.Append(reader, numbers[static_cast<std::size_t>(i)], out, bad_bytes)) return false;
  return true;
}

}  // namespace tomel
