// tomel export --format html: the catalogue as one page that a browser
// opens from the file, with no network and no other file: the head, a
// summary drawn as bars, the table of books, the filter box and the sorting
// script, and a stylesheet for printing on A4.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "keywords/keyword_table.h"
#include "store/clock.h"
#include "tools/catalogue_rows.h"

namespace tomel {

// A column the page's table can show, made from a book's row.
struct PageColumn {
  std::string_view name;     // as --columns names it
  std::string_view heading;  // its head in the table
  void (*cell)(std::string& out, const BookRow& row);  // the cell's HTML
  bool filtered;  // the filter box looks in it
  bool numeric;   // sorted as a number
};

// Every column a page can show.
const std::vector<PageColumn>& PageColumns();
// The table without --columns: number, title, authors, publisher, year,
// ISBN, keywords and notes.
std::vector<int> DefaultPageColumns();
// "number,title,author1,year" as indices into PageColumns(); false with
// error set for an unknown, repeated or missing name.
bool ParsePageColumns(std::string_view list, std::vector<int>& columns, std::string& error);

// Pages of more books than this say that a browser may be slow with them.
inline constexpr int64_t LARGE_PAGE_BOOKS = 50000;

// What the head and the summary count of the books on the page, taken from
// their stored fields.
class PageTally {
 public:
  // One book: its publisher (Shift-JIS, up to its NUL), year and keyword
  // numbers.
  void Add(std::string_view publisher, int16_t year, const unsigned char* keywords);

  int64_t books() const { return books_; }
  int64_t discarded() const { return discarded_; }
  // Books of each decade (1990 for 1990-1999), of the books in stock with a
  // year after 0.
  const std::map<int, int64_t>& decades() const { return decades_; }
  // The most frequent publishers (UTF-8) and keywords (the dictionary's
  // texts), at most ten, most books first, ties in order of their text.
  std::vector<std::pair<std::string, int64_t>> Publishers() const;
  std::vector<std::pair<std::string, int64_t>> Keywords(const KeywordTable& keywords) const;

 private:
  int64_t books_ = 0;
  int64_t discarded_ = 0;
  std::map<int, int64_t> decades_;
  std::unordered_map<std::string, int64_t> publishers_;  // Shift-JIS
  std::array<int64_t, 256> keywords_{};
};

// What the head says beside the counts.
struct PageHead {
  std::string catalogue;   // its directory, as the file system names it
  Date date;               // of the export
  std::string conditions;  // UTF-8; empty for the whole catalogue
};

// The page up to the first row of the table: the head, the summary, the
// filter box and the table's head.
void AppendPageStart(std::string& out, const PageHead& head, const PageTally& tally,
                     const KeywordTable& keywords, const std::vector<int>& columns);
// One book's row (from a row made in UTF-8).
void AppendPageRow(std::string& out, const BookRow& row, const std::vector<int>& columns);
// The end of the table, the script and the end of the page.
void AppendPageEnd(std::string& out);

// UTF-8 text as HTML text: & < > " as references, and every character a
// terminal would take for a control (and every byte of no UTF-8 character)
// as '?', as the terminal tools show them.
void AppendHtmlText(std::string& out, std::string_view text);

}  // namespace tomel
