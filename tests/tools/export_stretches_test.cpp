// tomel export of a catalogue longer than the stretches its threads make
// rows of, and the stamp dates it reads: each as the plain rules give them.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "store/catalogue_reader.h"
#include "store/isbn_dates.h"
#include "store/record_files.h"
#include "tools/catalogue_fixture.h"
#include "tools/catalogue_rows.h"
#include "tools/export_rows.h"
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
    if (html)
      AppendPageRow(out, row, DefaultPageColumns());
    else if (json)
      AppendJsonRow(out, row, ascii_json);
    else if (excel)
      AppendSpreadsheetRow(out, row.values);
    else
      AppendCsvRow(out, row.values);
  }
  return out;
}

TEST(ExportStretchesTest, ALongCatalogueComesOutAsItsRowsOneByOne) {
  TempDir dir;
  // Three stretches of 4096 books and a few more, with texts that differ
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
    std::size_t bad_bytes = 0;
    const std::string expected =
        RowsOneByOne(dir, keywords, c.json, c.excel, c.html, c.encoding, bad_bytes);
    EXPECT_EQ(r.status, 0) << args[1];
    std::string out = r.out;
    if (c.html) {
      const std::size_t start = out.find("<tbody>\n"), end = out.find("</tbody>");
      ASSERT_TRUE(start != std::string::npos && end != std::string::npos);
      out = out.substr(start + 8, end - start - 8);
    }
    EXPECT_TRUE(out == expected)
        << args.size() << ": " << r.out.size() << " bytes, not " << expected.size();
    EXPECT_EQ(bad_bytes, 13u);
    EXPECT_NE(r.err.find("tomel export: 13 bytes that form no Shift-JIS character"),
              std::string::npos)
        << r.err;
  }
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

// Two threads, a book a stretch: nine stretches for four slots. The first
// stretch is held back until a thread has taken the fifth, whose slot is
// the first one's: it must wait for the first to be handed out.
TEST(ExportStretchesTest, ThreadsHandOnMoreStretchesThanTheyHoldInTheirOrder) {
  TempDir dir;
  testing::WriteCatalogue(dir, NineBooks());
  const DataPaths paths = BuildDataPaths(dir.path() + "/");
  const KeywordTable keywords{};
  const std::vector<int32_t> numbers = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  std::mutex mutex;
  std::condition_variable fifth_taken;
  bool fifth = false;
  auto taken = [&](int64_t k) {
    std::unique_lock<std::mutex> lock(mutex);
    if (k == 4) {
      fifth = true;
      fifth_taken.notify_all();
    } else if (k == 0) {
      fifth_taken.wait_for(lock, std::chrono::seconds(30), [&] { return fifth; });
    }
  };
  for (int round = 0; round < 3; ++round) {
    fifth = false;
    auto rows = std::async(std::launch::async, [&] {
      RowMaker maker(paths, numbers, keywords, RowForm{}, 2, 1, taken);
      std::string all, text;
      while (maker.Next(text)) all += text;
      EXPECT_EQ(maker.Finish(), 0u);
      return all;
    });
    if (rows.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      ADD_FAILURE() << "the stretches never all came: two of them wait for one slot";
      std::_Exit(1);
    }
    std::string want;
    for (const char* row : kNineRows) want += row;
    EXPECT_EQ(rows.get(), want) << round;
  }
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
