/*
 * Builds one HTML page of a catalogue's books as text appended to a string. AppendPageStart writes
 * the head, the summary and the opening of the table, PageRows::Append adds a row for a book, and
 * AppendPageEnd closes the table and adds the script; the markup nests only in that order. The
 * figures at the top come from a PageTally, so the books have to be added to it before the start
 * is written. A list of columns holds indexes into PageColumns(), whose cell functions take a
 * PageBook: the record with its Shift_JIS texts, the row's ready values and the keywords' ready
 * HTML. The cells of a row share a bit mask of the texts already counted, which keeps a text's bad
 * bytes from being added twice.
 */
#include "tools/html_page.h"

#include <algorithm>
#include <cstring>

#include "console/sjis.h"
#include "console/sjis_table.h"
#include "shell/printable_text.h"
#include "tools/isbn_hyphens.h"

namespace tomel {
namespace {

// The page's own style: the Japanese font stack, the table, the bars, and
// for print an A4 portrait page without the filter box, the table head
// repeated on every page and no row broken across two.
constexpr char kStyle[] = R"css(
body { font-family: "Hiragino Sans", "Noto Sans CJK JP", "Yu Gothic", sans-serif;
  margin: 1.5em; color: #222; background: #fff; line-height: 1.45; }
h1 { font-size: 1.4em; margin: 0 0 .2em; overflow-wrap: anywhere; }
.facts { margin: .2em 0; color: #555; }
.large { background: #fff4d6; border: 1px solid #e0c060; padding: .4em .6em; }
.summary { display: flex; flex-wrap: wrap; gap: 1em 2.5em; margin: 1.2em 0; }
.summary section { flex: 1 1 16em; max-width: 30em; }
.summary h2 { font-size: 1em; margin: 0 0 .4em; }
.bars { display: grid; grid-template-columns: minmax(4em, max-content) 1fr max-content;
  gap: .15em .6em; align-items: center; font-size: .85em; }
.bars .track { background: #e8ecf6; height: .8em; }
.bars .fill { display: block; height: 100%; background: #5b7fc7;
  -webkit-print-color-adjust: exact; print-color-adjust: exact; }
.bars .n { text-align: right; font-variant-numeric: tabular-nums; }
.tools { display: flex; flex-wrap: wrap; gap: .5em 1.5em; align-items: baseline; margin: 1em 0 .5em; }
#filter { font: inherit; padding: .3em .5em; width: min(30em, 80vw); }
table { border-collapse: collapse; width: 100%; font-size: .9em; }
th, td { border-bottom: 1px solid #ddd; padding: .3em .5em; text-align: left; vertical-align: top;
  white-space: pre-wrap; overflow-wrap: anywhere; }
th { background: #f0f2f5; position: sticky; top: 0; }
/* While the page loads with its script, only the rows it shows at first (FIRST). */
html.loading #books tbody tr:nth-child(n+101) { display: none; }
table.sortable th { cursor: pointer; user-select: none; }
th[aria-sort=ascending]::after { content: " ▲"; }
th[aria-sort=descending]::after { content: " ▼"; }
tr.discarded td { color: #999; }
tr.discarded td:first-child::after { content: " (discarded)"; font-size: .85em; }
.i10 { color: #777; }
#more { color: #555; font-size: .9em; }
@media print {
  @page { size: A4 portrait; margin: 12mm 10mm; }
  body { margin: 0; font-size: 9pt; }
  #filterbox, #more { display: none; }
  th { position: static; }
  thead { display: table-header-group; }
  tr { break-inside: avoid; page-break-inside: avoid; }
  .summary section { break-inside: avoid; }
  table { font-size: 8pt; }
}
)css";

// Filters as one types (case and width folded as the search options fold
// them), sorts by a click on a column head and counts the rows shown.
// Only the first rows of those that match stand in the table, more as one
// scrolls near its end: a browser lays out a hundred rows at once where ten
// thousand take it seconds. A print holds every row that matches. Without
// the script the page is the whole table in its own order.
constexpr char kScript[] = R"js(
(function () {
  'use strict';
  var FIRST = 100, MORE = 200;  // rows put in the table at first, and at a time
  var table = document.getElementById('books');
  var body = table.tBodies[0];
  var heads = table.tHead.rows[0].cells;
  var rows = Array.prototype.slice.call(body.rows);  // every row, in the order sorted
  var input = document.getElementById('filter');
  var shown = document.getElementById('shown');
  var more = document.createElement('p');  // under the table while rows wait
  more.id = 'more';
  table.parentNode.insertBefore(more, table.nextSibling);
  function count(n) { return n.toLocaleString('en-US'); }
  // Full-width digits, letters and space as half-width, then a-z as A-Z.
  function fold(text) {
    return text.replace(/[\uFF10-\uFF19\uFF21-\uFF3A\uFF41-\uFF5A\u3000]/g, function (c) {
      return c === '\u3000' ? ' ' : String.fromCharCode(c.charCodeAt(0) - 0xFEE0);
    }).replace(/[a-z]+/g, function (m) { return m.toUpperCase(); });
  }
  var searched = [];
  for (var c = 0; c < heads.length; ++c) if (heads[c].hasAttribute('data-filter')) searched.push(c);
  // The folded text of each row (in the order of rows), made once the page
  // shows or at the first need of it. Each field apart, so that a text
  // never runs from one into the next.
  var keys = null;
  function keyed() {
    if (keys === null)
      keys = rows.map(function (row) {
        var parts = [];
        for (var i = 0; i < searched.length; ++i) parts.push(row.cells[searched[i]].textContent);
        return fold(parts.join('\n'));
      });
    return keys;
  }
  var every = rows.map(function (row, i) { return i; });
  // The rows that match, as places in rows; how many of them stand in the
  // table; the folded text they match.
  var matches = every, placed = 0, wanted = '';

  // Puts matches up to the to-th in the table after those there.
  function place(to) {
    var fragment = document.createDocumentFragment();
    for (; placed < to; ++placed) fragment.appendChild(rows[matches[placed]]);
    body.appendChild(fragment);
    more.hidden = placed >= matches.length;
    more.textContent = 'The first ' + count(placed) + ' of ' + count(matches.length) +
        ' rows; more as you scroll.';
  }
  // More rows while the end of the table is within two screens of the view.
  function fill() {
    while (placed < matches.length &&
           more.getBoundingClientRect().top < 2 * window.innerHeight + 500)
      place(Math.min(matches.length, placed + MORE));
  }
  // The table anew with the first rows of matches (at least least of them).
  function render(least) {
    var fresh = body.cloneNode(false);
    table.replaceChild(fresh, body);
    body = fresh;
    placed = 0;
    place(Math.min(matches.length, Math.max(least || 0, FIRST)));
    shown.textContent = count(matches.length);
    fill();
  }
  function select(text, from) {
    if (text === '') return every;
    var found = [], folded = keyed();
    for (var i = 0; i < from.length; ++i) if (folded[from[i]].indexOf(text) >= 0) found.push(from[i]);
    return found;
  }
  function filter() {
    var text = fold(input.value);
    if (text === wanted) return;
    // A longer text only finds rows among those the shorter one found.
    matches = select(text, text.indexOf(wanted) >= 0 ? matches : every);
    wanted = text;
    render();
  }
  var collator = new Intl.Collator('ja', { numeric: true });
  var sortedBy = -1, descending = false;
  function sortBy(column) {
    descending = sortedBy === column ? !descending : false;
    sortedBy = column;
    var numeric = heads[column].hasAttribute('data-numeric');
    var order = rows.map(function (row, i) {
      var text = row.cells[column].textContent;
      return { i: i, empty: text === '', key: numeric ? parseFloat(text) : text };
    });
    order.sort(function (a, b) {
      if (a.empty !== b.empty) return a.empty ? 1 : -1;  // empty cells last
      var d = a.empty ? 0 : numeric ? a.key - b.key : collator.compare(a.key, b.key);
      if (descending) d = -d;
      return d !== 0 ? d : a.i - b.i;
    });
    var unsorted = keyed();
    rows = order.map(function (o) { return rows[o.i]; });
    keys = order.map(function (o) { return unsorted[o.i]; });
    matches = select(wanted, every);
    render(placed);
    for (var h = 0; h < heads.length; ++h)
      heads[h].setAttribute('aria-sort',
          h !== column ? 'none' : descending ? 'descending' : 'ascending');
  }
  try {
    Array.prototype.forEach.call(heads, function (head, column) {
      head.tabIndex = 0;
      head.setAttribute('aria-sort', 'none');
      head.addEventListener('click', function () { sortBy(column); });
      head.addEventListener('keydown', function (e) {
        if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); sortBy(column); }
      });
    });
    if ('IntersectionObserver' in window)
      new IntersectionObserver(function (seen) {
        if (seen[seen.length - 1].isIntersecting) fill();
      }, { rootMargin: '0px 0px 100% 0px' }).observe(more);
    else
      window.addEventListener('scroll', fill, { passive: true });
    // A print holds every row that matches, in the order shown; afterwards
    // the table goes back to the rows it had.
    var before = 0;
    window.addEventListener('beforeprint', function () {
      before = placed;
      place(matches.length);
    });
    window.addEventListener('afterprint', function () { render(before); });
    table.classList.add('sortable');
    input.addEventListener('input', filter);
    document.getElementById('filterbox').hidden = false;
    render();
    filter();  // a text the browser kept in the box from before
  } finally {
    // Until now the rows past the first few were left out of the layout.
    document.documentElement.classList.remove('loading');
  }
  setTimeout(keyed, 0);
})();
)js";

// Marks the page as one whose script is on its way, so that the rows past
// the first few are not laid out while it loads (the script puts them in as
// needed); with scripts off the mark never comes and the table is whole.
constexpr char kLoadingScript[] = "document.documentElement.classList.add('loading');";

// Texts of the book joined by a line end (kept by the table's style), the
// empty ones left out.
void JoinedTexts(std::string& out, const PageBook& b, int first, int count) {
  bool any = false;
  for (int i = first; i < first + count; ++i) {
    const auto text = static_cast<PageText>(i);
    const std::string_view bytes = b.Text(text);
    if (bytes.empty()) {
      // The bit is set here because AppendText, which sets it for the other texts, is not called
      // for an empty one; the last loop of PageRows::Append then passes over it.
      b.counted |= static_cast<uint16_t>(1u << text);  // nothing in it to count
      continue;
    }
    // The line end goes before a text, and only once another has been written, so an empty first
    // author leaves no blank line at the top of the cell.
    if (any) out += '\n';
    b.AppendText(out, text, bytes);
    any = true;
  }
}

// The number goes out unescaped, as the year and the dates do below; a value that can hold markup
// characters has to go through AppendHtmlText, as in LentToCell.
void NumberCell(std::string& out, const PageBook& b) { out += b.row.values[COL_NUMBER]; }
void TitleCell(std::string& out, const PageBook& b) { b.AppendText(out, TEXT_TITLE); }
void AuthorsCell(std::string& out, const PageBook& b) {
  JoinedTexts(out, b, TEXT_AUTHOR1, AUTHOR_COUNT);
}
template <int I>
void AuthorCell(std::string& out, const PageBook& b) {
  b.AppendText(out, static_cast<PageText>(TEXT_AUTHOR1 + I));
}
void PublisherCell(std::string& out, const PageBook& b) { b.AppendText(out, TEXT_PUBLISHER); }
void YearCell(std::string& out, const PageBook& b) { out += b.row.values[COL_YEAR]; }
void Isbn13Cell(std::string& out, const PageBook& b) {
  if (!b.row.values[COL_ISBN13].empty()) AppendHyphenatedIsbn(out, b.row.values[COL_ISBN13]);
}
void Isbn10Cell(std::string& out, const PageBook& b) {
  AppendHtmlText(out, b.row.values[COL_ISBN10]);
}
// The ISBN-13 with the ISBN-10 beside it; an ISBN that fails its check as
// it stands.
void IsbnCell(std::string& out, const PageBook& b) {
  const std::string_view isbn13 = b.row.values[COL_ISBN13], isbn10 = b.row.values[COL_ISBN10];
  // Without an ISBN-13 the ISBN-10 is the cell's main text, so it is written outside the span that
  // the style greys.
  if (isbn13.empty()) {
    Isbn10Cell(out, b);
    return;
  }
  // Kept as a place in out, not as a pointer, because out may move its storage while the number is
  // appended.
  const std::size_t start = out.size();
  AppendHyphenatedIsbn(out, isbn13);
  const std::size_t end = out.size();
  out += " <span class=\"i10\">";
  // The ISBN-10 of a 978 number is parted as the number is: its parts come
  // from the hyphenated ISBN-13 with the prefix left out, its check digit
  // its own.
  const char check = isbn10.size() == 10 ? isbn10.back() : '\0';
  // The nine digits after the prefix must be the first nine of the ISBN-10, or the hyphens of one
  // would not fit the other. The test for 978 comes first, which also makes substr(3, 9) start
  // within the text. An ISBN-10 that is not ten characters long has check set to a zero byte and
  // so takes the other branch.
  if (isbn13.substr(0, 3) == "978" && isbn10.substr(0, 9) == isbn13.substr(3, 9) &&
      ((check >= '0' && check <= '9') || check == 'X')) {
    char parts[24];  // the parts to the last hyphen, at most 13 digits and 4 hyphens
    // For 978-3-16-148410-0 the number takes 17 bytes; leaving out the four of "978-" and the last
    // digit gives 12, so the copy from start + 4 is "3-16-148410-". With the check digit X of the
    // ISBN-10 behind it the result is 3-16-148410-X.
    const std::size_t size = std::min(sizeof parts, end - start - 5);
    std::memcpy(parts, out.data() + start + 4, size);
    // The parts are taken from a copy because their source lies in out itself, whose storage may
    // move as it grows.
    out.append(parts, size);
    out += check;
  } else {
    AppendHyphenatedIsbn(out, isbn10);
  }
  out += "</span>";
}
void KeywordsCell(std::string& out, const PageBook& b) {
  bool any = false;
  for (const unsigned char k : b.book.keywords) {
    if (k == NO_KEYWORD) continue;
    // This HTML is escaped already and goes out as it is. MakeKeyword has filled the slot by now,
    // since PageRows::Append goes through the book's keywords before it calls a cell.
    const std::string& html = b.keywords[k];
    if (html.empty()) continue;
    if (any) out += ", ";
    out += html;
    any = true;
  }
}
void NotesCell(std::string& out, const PageBook& b) {
  JoinedTexts(out, b, TEXT_NOTE1, NOTE_LINES);
}
void RegisteredCell(std::string& out, const PageBook& b) {
  out += b.row.values[COL_REGISTERED_ON];
}
void DiscardedOnCell(std::string& out, const PageBook& b) {
  out += b.row.values[COL_DISCARDED_ON];
}
void LentToCell(std::string& out, const PageBook& b) {
  // The name comes from the row's values and is read as UTF-8, unlike the record's own texts,
  // which AppendText converts from Shift_JIS.
  AppendHtmlText(out, b.row.values[COL_LENT_TO]);
}
void LentOnCell(std::string& out, const PageBook& b) { out += b.row.values[COL_LENT_ON]; }
void DueOnCell(std::string& out, const PageBook& b) { out += b.row.values[COL_DUE_ON]; }

// 1234567 as "1,234,567".
std::string Count(int64_t n) {
  std::string digits = std::to_string(n), text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits still to come are a multiple of three: of the seven digits
    // of 1234567 that is before the second (six left) and the fifth (three left). A minus sign
    // would be counted as a digit, so n must not be negative.
    if (i > 0 && (digits.size() - i) % 3 == 0) text.push_back(',');
    text.push_back(digits[i]);
  }
  return text;
}

std::string Books(int64_t n) { return Count(n) + (n == 1 ? " book" : " books"); }

std::string IsoDate(const Date& date) {
  char text[16];
  // The remainders bound the width whatever the date holds: at most 13 characters, signs included,
  // and the closing zero, within the 16 bytes of text.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year % 10000, date.month % 100,
                date.day % 100);
  return text;
}

// One block of the summary: a bar for each label, as long as its share of
// the largest.
void AppendBars(std::string& out, std::string_view title,
                const std::vector<std::pair<std::string, int64_t>>& bars) {
  out += "<section><h2>";
  // The title goes out unescaped, so it has to be a fixed text of the program; the labels come
  // from the catalogue and are escaped below.
  out += title;
  out += "</h2>";
  if (bars.empty()) {
    out += "<p class=\"facts\">none</p></section>\n";
    return;
  }
  // Starting from 1 keeps the division below from dividing by zero when the counts are all 0.
  int64_t most = 1;
  for (const auto& bar : bars) most = std::max(most, bar.second);
  out += "<div class=\"bars\">";
  for (const auto& [label, n] : bars) {
    char width[16];
    // The width is a percentage with one decimal: 30 books beside a largest count of 120 give
    // "25.0", and the largest bar itself "100.0".
    std::snprintf(width, sizeof width, "%.1f", 100.0 * static_cast<double>(n) / most);
    out += "<span class=\"label\">";
    AppendHtmlText(out, label);
    out += "</span><span class=\"track\"><span class=\"fill\" style=\"width:";
    out += width;
    out += "%\"></span></span><span class=\"n\">";
    out += Count(n);
    out += "</span>";
  }
  out += "</div></section>\n";
}

void AppendSummary(std::string& out, const PageTally& tally, const KeywordTable& keywords) {
  std::vector<std::pair<std::string, int64_t>> decades;
  // Every decade from the first to the last, those without books too.
  const auto& counts = tally.decades();
  // The keys are multiples of ten in rising order, so steps of ten from the first meet each of
  // them: books of 1987 and 2005 give bars for the 1980s, the 1990s with 0, and the 2000s. Without
  // books of a known year there is no first key to start from, and AppendBars writes "none".
  if (!counts.empty())
    for (int decade = counts.begin()->first; decade <= counts.rbegin()->first; decade += 10) {
      const auto it = counts.find(decade);
      decades.emplace_back(std::to_string(decade) + "s", it == counts.end() ? 0 : it->second);
    }
  out += "<div class=\"summary\">\n";
  AppendBars(out, "Books by decade", decades);
  AppendBars(out, "Keywords", tally.Keywords(keywords));
  AppendBars(out, "Publishers", tally.Publishers());
  out += "</div>\n";
}

void AppendHead(std::string& out, const PageHead& head, const PageTally& tally) {
  out += "<h1>";
  AppendHtmlText(out, PrintableText(head.catalogue));
  out += "</h1>\n<p class=\"facts\">";
  out += IsoDate(head.date);
  out += " · ";
  out += Books(tally.books());
  out += " (";
  // The stock is what is left after the discarded books, so a book without a known year counts as
  // in stock.
  out += Count(tally.books() - tally.discarded());
  out += " in stock, ";
  out += Count(tally.discarded());
  out += " discarded)</p>\n";
  if (!head.conditions.empty()) {
    out += "<p class=\"facts\">Books: ";
    AppendHtmlText(out, head.conditions);
    out += "</p>\n";
  }
  // The notice needs more than LARGE_PAGE_BOOKS books; a page of just that many goes without it.
  if (tally.books() > LARGE_PAGE_BOOKS)
    out += "<p class=\"large\">This page is large (" + Books(tally.books()) +
           "): a browser may be slow to open, filter and sort it. The file holds every book.</p>\n";
}

// Numeric columns to the right, by their place in this table.
void AppendColumnStyle(std::string& out, const std::vector<int>& columns) {
  // A place in the list becomes a child number counted from 1. With the default columns the number
  // stands first and the year fifth, so the rules name td:nth-child(1) and td:nth-child(5). The
  // rules depend on the order chosen, which is why they are not part of kStyle.
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (PageColumns()[columns[i]].numeric)
      out += "td:nth-child(" + std::to_string(i + 1) + ") { text-align: right; }\n";
}

}  // namespace

const std::vector<PageColumn>& PageColumns() {
  // Built at the first call and kept until the program ends, so references to it and its entries
  // stay valid. Lists of columns hold places in this table, not names. Of the two flags that end
  // an entry, the first lets the page's filter search the column, and the second has it sorted as
  // numbers and set to the right.
  static const std::vector<PageColumn> columns = {
      {"number", "No.", NumberCell, false, true},
      {"title", "Title", TitleCell, true, false},
      {"authors", "Authors", AuthorsCell, true, false},
      {"author1", "Author 1", AuthorCell<0>, true, false},
      {"author2", "Author 2", AuthorCell<1>, true, false},
      {"author3", "Author 3", AuthorCell<2>, true, false},
      {"publisher", "Publisher", PublisherCell, true, false},
      {"year", "Year", YearCell, false, true},
      {"isbn", "ISBN", IsbnCell, false, false},
      {"isbn13", "ISBN-13", Isbn13Cell, false, false},
      {"isbn10", "ISBN-10", Isbn10Cell, false, false},
      {"keywords", "Keywords", KeywordsCell, true, false},
      {"notes", "Notes", NotesCell, true, false},
      {"registered_on", "Registered", RegisteredCell, false, false},
      {"discarded_on", "Discarded", DiscardedOnCell, false, false},
      {"lent_to", "Lent to", LentToCell, true, false},
      {"lent_on", "Lent on", LentOnCell, false, false},
      {"due_on", "Due", DueOnCell, false, false},
  };
  return columns;
}

std::vector<int> DefaultPageColumns() {
  std::vector<int> columns;
  std::string error;
  // The result is not looked at, so these names have to match those in PageColumns(): the parser
  // stops at a name it does not know, and the list would end before it.
  ParsePageColumns("number,title,authors,publisher,year,isbn,keywords,notes", columns, error);
  return columns;
}

bool ParsePageColumns(std::string_view list, std::vector<int>& columns, std::string& error) {
  columns.clear();
  const auto& known = PageColumns();
  for (std::size_t start = 0;;) {
    // Without a further comma find gives npos, which min turns into the end of the list, so the
    // last name needs no case of its own. An empty list, two commas in a row and a comma at the
    // end all give an empty name, which is refused below.
    const std::size_t comma = std::min(list.find(',', start), list.size());
    const std::string_view name = list.substr(start, comma - start);
    const auto it = std::find_if(known.begin(), known.end(),
                                 [&](const PageColumn& c) { return c.name == name; });
    if (it == known.end()) {
      // The message lists the known names, so a user can correct the option from it. On this or
      // the next error columns still holds the names read before, and a caller must go by the
      // result.
      std::string names;
      for (const PageColumn& c : known) names += (names.empty() ? "" : ",") + std::string(c.name);
      error = name.empty() ? "an empty column name in --columns"
                           : "unknown column '" + PrintableText(name) + "' (" + names + ")";
      return false;
    }
    const int index = static_cast<int>(it - known.begin());
    if (std::find(columns.begin(), columns.end(), index) != columns.end()) {
      // The name needs no PrintableText here, since it equals one of the known names.
      error = "column '" + std::string(name) + "' named twice";
      return false;
    }
    columns.push_back(index);
    if (comma == list.size()) return true;
    start = comma + 1;
  }
}

void PageTally::Add(std::string_view publisher, int16_t year, const unsigned char* keywords) {
  ++books_;
  // A discarded book carries a mark in place of its year, so it has no decade, but its publisher
  // and keywords are still counted. A year of 0 or below other than the mark adds to no decade
  // either.
  if (year == YEAR_DISCARDED)
    ++discarded_;
  else if (year > 0)
    ++decades_[year / 10 * 10];
  // Publishers are told apart by their bytes as stored; converting them is left to Publishers(),
  // which does it for at most ten.
  if (!publisher.empty()) ++publishers_[std::string(publisher)];
  // The pointer must lead to KEYWORD_COUNT bytes. A keyword entered twice in one book counts
  // twice.
  for (int i = 0; i < KEYWORD_COUNT; ++i)
    if (keywords[i] != NO_KEYWORD) ++keywords_[keywords[i]];
}

namespace {

// The ten largest of counts, most first, ties in order of their text.
std::vector<std::pair<std::string, int64_t>> Largest(
    std::vector<std::pair<std::string, int64_t>> counts) {
  // With the text as second key, equal counts come out in the same order on each run. The text is
  // compared byte by byte in the form it is passed in: Shift_JIS from Publishers(), UTF-8 from
  // Keywords().
  auto first = [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  };
  const std::size_t kept = std::min<std::size_t>(counts.size(), 10);
  // Only the first kept places come out sorted; what follows is in no set order and is cut off by
  // the resize.
  std::partial_sort(counts.begin(), counts.begin() + static_cast<std::ptrdiff_t>(kept), counts.end(),
                    first);
  counts.resize(kept);
  return counts;
}

std::string Utf8(std::string_view sjis) {
  std::string text;
  // This count is thrown away, because bad bytes are added up where the rows are made and the
  // summary must not add to them again.
  std::size_t bad = 0;
  SjisTable::Get().ToUtf8(sjis, text, bad);
  return text;
}

}  // namespace

std::vector<std::pair<std::string, int64_t>> PageTally::Publishers() const {
  // The largest are chosen first, so that only they are converted.
  std::vector<std::pair<std::string, int64_t>> counts(publishers_.begin(), publishers_.end());
  counts = Largest(std::move(counts));
  for (auto& [text, n] : counts) text = Utf8(text);
  return counts;
}

std::vector<std::pair<std::string, int64_t>> PageTally::Keywords(
    const KeywordTable& keywords) const {
  std::vector<std::pair<std::string, int64_t>> counts;
  // A keyword is one byte in a record, so 256 slots cover its values. The slot of NO_KEYWORD stays
  // at 0, since Add leaves it out.
  for (int k = 0; k < 256; ++k)
    // A slot without a text shows in no row either.
    if (keywords_[k] > 0 && !keywords.Text(k).empty())
      counts.emplace_back(Utf8(keywords.Text(k)), keywords_[k]);
  return Largest(std::move(counts));
}

namespace {

// Whether text[i] begins a well-formed three-byte UTF-8 character, every one
// of them printable (the form of nearly all Japanese text): its lead byte,
// and the second byte's range for the two leads that limit it.
bool ThreeByteCharacter(std::string_view text, std::size_t i) {
  // The length is tested before the bytes are read, so a character cut off at the end of the text
  // is refused.
  if (i + 3 > text.size()) return false;
  const auto lead = static_cast<unsigned char>(text[i]);
  const auto second = static_cast<unsigned char>(text[i + 1]);
  const auto third = static_cast<unsigned char>(text[i + 2]);
  if (lead < 0xE0 || lead > 0xEF || (second & 0xC0) != 0x80 || (third & 0xC0) != 0x80) return false;
  // After E0 a second byte below A0 would be an overlong form, and after ED one from A0 on a
  // surrogate. So E3 81 82 passes and ED A0 80 does not.
  return (lead != 0xE0 || second >= 0xA0) && (lead != 0xED || second < 0xA0);
}

}  // namespace

// Appends UTF-8 text with markup characters escaped and unprintable ones as '?'. Bytes that need
// no change are gathered and appended in one piece: "A&B" goes out as "A", the entity, then "B".
// The apostrophe is not escaped, so the result suits an element's text or an attribute in double
// quotes, not one in single quotes. The text must not lie in out, which may move its storage as it
// grows.
void AppendHtmlText(std::string& out, std::string_view text) {
  std::size_t run = 0;  // the start of the bytes that go out as they stand
  auto flush = [&](std::size_t end) { out.append(text.data() + run, end - run); };
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const char* reference = c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;"
                            : c == '"' ? "&quot;" : nullptr;
    if (reference != nullptr) {
      flush(i);
      out += reference;
      run = ++i;
    } else if (c >= 0x20 && c < 0x7F) {
      ++i;
    } else if (ThreeByteCharacter(text, i)) {
      i += 3;
    } else {
      bool shown = false;
      // PrintableCharacter tells how many bytes it looked at and whether they may be shown. Those
      // that may stay in the current run; the others become a single '?', however many bytes they
      // take.
      const std::size_t length = PrintableCharacter(text, i, shown);
      if (!shown) {
        flush(i);
        out.push_back('?');
        run = i + length;
      }
      i += length;
    }
  }
  // Appends what follows the last replaced character, or the whole text when nothing was replaced.
  flush(text.size());
}

// Converts and escapes in one pass, writing straight into out; for the usual characters no string
// is made in between. As in AppendHtmlText, the source must not lie in out.
void AppendHtmlSjis(std::string& out, std::string_view sjis, std::size_t& bad_bytes) {
  const SjisTable& table = SjisTable::Get();
  const auto* s = reinterpret_cast<const unsigned char*>(sjis.data());
  const std::size_t n = sjis.size();
  // Room for the longest result, cut back at the end: no byte becomes more
  // than an entity's six bytes.
  std::size_t at = out.size();
  out.resize(at + 6 * n);
  // Taken after the resize, which may move the storage; out must not change its size again until
  // the loop is done.
  char* o = out.data();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b = s[i];
    if (b >= 0x20 && b < 0x7F) {
      const char* reference = b == '&' ? "&amp;" : b == '<' ? "&lt;" : b == '>' ? "&gt;"
                              : b == '"' ? "&quot;" : nullptr;
      if (reference == nullptr) {
        o[at++] = static_cast<char>(b);
      } else {
        const std::size_t length = std::strlen(reference);
        std::memcpy(o + at, reference, length);
        at += length;
      }
      ++i;
      continue;
    }
    // A double-byte character of three UTF-8 bytes (nearly every one) is
    // printable; anything else goes out as its UTF-8 form would.
    if (i + 1 < n) {
      // Zero means that the pair has no three-byte form. Otherwise the value holds the UTF-8 bytes
      // in the order they have in memory, so the first three can be copied as they are.
      if (const uint32_t three = table.ThreeBytes(b, s[i + 1])) {
        std::memcpy(o + at, &three, 3);
        at += 3;
        i += 2;
        continue;
      }
    }
    // A lead byte without a valid trail byte is taken alone, so the byte behind it is read afresh:
    // in 81 3C the 3C is still seen as a less-than sign and escaped.
    const bool pair = IsLeadByte(b) && i + 1 < n && IsTrailByte(s[i + 1]);
    const std::size_t length = pair ? 2 : 1;
    std::string utf8, html;
    table.ToUtf8(sjis.substr(i, length), utf8, bad_bytes);
    AppendHtmlText(html, utf8);  // at most three bytes: a character or '?'
    // The room reserved above covers this too: one or two source bytes have 6 or 12 bytes set
    // aside.
    std::memcpy(o + at, html.data(), html.size());
    at += html.size();
    i += length;
  }
  out.resize(at);
}

