// tomel export: the spreadsheet CSV, JSON in cp932, record files that
// disagree, the stamp dates and the texts that must be quoted or escaped.
#include <gtest/gtest.h>

#include <algorithm>

#include "console/codec.h"
#include "tools/catalogue_fixture.h"
#include "tools/catalogue_rows.h"
#include "tools/command_line.h"
#include "tools/html_page.h"
#include "tools/tool_run.h"

namespace tomel {
namespace {

using testing::RawBook;
using testing::RunTool;
using testing::TempDir;

// The fields of every CSV record of text.
std::vector<std::vector<std::string>> CsvRecords(std::string_view text) {
  // error is checked while Next returns true, and a record that sets it fails the test without
  // ending the loop, so the remaining records are still gathered for the caller.
  std::vector<std::vector<std::string>> records;
  CsvReader reader(text);
  std::vector<std::string> fields;
  int line = 0;
  std::string error;
  while (reader.Next(fields, line, error)) {
    EXPECT_EQ(error, "") << line;
    records.push_back(fields);
  }
  return records;
}

// Google Test builds a new fixture object for each test, so each one works in its own dir. Export
// wraps the options it is given between the command name and the catalogue's path, so a test
// passes options alone and can call it repeatedly on one catalogue.
class ExportTest : public ::testing::Test {
 protected:
  // args is a copy, so the insertions leave the caller's list as it was; tests that loop over
  // option lists rely on this.
  testing::ToolResult Export(std::vector<std::string> args) {
    args.insert(args.begin(), "export");
    args.push_back(dir.path());
    return RunTool(args);
  }
  TempDir dir;
};

// Texts a spreadsheet would take for formulas, an ISBN with a leading zero,
// and a text holding line ends.
std::vector<RawBook> AwkwardBooks() {
  // The notes cover the guard's cases in turn: a leading tab, a leading carriage return, an
  // apostrophe that needs no guard, and a CR LF inside the text. The publisher holds its equals
  // sign in the middle, where it starts no formula.
  RawBook formulas;
  formulas.title = "=HYPERLINK(\"http://x\",\"y\")";
  formulas.authors = {"+81 3", "-1", "@SUM(A1)"};
  formulas.publisher = "a=b";
  formulas.isbn = "0140268863";
  formulas.notes[0] = "\tTAB";
  formulas.notes[1] = "\rCR";
  formulas.notes[2] = "'quoted";
  formulas.notes[3] = "一行目\r\n二行目";
  RawBook plain;
  plain.title = "Plain";
  plain.isbn = "4101010013";
  return {formulas, plain};
}

TEST_F(ExportTest, ExcelCsvHasAByteOrderMarkIsbnFormulasAndGuardedFormulas) {
  testing::WriteCatalogue(dir, AwkwardBooks());
  auto r = Export({"--excel"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // rfind with position 0 tries a match at the very start and nowhere else, so this reads as
  // "begins with".
  ASSERT_EQ(r.out.rfind("\xEF\xBB\xBFnumber,title,", 0), 0u) << r.out.substr(0, 40);
  // The raw bytes of the first book's ISBN cells, quoted as RFC 4180 asks.
  EXPECT_NE(r.out.find(",\"=\"\"0140268863\"\"\",\"=\"\"9780140268867\"\"\","), std::string::npos)
      << r.out;

  auto records = CsvRecords(r.out);
  // One header and two books. This is an ASSERT because the lines below index into records.
  ASSERT_EQ(records.size(), 3u);
  // The names must match exactly, so the reader has to drop the byte order mark; otherwise it
  // would cling to the first column's name.
  EXPECT_EQ(records[0], std::vector<std::string>(ColumnNames().begin(), ColumnNames().end()));
  const auto& f = records[1];
  EXPECT_EQ(f[COL_TITLE], "'=HYPERLINK(\"http://x\",\"y\")");
  EXPECT_EQ(f[COL_AUTHOR1], "'+81 3");
  EXPECT_EQ(f[COL_AUTHOR1 + 1], "'-1");
  EXPECT_EQ(f[COL_AUTHOR1 + 2], "'@SUM(A1)");
  EXPECT_EQ(f[COL_PUBLISHER], "a=b");
  // CsvReader has already undone the CSV quoting: the raw cell "=""0140268863""" becomes
  // ="0140268863", a formula yielding text, which keeps the leading zero.
  EXPECT_EQ(f[COL_ISBN10], "=\"0140268863\"");
  // The ISBN-13 is worked out from the ISBN-10. The digits 978014026886, weighted 1 and 3 by
  // turns, add up to 113, so the check digit is 10 - 3 = 7.
  EXPECT_EQ(f[COL_ISBN13], "=\"9780140268867\"");
  EXPECT_EQ(f[COL_NOTE1], "'\tTAB");
  EXPECT_EQ(f[COL_NOTE1 + 1], "'\rCR");
  EXPECT_EQ(f[COL_NOTE1 + 2], "'quoted");  // no formula: left as it is
  EXPECT_EQ(f[COL_NOTE1 + 3], "一行目\r\n二行目");
  EXPECT_EQ(f[COL_YEAR], "1992");
  // A book without an ISBN has empty cells, not ="".
  RawBook none;
  testing::WriteCatalogue(dir, {none});
  auto empty = CsvRecords(Export({"--excel"}).out);
  ASSERT_EQ(empty.size(), 2u);
  EXPECT_EQ(empty[1][COL_ISBN10], "");
  EXPECT_EQ(empty[1][COL_ISBN13], "");
}

TEST_F(ExportTest, DefaultCsvStaysAsItWasAndQuotesLineEnds) {
  testing::WriteCatalogue(dir, AwkwardBooks());
  auto r = Export({});
  EXPECT_EQ(r.status, 0);
  // The output begins directly with the header's first name, so there is no byte order mark
  // without --excel.
  EXPECT_EQ(r.out.rfind("number,", 0), 0u);
  // The title is quoted because it holds commas and quotes. The texts beginning with +, - and @
  // stand bare and unguarded, and the ISBNs are plain digits.
  EXPECT_NE(r.out.find("\r\n1,\"=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\",+81 3,-1,@SUM(A1),a=b,"
                       "1992,false,0140268863,9780140268867,"),
            std::string::npos)
      << r.out;
  // A tab alone does not call for quotes, but a lone carriage return does, just as a CR LF does.
  EXPECT_NE(r.out.find(",\tTAB,\"\rCR\",'quoted,\"一行目\r\n二行目\","), std::string::npos);
}

TEST_F(ExportTest, ExcelTakesNeitherJsonNorCp932) {
  testing::WriteCatalogue(dir, AwkwardBooks());
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--excel", "--format", "json"}, {"--excel", "--encoding", "cp932"}}) {
    auto r = Export(args);
    EXPECT_EQ(r.status, 2) << args[1];
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("--excel"), std::string::npos) << r.err;
  }
  // Naming the format and encoding that --excel writes anyway is no conflict. The options are also
  // given here in their --name=value form.
  EXPECT_EQ(Export({"--excel", "--format=csv", "--encoding=utf-8"}).status, 0);
}

TEST_F(ExportTest, JsonEscapesBackslashesAndInCp932IsAscii) {
  RawBook book;
  // JSON escaping has to go by characters: done on the Shift-JIS bytes, it would take the second
  // byte for a backslash and double it.
  book.title = "表";  // 95 5C: a backslash as its second byte
  book.authors = {"a\\b", "", ""};
  book.publisher = "\"q\"";
  book.notes[0] = "a\nb";
  testing::WriteCatalogue(dir, {book});

  auto utf8 = Export({"--format", "json"});
  EXPECT_EQ(utf8.status, 0);
  EXPECT_NE(utf8.out.find(R"("title":"表","author1":"a\\b","author2":"","author3":"",)"
                          R"("publisher":"\"q\"",)"),
            std::string::npos)
      << utf8.out;
  EXPECT_NE(utf8.out.find(R"("note1":"a\u000ab",)"), std::string::npos);

  auto ascii = Export({"--format", "json", "--encoding", "cp932"});
  EXPECT_EQ(ascii.status, 0) << ascii.err;
  // Where char is signed, bytes from 0x80 up are negative and would pass the comparison; the cast
  // makes them count as 128 to 255.
  EXPECT_TRUE(std::all_of(ascii.out.begin(), ascii.out.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x80;
  })) << ascii.out;
  EXPECT_NE(ascii.out.find(R"("title":"\u8868","author1":"a\\b",)"), std::string::npos)
      << ascii.out;

