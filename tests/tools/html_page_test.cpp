// The HTML page's pieces: escaping, the columns, the head's
// counts and the summary (the whole export in export_test.cpp; the page in a
// real browser in tests/browser).
#include <gtest/gtest.h>

#include <cstring>

#include "console/codec.h"
#include "console/sjis_table.h"
#include "tools/catalogue_fixture.h"
#include "tools/html_page.h"

namespace tomel {
namespace {

TEST(HtmlPageTest, TextIsEscapedAndControlCharactersShownAsQuestionMarks) {
  struct Case {
    const char* text;
    const char* html;
  } cases[] = {
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"Tom & \"Jerry\" 'quoted'", "Tom &amp; &quot;Jerry&quot; 'quoted'"},
      {"\x1b[31mred\x07", "?[31mred?"},
      {"tab\there\r\n", "tab?here??"},
      {"del\x7f", "del?"},
      {"C1 \xc2\x85 \xc2\x9f end", "C1 ? ? end"},  // NEL and APC
      {"lone \xff and \xe7\x8c", "lone ? and ??"},
      {"吾輩は猫である ＡＢＣ", "吾輩は猫である ＡＢＣ"},
      {"\xef\xbf\xbd", "\xef\xbf\xbd"},  // U+FFFD of a bad Shift-JIS byte
  };
  for (const Case& c : cases) {
    std::string out = "x";
    AppendHtmlText(out, c.text);
    EXPECT_EQ(out, std::string("x") + c.html) << c.text;
  }
}

// The page's texts go from Shift-JIS straight to HTML; they must come out
// as the UTF-8 form of the same bytes would.
std::string HtmlOfUtf8Form(std::string_view sjis, std::size_t& bad_bytes) {
  std::string utf8, html;
  SjisTable::Get().ToUtf8(sjis, utf8, bad_bytes);
  AppendHtmlText(html, utf8);
  return html;
}

TEST(HtmlPageTest, ShiftJisTextBecomesTheHtmlOfItsUtf8Form) {
  std::vector<std::string> texts = {"<a href=\"x\">&amp;</a>", "\x1b[31m\x7f\t",
                                    "\x82\xa0\x81", "\x81\x7f\x81", "\xa0\x80\xfd\xfe\xff"};
  for (int b = 1; b < 256; ++b) {
    texts.push_back(std::string(1, static_cast<char>(b)));
    texts.push_back(std::string(1, static_cast<char>(b)) + "A<");
  }
  for (int lead = 0x81; lead <= 0xFC; ++lead)
    for (int trail = 1; trail < 256; ++trail)
      texts.push_back({static_cast<char>(lead), static_cast<char>(trail), '&'});
  for (const std::string& text : texts) {
    std::size_t expected_bad = 0, bad = 0;
    const std::string expected = "x" + HtmlOfUtf8Form(text, expected_bad);
    std::string out = "x";
    AppendHtmlSjis(out, text, bad);
    ASSERT_EQ(out, expected) << ::testing::PrintToString(text);
    ASSERT_EQ(bad, expected_bad) << ::testing::PrintToString(text);
  }
}

// A row counts each bad byte of the book once, whichever columns show it:
// a text shown twice, a text no column shows, a keyword on many books.
TEST(HtmlPageTest, ARowCountsEachBadByteOnceWhateverItsColumns) {
  BookRecord book{};
  std::strcpy(book.title, "T\xff");
  std::strcpy(book.authors[1], "\x81");
  std::strcpy(book.publisher, "P\x80\xa0");
  std::strcpy(book.notes[3], "n\xfd\xfe");
  std::strcpy(book.isbn, "4\xff");
  book.year = 2001;
  KeywordTable keywords;
  std::strcpy(keywords.slots[7].data(), "k\xff");
  std::memset(book.keywords, NO_KEYWORD, sizeof book.keywords);
  book.keywords[0] = book.keywords[4] = 7;
  BookRow full;
  std::size_t expected = 0;
  MakeBookRow(book, 0, keywords, TextEncoding::UTF8, full, expected);
  ASSERT_GT(expected, 0u);
  for (const char* list : {"number,title,authors,publisher,notes,keywords", "title,authors,author2",
                           "number", "author1,author2,author3,authors,notes"}) {
    std::vector<int> columns;
    std::string error;
    ASSERT_TRUE(ParsePageColumns(list, columns, error)) << error;
    PageRows rows(columns, keywords);
    BookRow row;
    std::size_t bad = 0;
    std::string out;
    for (int n = 0; n < 3; ++n) {  // the keyword's bytes count for every book
      MakeBookRow(book, n, keywords, TextEncoding::UTF8, row, bad, rows.parts());
      rows.Append(out, book, row, bad);
    }
    EXPECT_EQ(bad, 3 * expected) << list;
  }
}

TEST(HtmlPageTest, ColumnListsAreReadByName) {
  std::vector<int> columns;
  std::string error;
  ASSERT_TRUE(ParsePageColumns("number,title,author1,year", columns, error)) << error;
  std::vector<std::string_view> names;
  for (int c : columns) names.push_back(PageColumns()[c].name);
  EXPECT_EQ(names, (std::vector<std::string_view>{"number", "title", "author1", "year"}));

  struct Case {
    const char* list;
    const char* error;
  } wrong[] = {
      {"title,shelf", "unknown column 'shelf' (number,title,authors,"},
      {"title,,year", "an empty column name in --columns"},
      {"", "an empty column name in --columns"},
      {"title,", "an empty column name in --columns"},
      {"title,year,title", "column 'title' named twice"},
      {"Title", "unknown column 'Title'"},
      {"\x1b]0;x", "unknown column '?]0;x'"},
  };
  for (const Case& c : wrong) {
    EXPECT_FALSE(ParsePageColumns(c.list, columns, error)) << c.list;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}

TEST(HtmlPageTest, TheSummaryCountsDecadesKeywordsAndTheTenLargestPublishers) {
  PageTally tally;
  const unsigned char none[KEYWORD_COUNT] = {255, 255, 255, 255, 255, 255};
  const unsigned char some[KEYWORD_COUNT] = {0, 2, 3, 255, 255, 255};
  // Publisher k has k + 1 books, but the last two have as many as the one
  // before them, to be ordered by their text.
  const std::vector<std::string> publishers = {"A", "B", "C", "D", "E", "F",
                                               "G", "H", "I", "K", "J", "L"};
  const std::vector<int> books = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 11};
  for (std::size_t p = 0; p < publishers.size(); ++p)
    for (int k = 0; k < books[p]; ++k) tally.Add(publishers[p], 1995, none);
  tally.Add("", 1960, some);
  tally.Add(Utf8ToSjis("岩波書店"), YEAR_DISCARDED, some);
  tally.Add("", 0, none);  // a year of 0 counts in no decade

  EXPECT_EQ(tally.books(), 80);
  EXPECT_EQ(tally.discarded(), 1);
  EXPECT_EQ(tally.decades(), (std::map<int, int64_t>{{1960, 1}, {1990, 77}}));
  const auto top = tally.Publishers();
  ASSERT_EQ(top.size(), 10u);
  EXPECT_EQ(top[0], (std::pair<std::string, int64_t>{"J", 11}));
  EXPECT_EQ(top[1], (std::pair<std::string, int64_t>{"L", 11}));
  EXPECT_EQ(top[2], (std::pair<std::string, int64_t>{"K", 10}));
  EXPECT_EQ(top[9].first, "C");

  KeywordTable keywords{};
  for (int k : {0, 3}) {
    const std::string text = Utf8ToSjis(k == 0 ? "小説" : "歴史");
    std::memcpy(keywords.slots[k].data(), text.c_str(), text.size() + 1);
  }
  // Slot 2 has no text and shows in no row: it is left out.
  EXPECT_EQ(tally.Keywords(keywords),
            (std::vector<std::pair<std::string, int64_t>>{{"小説", 2}, {"歴史", 2}}));

  std::string page;
  AppendPageStart(page, {"/home/me/本/\x1b[2J", {2026, 12, 20}, ""}, tally, keywords,
                  DefaultPageColumns());
  EXPECT_NE(page.find("<h1>/home/me/本/?[2J</h1>"), std::string::npos) << page;
  EXPECT_NE(page.find("2026-12-20 · 80 books (79 in stock, 1 discarded)"), std::string::npos);
  // Every decade from the first to the last, with a bar for each.
  for (const char* decade : {"1960s", "1970s", "1980s", "1990s"})
    EXPECT_NE(page.find(std::string("<span class=\"label\">") + decade), std::string::npos);
  EXPECT_NE(page.find("<span class=\"fill\" style=\"width:100.0%\"></span></span><span "
                      "class=\"n\">77</span>"),
            std::string::npos);
  EXPECT_EQ(page.find("class=\"large\""), std::string::npos);
  EXPECT_EQ(page.find("Books: "), std::string::npos);
}

TEST(HtmlPageTest, APageOfManyBooksSaysItIsLargeAndTheConditionsAreShown) {
  const unsigned char none[KEYWORD_COUNT] = {255, 255, 255, 255, 255, 255};
  for (int64_t books : {LARGE_PAGE_BOOKS, LARGE_PAGE_BOOKS + 1}) {
    PageTally tally;
    for (int64_t n = 0; n < books; ++n) tally.Add("", 2000, none);
    std::string page;
    AppendPageStart(page, {"books", {2026, 1, 2}, "title holds <猫>"}, tally, KeywordTable{},
                    DefaultPageColumns());
    EXPECT_EQ(page.find("class=\"large\"") != std::string::npos, books > LARGE_PAGE_BOOKS);
    EXPECT_NE(page.find("<p class=\"facts\">Books: title holds &lt;猫&gt;</p>"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace tomel