void AppendPageStart(std::string& out, const PageHead& head, const PageTally& tally,
                     const KeywordTable& keywords, const std::vector<int>& columns) {
  out += "<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<meta name=\"generator\" content=\"tomel export\">\n<title>";
  AppendHtmlText(out, PrintableText(head.catalogue));
  out += " – Tomel</title>\n<style>";
  out += kStyle;
  // These rules have to follow kStyle, inside the same element, so that they win over its left
  // alignment.
  AppendColumnStyle(out, columns);
  out += "</style>\n<script>";
  // This runs in the head, before the browser comes to the rows, so the style's rule for
  // html.loading already holds when they arrive. The script at the page's end takes the mark off
  // again.
  out += kLoadingScript;
  out += "</script>\n</head>\n<body>\n<header>\n";
  AppendHead(out, head, tally);
  out += "</header>\n";
  AppendSummary(out, tally, keywords);
  // The filter box is hidden in the markup and shown by the script, so a browser without scripts
  // offers no box that does nothing.
  out += "<div class=\"tools\"><label id=\"filterbox\" hidden>Filter "
         "<input id=\"filter\" type=\"search\" autocomplete=\"off\" "
         "placeholder=\"title, author, publisher, keyword, notes\"></label>"
         "<span id=\"count\"><span id=\"shown\">";
  // The count is that of the whole table, which is right without the script; with it, render()
  // replaces the number in this element.
  out += Count(tally.books());
  out += "</span> of ";
  out += Books(tally.books());
  out += " shown</span></div>\n<table id=\"books\">\n<thead><tr>";
  for (int c : columns) {
    const PageColumn& column = PageColumns()[c];
    out += "<th";
    // The script reads these two attributes: data-filter picks the cells whose text the filter
    // searches, and data-numeric makes a click on the head sort by number instead of by text.
    if (column.filtered) out += " data-filter";
    if (column.numeric) out += " data-numeric";
    out += '>';
    out += column.heading;
    out += "</th>";
  }
  // The table's body stays open here for the rows.
  out += "</tr></thead>\n<tbody>\n";
}