  // Bytes that form no character become U+FFFD, as in UTF-8 JSON.
  auto images = testing::RawImages(book);
  // The title's bytes become 80 5C. As 80 begins no character, it is replaced alone, and 5C then
  // stands as a real backslash, which JSON doubles. The count of bad bytes is therefore 1, not 2.
  images[0][0] = '\x80';
  for (int i = 0; i < 6; ++i) dir.Write(testing::kRecordFiles[i], images[i]);
  auto bad = Export({"--format=json", "--encoding=cp932"});
  EXPECT_NE(bad.out.find(R"("title":"\ufffd\\",)"), std::string::npos) << bad.out;
  EXPECT_EQ(bad.err, "tomel export: 1 byte that form no Shift-JIS character written as U+FFFD\n");
}

TEST_F(ExportTest, RecordFilesThatDisagreeAreReportedAndTheTitleFileCounts) {
  RawBook book;
  book.title = "T";
  testing::WriteCatalogue(dir, {book, book, book});
  // size is the damaged file's new length in bytes, and books is the number still exported. It
  // follows from the title file's whole 60-byte records: 3 * 60 - 1 = 179 bytes hold two, while
  // damage to the other files leaves it at three.
  struct Case {
    const char* file;
    std::size_t size;
    int books;
  };
  const Case cases[] = {
      {"BK_TITL.DAT", 3 * 60 - 1, 2},  // one byte short: two books
      {"BK_NOTE.DAT", 2 * 480, 3},     // a record short: three books
      {"BK_KEY.DAT", 0, 3},            // empty
      {"BK_ISBN.DAT", 4 * 10, 3},      // a record too many
  };
  for (const Case& c : cases) {
    // The catalogue is written afresh for each case, so that the damage of the case before does
    // not carry over.
    testing::WriteCatalogue(dir, {book, book, book});
    std::string bytes = dir.Read(c.file);
    // resize cuts the file or pads it with '0' characters. Only the BK_ISBN.DAT case grows, from
    // 30 bytes to 40.
    bytes.resize(c.size, '0');
    dir.Write(c.file, bytes);
    auto r = Export({});
    EXPECT_EQ(r.status, 0) << c.file;
    // The header is a record too, hence one more than the books.
    EXPECT_EQ(CsvRecords(r.out).size(), static_cast<std::size_t>(c.books) + 1) << c.file;
    EXPECT_EQ(r.err, "tomel export: the record files disagree ('tomel check' tells more); the " +
                         std::to_string(c.books) + " books that BK_TITL.DAT counts are exported\n")
        << c.file;
  }
}

TEST_F(ExportTest, OnlyRealStampDatesAreExported) {
  struct Case {
    const char* stamp;
    const char* date;  // registered_on
  };
  // The February dates test the leap year rule: 2024 divides by 4; 1900 divides by 100 but not by
  // 400, so it has no 29th; 2000 divides by 400 and has one; 2026 is a common year. The others are
  // a 31st in a month of 30 days, a day 0, and an ordinary last day of the year.
  const Case cases[] = {
      {"登録日 2026年  2月 31日", ""},           {"登録日 2026年  2月 29日", ""},
      {"登録日 2024年  2月 29日", "2024-02-29"}, {"登録日 1900年  2月 29日", ""},
      {"登録日 2000年  2月 29日", "2000-02-29"}, {"登録日 2026年  4月 31日", ""},
      {"登録日 2026年 12月 31日", "2026-12-31"}, {"登録日 2026年  1月  0日", ""},
  };
  for (const Case& c : cases) {
    RawBook book;
    book.notes[7] = c.stamp;
    // Adding the label's length in bytes moves the pointer past it, so the discard note gets the
    // same date text, its leading space included, behind its own label. One table thus tests both
    // date columns.
    book.notes[6] = std::string("廃棄処理日") + (c.stamp + std::string("登録日").size());
    testing::WriteCatalogue(dir, {book});
    auto records = CsvRecords(Export({}).out);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1][COL_REGISTERED_ON], c.date) << c.stamp;
    EXPECT_EQ(records[1][COL_DISCARDED_ON], c.date) << c.stamp;
    EXPECT_EQ(records[1][COL_NOTE1 + 7], c.stamp);  // the note keeps the text
  }
}

