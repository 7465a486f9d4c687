// tomel export of a catalogue longer than the stretches it makes rows of,
// of texts of every kind, and the stamp dates it reads: each as the plain
// rules give them.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "store/catalogue_reader.h"
#include "store/isbn_dates.h"
#include "store/record_files.h"
#include "tools/catalogue_fixture.h"
#include "tools/catalogue_rows.h"
#include "tools/html_page.h"
#include "tools/tool_run.h"

namespace tomel {
namespace {

using testing::RawBook;
using testing::RunTool;
using testing::TempDir;

// Every row made one book after the other, as the functions of the rows
// make them, in the form the options ask for (an HTML page: its table's
// rows only).
std::string RowsOneByOne(const TempDir& dir, const KeywordTable& keywords, bool json, bool excel,
                         bool html, TextEncoding encoding, std::size_t& bad_bytes) {
  CatalogueReader reader;
  std::string error;
  EXPECT_TRUE(reader.Open(BuildDataPaths(dir.path() + "/"), error));
  const bool ascii_json = json && encoding == TextEncoding::CP932;
  std::string out = excel ? "\xEF\xBB\xBF" : "";
  if (!json && !html) AppendCsvRow(out, ColumnNames());
  BookRow row;
  BookRecord book;
  for (int32_t n = 0; n < reader.count(); ++n) {
    EXPECT_TRUE(reader.Book(n, book));
    MakeBookRow(book, n, keywords, ascii_json ? TextEncoding::UTF8 : encoding, row, bad_bytes);
    if (html) {
      // The whole row counted the bad bytes; the page's texts, taken from
      // the book, count them again.
      std::size_t counted_again = 0;
      PageRows(DefaultPageColumns(), keywords).Append(out, book, row, counted_again);
    } else if (json)
      AppendJsonRow(out, row, ascii_json);
    else if (excel)
      AppendSpreadsheetRow(out, row.values);
    else
      AppendCsvRow(out, row.values);
  }
  return out;
}

// tomel export in each form against the rows made one by one (of an HTML
// page, its table's rows): the same bytes, and the bytes that formed no
// character counted on stderr as bad_bytes.
void ExpectEveryFormAsRowsOneByOne(const TempDir& dir, const KeywordTable& keywords,
                                   std::size_t bad_bytes) {
  struct Case {
    std::vector<std::string> options;
    bool json, excel, html;
    TextEncoding encoding;
  } cases[] = {
      {{}, false, false, false, TextEncoding::UTF8},
      {{"--encoding", "cp932"}, false, false, false, TextEncoding::CP932},
      {{"--format", "json"}, true, false, false, TextEncoding::UTF8},
      {{"--format", "json", "--encoding", "cp932"}, true, false, false, TextEncoding::CP932},
      {{"--excel"}, false, true, false, TextEncoding::UTF8},
      {{"--format", "html"}, false, false, true, TextEncoding::UTF8},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"export"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(dir.path());
    const auto r = RunTool(args);
    std::size_t counted = 0;
    const std::string expected =
        RowsOneByOne(dir, keywords, c.json, c.excel, c.html, c.encoding, counted);
    EXPECT_EQ(r.status, 0) << args[1];
    EXPECT_EQ(counted, bad_bytes);
    EXPECT_NE(r.err.find("tomel export: " + std::to_string(bad_bytes) +
                         " bytes that form no Shift-JIS character"),
              std::string::npos)
        << r.err;
    std::string out = r.out;
    if (c.html) {
      const std::size_t start = out.find("<tbody>\n"), end = out.find("</tbody>");
      ASSERT_TRUE(start != std::string::npos && end != std::string::npos);
      out = out.substr(start + 8, end - start - 8);
    }
    // The first row that differs, to show.
    std::size_t at = 0;
    while (at < out.size() && at < expected.size() && out[at] == expected[at]) ++at;
    const std::size_t line_end = expected.rfind('\n', at);
    const std::size_t line = line_end == std::string::npos ? 0 : line_end + 1;
    EXPECT_TRUE(out == expected) << args.size() << " arguments: " << out.size() << " bytes, not "
                                 << expected.size() << "; the row\n"
                                 << expected.substr(line, 400) << "\nwritten as\n"
                                 << out.substr(line, 400);
  }
}

// The six record files and the dictionary's words (Shift-JIS, in slots 0,
// 1, ...) written into dir, then every form of their export against the rows
// made one by one; the records hold bytes that form no character.
void ExpectRawCatalogueAsRowsOneByOne(const TempDir& dir, const std::array<std::string, 6>& files,
                                      const std::vector<std::string>& words) {
  for (int i = 0; i < 6; ++i) dir.Write(testing::kRecordFiles[i], files[i]);
  std::string dictionary;
  KeywordTable keywords{};
  for (int i = 0; i < 256; ++i) {
    const std::string word = i < static_cast<int>(words.size()) ? words[i] : "";
    dictionary += word + "\r\n";
    std::memcpy(keywords.slots[static_cast<std::size_t>(i)].data(), word.c_str(), word.size() + 1);
  }
  dir.Write("KEYWORD.DAT", dictionary);
  std::size_t bad_bytes = 0;
  RowsOneByOne(dir, keywords, false, false, false, TextEncoding::UTF8, bad_bytes);
  ASSERT_GT(bad_bytes, 0u);
  ExpectEveryFormAsRowsOneByOne(dir, keywords, bad_bytes);
}

TEST(ExportStretchesTest, ALongCatalogueComesOutAsItsRowsOneByOne) {
  TempDir dir;
  // More books than many stretches hold, with texts that differ
  // from book to book, a byte that forms no character now and then, and
  // stamps of many dates.
  const int books = 3 * 4096 + 7;
  std::vector<RawBook> list(static_cast<std::size_t>(books));
  for (int n = 0; n < books; ++n) {
    RawBook& b = list[static_cast<std::size_t>(n)];
    b.title = "本 " + std::to_string(n) + (n % 3 == 0 ? ", \"quoted\"" : "");
    b.authors[0] = n % 2 == 0 ? "夏目漱石" : "=Knuth";
    b.year = static_cast<int16_t>(n % 97 == 0 ? -1 : 1900 + n % 120);
    b.isbn = n % 5 == 0 ? std::string(10, '\0') : "4101010013";
    b.keywords[0] = static_cast<unsigned char>(n % 4 == 0 ? 0 : 255);
    b.notes[7] = "登録日 " + std::to_string(1990 + n % 30) + "年 " + (n % 12 + 1 < 10 ? " " : "") +
                 std::to_string(n % 12 + 1) + "月 " + (n % 28 + 1 < 10 ? " " : "") +
                 std::to_string(n % 28 + 1) + "日";
  }
  testing::WriteCatalogue(dir, list);
  std::string titles = dir.Read("BK_TITL.DAT");
  for (int n = 0; n < books; n += 1000) titles[static_cast<std::size_t>(n) * TITLE_WIDTH] = '\x80';
  dir.Write("BK_TITL.DAT", titles);
  testing::WriteDictionary(dir, {"小説"});
  KeywordTable keywords{};
  const std::string novel = Utf8ToSjis("小説");
  std::memcpy(keywords.slots[0].data(), novel.c_str(), novel.size() + 1);
  ExpectEveryFormAsRowsOneByOne(dir, keywords, 13);
}

// Nine books, and their CSV rows as written out by hand: number, title,
// three authors, publisher, year, discarded, ISBN-10, ISBN-13, then six
// keywords, eight note lines, the two dates and the loan's three columns,
// all empty.
std::vector<RawBook> NineBooks() {
  std::vector<RawBook> list(9);
  for (int n = 0; n < 9; ++n) {
    RawBook& b = list[static_cast<std::size_t>(n)];
    b.title = "本 " + std::to_string(n);
    if (n % 2 == 0) b.authors[0] = "夏目漱石";
    b.year = static_cast<int16_t>(1990 + n);
    if (n == 4) b.isbn = "4101010013";
  }
  return list;
}

const char* const kNineRows[] = {
    "1,本 0,夏目漱石,,,,1990,false,,,,,,,,,,,,,,,,,,,,,\r\n",
    "2,本 1,,,,,1991,false,,,,,,,,,,,,,,,,,,,,,\r\n",
    "3,本 2,夏目漱石,,,,1992,false,,,,,,,,,,,,,,,,,,,,,\r\n",
    "4,本 3,,,,,1993,false,,,,,,,,,,,,,,,,,,,,,\r\n",
    "5,本 4,夏目漱石,,,,1994,false,4101010013,9784101010014,,,,,,,,,,,,,,,,,,,\r\n",
    "6,本 5,,,,,1995,false,,,,,,,,,,,,,,,,,,,,,\r\n",
    "7,本 6,夏目漱石,,,,1996,false,,,,,,,,,,,,,,,,,,,,,\r\n",
    "8,本 7,,,,,1997,false,,,,,,,,,,,,,,,,,,,,,\r\n",
    "9,本 8,夏目漱石,,,,1998,false,,,,,,,,,,,,,,,,,,,,,\r\n",
};

TEST(ExportStretchesTest, ASmallCatalogueComesOutAsItsRowsWrittenByHand) {
  TempDir dir;
  testing::WriteCatalogue(dir, NineBooks());
  std::string want =
      "number,title,author1,author2,author3,publisher,year,discarded,isbn10,isbn13,keyword1,"
      "keyword2,keyword3,keyword4,keyword5,keyword6,note1,note2,note3,note4,note5,note6,note7,"
      "note8,registered_on,discarded_on,lent_to,lent_on,due_on\r\n";
  for (const char* row : kNineRows) want += row;
  const auto r = RunTool({"export", dir.path()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, want);
}

// Texts of every kind a row must carry through: characters that make a
// CSV field quoted, spreadsheet formula leads, controls, half-width kana,
// bytes that form no character (a lone lead byte, one cut at a field's
// end), fields filled to the last byte, stamps and loans in any line, and
// stamps that name no day.
std::string RawPiece(std::mt19937& random) {
  static const std::vector<std::string> pieces = {
      Utf8ToSjis("猫"),
      Utf8ToSjis("坊っちゃん"),
      Utf8ToSjis("ｶﾀｶﾅ"),
      Utf8ToSjis("①髙﨑～"),
      "a,b",
      "say \"hi\"",
      "=SUM(1)",
      "+1",
      "-x",
      "@me",
      "\ttab",
      "line\r\nbreak",
      "lf\nonly",
      "cr\ronly",
      "\x1b]52;c;QUJD\x07",
      "del\x7f",
      "back\\slash",
      "\x80",
      "\xa0\xfd\xff",
      "\x81 ",
      "\x85\x40",
      "\x81",
      Utf8ToSjis("登録日 2026年 12月 20日"),
      Utf8ToSjis("廃棄処理日 1992年  4月  5日"),
      Utf8ToSjis("登録日 2025年  2月 29日"),
      Utf8ToSjis("貸出 山田 2026-12-20"),
      Utf8ToSjis("貸出 x,y 2026-12-20 返却予定 2027-01-20"),
      Utf8ToSjis("返却 Bob 2026-12-01～2026-12-08")};
  return pieces[random() % pieces.size()];
}

std::string RawField(std::mt19937& random, std::size_t width) {
  std::string text;
  const unsigned kind = random() % 10;
  if (kind < 4) {
    for (unsigned k = random() % 4; k > 0; --k) text += RawPiece(random);
  } else if (kind == 4) {
    // Filled to the last byte, now and then cut inside a character.
    while (text.size() < width) text += Utf8ToSjis("漢字");
    text.resize(width);
    if (random() % 2 == 0) text.back() = '\x88';
  }
  text.resize(width, '\0');
  return text.substr(0, width);
}

TEST(ExportStretchesTest, EveryFormOfAVariedCatalogueComesOutAsItsRowsOneByOne) {
  TempDir dir;
  std::mt19937 random(31);
  const int books = 4096 + 1500;
  std::array<std::string, 6> files;
  const std::vector<std::string> isbns = {"4101010013",          "123456789X", "123456789x",
                                          std::string(10, '\0'), "4101010014", "==\",,\"\r\n12"};
  const std::vector<int16_t> years = {1992, -1, -2, 0, 32767, 2026};
  for (int n = 0; n < books; ++n) {
    files[0] += RawField(random, TITLE_WIDTH);
    for (int a = 0; a < AUTHOR_COUNT; ++a) files[1] += RawField(random, AUTHOR_WIDTH);
    files[2] += RawField(random, PUBLISHER_WIDTH);
    const auto year = static_cast<uint16_t>(years[random() % years.size()]);
    files[2] += static_cast<char>(year & 0xFF);
    files[2] += static_cast<char>(year >> 8);
    files[3] += isbns[random() % isbns.size()];
    for (int k = 0; k < KEYWORD_COUNT; ++k)
      files[4] += static_cast<char>(random() % 3 == 0 ? random() % 8 : NO_KEYWORD);
    for (int line = 0; line < NOTE_LINES; ++line) files[5] += RawField(random, NOTE_WIDTH);
  }
  ExpectRawCatalogueAsRowsOneByOne(
      dir, files,
      {Utf8ToSjis("小説"), "a,\"b\"", "\x1b[31m", "\xb6\xc5", "\x80x", "=1+2", "", "tab\there"});
}

// Books registered on one day share their last note line, the one the
// stamps take, and the rows take it from the row before: runs of books of
// the same last line of every kind (stamps that name a day and that do not,
// a stamp with quotes and a byte that forms no character behind it, a loan,
// a line filled with kanji, a formula's lead, an empty line), a stamp in an
// earlier line that comes first, across stretches; with keywords of long
// fields, ISBNs of bytes beside the digits, and years about four digits.
TEST(ExportStretchesTest, BooksThatShareTheirLastNoteLineComeOutAsTheirRowsOneByOne) {
  TempDir dir;
  std::string kanji;
  while (kanji.size() < NOTE_WIDTH) kanji += Utf8ToSjis("漢字");
  const std::vector<std::string> last_lines = {
      Utf8ToSjis("登録日 2026年 12月 20日"),
      Utf8ToSjis("登録日 2025年  2月 29日"),
      Utf8ToSjis("登録日 2026年 12月 20日 \"x\",y") + "\x80",
      Utf8ToSjis("廃棄処理日 1992年  4月  5日"),
      Utf8ToSjis("貸出 山田 2026-12-20"),
      kanji.substr(0, NOTE_WIDTH),
      "=1+2",
      "",
      Utf8ToSjis("登録日 2026年 12月 20日")};
  const std::vector<std::string> isbns = {"4101010013", "41010100:3", "4101/10013",
                                          "\x80" "101010013", "123456789X"};
  const std::vector<int16_t> years = {999, 1000, 9999, 10000, -1000, -1, 2026};
  const int books = 2 * 512 + 100;
  std::array<std::string, 6> files;
  for (int n = 0; n < books; ++n) {
    const auto k = static_cast<std::size_t>(n);
    files[0] += std::string(TITLE_WIDTH, '\0');
    files[1] += std::string(AUTHOR_COUNT * AUTHOR_WIDTH, '\0');
    const auto year = static_cast<uint16_t>(years[k % years.size()]);
    files[2] += std::string(PUBLISHER_WIDTH, '\0') + static_cast<char>(year & 0xFF) +
                static_cast<char>(year >> 8);
    files[3] += isbns[k % isbns.size()];
    files[4] += std::string{static_cast<char>(n % 3), static_cast<char>(NO_KEYWORD), '\xFF',
                            '\xFF', '\xFF', '\xFF'};
    // Runs of three books of one last line; now and then a stamp before it.
    std::string first_line = n % 7 == 0 ? Utf8ToSjis("登録日 1999年  1月  2日") : "";
    first_line.resize(NOTE_WIDTH, '\0');
    std::string last_line = last_lines[(k / 3) % last_lines.size()];
    last_line.resize(NOTE_WIDTH, '\0');
    files[5] += first_line + std::string((NOTE_LINES - 2) * NOTE_WIDTH, '\0') + last_line;
  }
  ExpectRawCatalogueAsRowsOneByOne(
      dir, files, {Utf8ToSjis("ｶﾀｶﾅｶﾀｶﾅｶﾀｶﾅｶﾀｶﾅｶﾀｶﾅ"), "a,\"b\"", Utf8ToSjis("小説")});
}

// A date is read from a stamp only as the program writes it: the numbers
// padded with blanks to their widths, no more, no fewer, no leading zeros,
// and a day of the calendar.
TEST(ExportStretchesTest, StampDatesAreReadFromStampsAsTheProgramWritesThem) {
  struct Case {
    const char* line;
    int year, month, day;  // 0: no date
  } cases[] = {
      {"登録日 2026年 12月 20日", 2026, 12, 20},
      {"登録日 2026年  1月  5日 and more", 2026, 1, 5},
      {"登録日  999年 12月 31日", 999, 12, 31},
      {"登録日    1年  1月  1日", 1, 1, 1},
      {"登録日 2024年  2月 29日", 2024, 2, 29},
      {"登録日 2026年 01月 20日", 0, 0, 0},
      {"登録日 2026年 1月 20日", 0, 0, 0},
      {"登録日 02026年 12月 20日", 0, 0, 0},
      {"登録日 0999年 12月 31日", 0, 0, 0},
      {"登録日  2026年 12月 20日", 0, 0, 0},
      {"登録日 2026年 12月 20", 0, 0, 0},
      {"登録日 2025年  2月 29日", 0, 0, 0},
      {"登録日 2026年 13月  1日", 0, 0, 0},
      {" 登録日 2026年 12月 20日", 0, 0, 0},
      {"", 0, 0, 0},
  };
  for (const Case& c : cases) {
    const std::string line = Utf8ToSjis(c.line);
    const auto date = RegistrationDate(line);
    EXPECT_EQ(date.has_value(), c.year != 0) << c.line;
    if (date) {
      EXPECT_EQ(date->year, c.year) << c.line;
      EXPECT_EQ(date->month, c.month) << c.line;
      EXPECT_EQ(date->day, c.day) << c.line;
      // The stamp the program would write for that date.
      EXPECT_EQ(line.substr(0, RegistrationStamp(*date).size()), RegistrationStamp(*date));
    }
    EXPECT_FALSE(DiscardDate(line)) << c.line;
  }
  const Date discarded{2027, 3, 4};
  const auto date = DiscardDate(DiscardStamp(discarded));
  ASSERT_TRUE(date);
  EXPECT_EQ(date->year, 2027);
  EXPECT_EQ(date->month, 3);
  EXPECT_EQ(date->day, 4);
}

}  // namespace
}  // namespace tomel