namespace {

// Where a text lies in a book, and its room there.
struct TextPlace {
  const char* bytes;
  std::size_t width;
};

// The comparisons rest on the order of PageText: the title, the authors, the publisher, then the
// notes. A text added to the enum needs its case here, or it is taken for a line of the notes. The
// widths come from sizeof, so these fields have to stay arrays in BookRecord.
TextPlace PlaceOf(const BookRecord& book, PageText text) {
  if (text == TEXT_TITLE) return {book.title, sizeof book.title};
  if (text < TEXT_PUBLISHER) return {book.authors[text - TEXT_AUTHOR1], sizeof book.authors[0]};
  if (text == TEXT_PUBLISHER) return {book.publisher, sizeof book.publisher};
  return {book.notes[text - TEXT_NOTE1], sizeof book.notes[0]};
}

}  // namespace

// The view points into the record. StretchRows::Append fills the same record again for the next
// book, so a view must not be kept beyond its row.
std::string_view PageBook::Text(PageText text) const {
  const TextPlace place = PlaceOf(book, text);
  return BoundedText(place.bytes, place.width);
}

void PageBook::AppendText(std::string& out, PageText text) const {
  AppendText(out, text, Text(text));
}

void PageBook::AppendText(std::string& out, PageText text, std::string_view bytes) const {
  // One bit for each text, so the mask of 16 bits limits PageText to 16 values.
  const uint16_t bit = static_cast<uint16_t>(1u << text);
  std::size_t again = 0;  // a text shown twice counts once
  // For a text shown before, as when both authors and author1 are chosen, the bad bytes go to
  // again, which is dropped.
  AppendHtmlSjis(out, bytes, counted & bit ? again : bad_bytes);
  counted |= bit;
}