// A row's number is written from the row before's where it is one more:
// the books a condition chooses, and the same in another order, carry
// their own numbers, in CSV and in JSON.
TEST_F(ExportTest, ChosenBooksInAnyOrderCarryTheirOwnNumbers) {
  std::vector<RawBook> books(12);
  for (int n = 0; n < 12; ++n) {
    RawBook& b = books[static_cast<std::size_t>(n)];
    // Book n has number n + 1, so the chosen ones are 1, 2, 5, 9, 10 and 11. That gives runs as
    // well as gaps, and a step from 9 to 10 where the number gains a digit.
    const bool chosen = n == 0 || n == 1 || n == 4 || n == 8 || n == 9 || n == 10;
    b.title = chosen ? "猫 " + std::to_string(n) : "犬";
    // Years fall as numbers rise, so sorting by year turns the order round and each number is
    // lower than the one before it.
    b.year = static_cast<int16_t>(2000 - n);
  }
  testing::WriteCatalogue(dir, books);
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> numbers;
  } cases[] = {
      {{"--title", "猫"}, {"1", "2", "5", "9", "10", "11"}},
      {{"--title", "猫", "--sort", "year"}, {"11", "10", "9", "5", "2", "1"}},
  };
  for (const Case& c : cases) {
    auto r = Export(c.options);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto records = CsvRecords(r.out);
    std::vector<std::string> numbers;
    // Record 0 is the header, and the number is the first column.
    for (std::size_t i = 1; i < records.size(); ++i) numbers.push_back(records[i][0]);
    EXPECT_EQ(numbers, c.numbers) << c.options.size();
    std::vector<std::string> options = c.options;
    options.insert(options.end(), {"--format", "json"});
    r = Export(options);
    ASSERT_EQ(r.status, 0) << r.err;
    numbers.clear();
    // The searched text {"number": is 10 characters long. Adding 10 puts at on the number's first
    // digit and also past this match, without which the loop would find the same one for ever.
    for (std::size_t at = 0; (at = r.out.find("{\"number\":", at)) != std::string::npos;) {
      at += 10;
      numbers.push_back(r.out.substr(at, r.out.find(',', at) - at));
    }
    EXPECT_EQ(numbers, c.numbers) << c.options.size();
  }
}

