// tomel export --format html: the catalogue as one page that a browser
// opens from the file, with no network and no other file: the head, a
// summary drawn as bars, the table of books, the filter box and the sorting
// script, and a stylesheet for printing on A4.
#pragma once

#include <array>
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

// The texts of a book a page's row shows, by their place in the book: the
// title, the three authors, the publisher and the eight note lines.
enum PageText { TEXT_TITLE, TEXT_AUTHOR1, TEXT_PUBLISHER = TEXT_AUTHOR1 + AUTHOR_COUNT, TEXT_NOTE1,
                PAGE_TEXTS = TEXT_NOTE1 + NOTE_LINES };

// A book as its row shows it: its records for the texts, each converted as
// a cell shows it with its bad bytes counted once, and a row made without
// them (MakeBookRow with the parts PageRows asks for, in UTF-8) for the rest.
struct PageBook {
  const BookRecord& book;
  const BookRow& row;
  const std::array<std::string, 256>& keywords;  // the dictionary's texts as HTML
  std::size_t& bad_bytes;
  uint16_t& counted;  // a bit (1 << PageText) for each text whose bad bytes are counted

  // A text's bytes as they stand in the book (up to its first NUL).
  std::string_view Text(PageText text) const;
  // A text as HTML (its bytes given when they are known).
  void AppendText(std::string& out, PageText text) const;
  void AppendText(std::string& out, PageText text, std::string_view bytes) const;
};

// A column the page's table can show, made from a book's row.
struct PageColumn {
  std::string_view name;     // as --columns names it
  std::string_view heading;  // its head in the table
  void (*cell)(std::string& out, const PageBook& book);  // the cell's HTML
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
// The rows of the books of a page: each text a column shows converted once
// (and its bad bytes counted once), the texts no column shows only counted.
class PageRows {
 public:
  PageRows(const std::vector<int>& columns, const KeywordTable& keywords);
  // What of a book's row MakeBookRow is to make: no texts and no keywords
  // (the rows take them from the book), the dates only for a column of
  // theirs.
  RowParts parts() const { return parts_; }
  void Append(std::string& out, const BookRecord& book, const BookRow& row,
              std::size_t& bad_bytes);

 private:
  // The keyword of slot k as HTML, its bad bytes counted for each book.
  void MakeKeyword(int k);

  const std::vector<int>& columns_;
  const KeywordTable& dictionary_;
  RowParts parts_;
  // Each keyword converted once, when a book first has it.
  std::array<std::string, 256> keywords_;
  std::array<std::size_t, 256> keyword_bad_bytes_{};
  std::array<bool, 256> keyword_made_{};
};
// Shift-JIS text as HTML text in UTF-8: the same as AppendHtmlText of its
// UTF-8 form (bytes that form no character as U+FFFD, their number added to
// bad_bytes), in one pass.
void AppendHtmlSjis(std::string& out, std::string_view sjis, std::size_t& bad_bytes);
// The end of the table, the script and the end of the page.
void AppendPageEnd(std::string& out);

// UTF-8 text as HTML text: & < > " as references, and every character a
// terminal would take for a control (and every byte of no UTF-8 character)
// as '?', as the terminal tools show them.
void AppendHtmlText(std::string& out, std::string_view text);

}  // namespace tomel