PageRows::PageRows(const std::vector<int>& columns, const KeywordTable& keywords)
    : columns_(columns), dictionary_(keywords) {
  // MakeBookRow is given these parts and need not make what no cell reads: the texts are taken
  // from the record, and the keywords from the HTML kept here.
  parts_.texts = false;
  parts_.keywords = false;
  parts_.dates = false;
  for (int c : columns) {
    const PageColumn& column = PageColumns()[c];
    // Columns are recognised by their cell function. A new cell that reads COL_REGISTERED_ON or
    // COL_DISCARDED_ON must be added to this test, or the dates may not be made for it.
    if (column.cell == RegisteredCell || column.cell == DiscardedOnCell) parts_.dates = true;
  }
}

// Makes a keyword's HTML at its first use and keeps it for later rows. Its bad bytes are kept
// beside it, because the conversion happens once while each row with the keyword has to add them.
void PageRows::MakeKeyword(int k) {
  std::string utf8;
  SjisTable::Get().ToUtf8(dictionary_.Text(k), utf8, keyword_bad_bytes_[k]);
  AppendHtmlText(keywords_[k], utf8);
  // A flag of its own is needed, since a keyword without text leaves its HTML empty and would
  // otherwise be made again for each row.
  keyword_made_[k] = true;
}