// For 978410101009 the weighted sum is 80, so 10 less its last digit gives 10, which has to become
// 0.
TEST(IsbnFormsTest, Isbn13CheckDigitOfZero) {
  // The weighted sum ends in 0: the check digit is 0, not 10.
  EXPECT_EQ(Isbn13FromIsbn10("4101010099"), "9784101010090");
  EXPECT_EQ(Isbn13FromIsbn10("0140268863"), "9780140268867");
  std::string reason;
  // ISBN-10 has a check digit of its own, modulo 11, so it is computed anew: 410101009 weighted 10
  // down to 2 adds up to 79, and 9 more makes 88, a multiple of 11.
  EXPECT_EQ(Isbn10FromIsbn13("9784101010090", reason), "4101010099");
}

TEST_F(ExportTest, HtmlWrongOptionsAreUsageErrors) {
  testing::WriteCatalogue(dir, {RawBook{}});
  // message is a part of the expected error text, so the wording around it may vary.
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--format", "html", "--encoding", "cp932"}, "--format html writes UTF-8"},
      {{"--format", "html", "--excel"}, "--excel writes CSV; it takes no --format html"},
      {{"--columns", "title"}, "--columns chooses the columns of --format html"},
      {{"--format", "json", "--columns", "title"}, "--columns chooses the columns"},
      {{"--format", "html", "--columns", "title,spine"}, "unknown column 'spine'"},
      {{"--format", "xml"}, "unknown format 'xml' (csv, json or html)"},
  };
  for (const Case& c : cases) {
    const auto r = Export(c.args);
    EXPECT_EQ(r.status, EXIT_USAGE) << c.message;
    // A refused command writes nothing to standard output.
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

TEST_F(ExportTest, HtmlThePageHoldsTheChosenColumnsOfEveryBookInNumberOrder) {
  RawBook first;
  first.title = "坊っちゃん";
  // The gap between the authors must leave no blank line in the joined cell. The keywords and
  // notes below have gaps for the same reason.
  first.authors = {"夏目漱石", "", "漱石"};
  first.publisher = "新潮社";
  first.year = 1906;
  first.isbn = "4101010013";
  // Values are slots of the dictionary written below, counted from 0; 255 marks an unused place.
  first.keywords = {0, 255, 1, 255, 255, 255};
  first.notes = {"初版", "", "二行目 <b>", "", "", "", "", "登録日 2026年  4月  1日"};
  RawBook discarded;
  discarded.title = "廃棄 & 本";
  // Being discarded is recorded in the year itself, so this row has an empty year cell and is
  // marked by its class instead.
  discarded.year = YEAR_DISCARDED;
  discarded.isbn = "1234567890";  // a wrong check digit: shown as it stands
  RawBook third;
  third.title = "Third";
  third.year = 2001;
  testing::WriteCatalogue(dir, {first, discarded, third});
  testing::WriteDictionary(dir, {"小説", "明治"});

  auto r = Export({"--format", "html"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // page refers to r.out and is no copy: once r is assigned again below, it shows the second page.
  // Checks of the first page must stay above that assignment.
  const std::string& page = r.out;
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"utf-8\">", 0),
            0u);
  EXPECT_NE(page.find("\"Hiragino Sans\", \"Noto Sans CJK JP\", \"Yu Gothic\", sans-serif"),
            std::string::npos);
  EXPECT_NE(page.find("3 books (2 in stock, 1 discarded)"), std::string::npos);
  // Nothing from elsewhere: no link, no source, no import.
  for (const char* outside : {"src=", "href=", "url(", "@import", "http:", "https:"})
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  EXPECT_NE(page.find("<thead><tr><th data-numeric>No.</th><th data-filter>Title</th><th "
                      "data-filter>Authors</th><th data-filter>Publisher</th><th "
                      "data-numeric>Year</th><th>ISBN</th><th data-filter>Keywords</th><th "
                      "data-filter>Notes</th></tr></thead>"),
            std::string::npos);
  EXPECT_NE(page.find("<tbody>\n"
                      "<tr><td>1</td><td>坊っちゃん</td><td>夏目漱石\n漱石</td><td>新潮社</td>"
                      "<td>1906</td><td>978-4-10-101001-4 <span class=\"i10\">4-10-101001-3"
                      "</span></td><td>小説, 明治</td><td>初版\n二行目 &lt;b&gt;\n"
                      "登録日 2026年  4月  1日</td></tr>\n"
                      "<tr class=\"discarded\"><td>2</td><td>廃棄 &amp; 本</td><td></td><td>"
                      "</td><td></td><td>1234567890</td><td></td><td></td></tr>\n"
                      "<tr><td>3</td>"),
            std::string::npos)
      << page;

  // author1 takes the first author alone, isbn13 comes without the ISBN-10 beside it, and
  // registered_on is read from the stamp in the last note.
  r = Export({"--format=html", "--columns", "number,title,author1,year,isbn13,registered_on"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("<thead><tr><th data-numeric>No.</th><th data-filter>Title</th><th "
                       "data-filter>Author 1</th><th data-numeric>Year</th><th>ISBN-13</th>"
                       "<th>Registered</th></tr></thead>\n<tbody>\n"
                       "<tr><td>1</td><td>坊っちゃん</td><td>夏目漱石</td><td>1906</td>"
                       "<td>978-4-10-101001-4</td><td>2026-04-01</td></tr>\n"),
            std::string::npos)
      << r.out;
  // The numeric columns of this table stand to the right.
  EXPECT_NE(r.out.find("td:nth-child(4) { text-align: right; }"), std::string::npos);
}

TEST_F(ExportTest, HtmlPageOfConditionsHoldsTheChosenBooksInTheirOrderAndNamesTheConditions) {
  std::vector<RawBook> books(4);
  const char* titles[] = {"猫 一", "犬", "猫 二", "猫 三"};
  // In ascending order 1970 comes before 1990 and the discarded book comes last, which gives the
  // numbers 4, 1, 3.
  const int16_t years[] = {1990, 1980, YEAR_DISCARDED, 1970};
  for (std::size_t i = 0; i < books.size(); ++i) {
    books[i].title = titles[i];
    books[i].year = years[i];
  }
  testing::WriteCatalogue(dir, books);
  const auto r = Export({"--format", "html", "--title", "猫", "--sort", "year", "--columns",
                         "number,title"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The counts cover the chosen books, not all four of the catalogue.
  EXPECT_NE(r.out.find("3 books (2 in stock, 1 discarded)"), std::string::npos) << r.out;
  // The line repeats the options that choose and order the books; --format and --columns are not
  // among them.
  EXPECT_NE(r.out.find("<p class=\"facts\">Books: --title 猫 --sort year</p>"), std::string::npos);
  EXPECT_NE(r.out.find("<tbody>\n<tr><td>4</td><td>猫 三</td></tr>\n<tr><td>1</td><td>猫 一</td>"
                       "</tr>\n<tr class=\"discarded\"><td>3</td><td>猫 二</td></tr>\n</tbody>"),
            std::string::npos)
      << r.out;
}

TEST_F(ExportTest, HtmlLoanColumnsShowTheLoanOfNow) {
  RawBook lent;
  lent.title = "貸した本";
  // The borrower's name holds a space and angle brackets: it must be read whole, up to the date,
  // and escaped in the page.
  lent.notes[6] = "貸出 山田 <太郎> 2026-12-20 返却予定 2027-01-20";
  RawBook back;
  back.title = "返った本";
  // A loan that has been returned leaves all three loan columns empty.
  back.notes[6] = "返却 山田 2026-12-01～2026-12-08";
  testing::WriteCatalogue(dir, {lent, back});
  const auto r = Export({"--format", "html", "--columns", "number,lent_to,lent_on,due_on"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("<thead><tr><th data-numeric>No.</th><th data-filter>Lent to</th>"
                       "<th>Lent on</th><th>Due</th></tr></thead>\n<tbody>\n"
                       "<tr><td>1</td><td>山田 &lt;太郎&gt;</td><td>2026-12-20</td>"
                       "<td>2027-01-20</td></tr>\n"
                       "<tr><td>2</td><td></td><td></td><td></td></tr>\n</tbody>"),
            std::string::npos)
      << r.out;
}

TEST_F(ExportTest, HtmlAnEmptyCatalogueIsAWholePage) {
  testing::WriteCatalogue(dir, {});
  const auto r = Export({"--format", "html"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("0 books (0 in stock, 0 discarded)"), std::string::npos);
  EXPECT_NE(r.out.find("<tbody>\n</tbody>"), std::string::npos);
  // The closing tag and its line feed are 8 characters. On a page shorter than that the
  // subtraction would wrap round and substr would throw.
  EXPECT_EQ(r.out.substr(r.out.size() - 8), "</html>\n");
}

}  // namespace
}  // namespace tomel