void PageRows::Append(std::string& out, const BookRecord& book, const BookRow& row,
                      std::size_t& bad_bytes) {
  // This has to come before the cells, which read keywords_. It also counts the keywords' bad
  // bytes when no column shows them.
  for (const unsigned char k : book.keywords) {
    if (k == NO_KEYWORD) continue;
    if (!keyword_made_[k]) MakeKeyword(k);
    bad_bytes += keyword_bad_bytes_[k];
  }
  // Starts at zero for each row; the cells set its bits through the reference in page_book, and
  // the loop at the end reads them.
  uint16_t counted = 0;
  const PageBook page_book{book, row, keywords_, bad_bytes, counted};
  // The style greys rows of this class and puts "(discarded)" behind their first cell, so the mark
  // shows whichever columns are chosen.
  out += row.values[COL_DISCARDED] == "true" ? "<tr class=\"discarded\">" : "<tr>";
  for (int c : columns_) {
    out += "<td>";
    PageColumns()[c].cell(out, page_book);
    out += "</td>";
  }
  out += "</tr>\n";
  // The texts no column shows (or an empty one, which counts nothing), only
  // counted.
  const SjisTable& table = SjisTable::Get();
  // With this loop the number of bad bytes reported for the texts does not depend on the columns
  // chosen.
  for (int t = 0; t < PAGE_TEXTS; ++t) {
    if (counted & (1u << t)) continue;
    const TextPlace place = PlaceOf(book, static_cast<PageText>(t));
    // The field is checked at its full width first, and its text is bounded and counted only when
    // that check fails.
    if (!table.FieldSound(place.bytes, place.width))
      bad_bytes += table.BadBytes(BoundedText(place.bytes, place.width));
  }
}

void AppendPageEnd(std::string& out) {
  out += "</tbody>\n</table>\n<script>";
  // The script stands behind the table because it looks the table up and gathers its rows as soon
  // as it runs. It goes out as it is, so its text must not contain the tag that closes a script.
  out += kScript;
  out += "</script>\n</body>\n</html>\n";
}

}  // namespace tomel
