// tomel stats of a catalogue with discarded books, keywords and stamps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/codec.h"
#include "shell/data_paths.h"
#include "tools/catalogue_fixture.h"
#include "tools/catalogue_stats.h"
#include "tools/command_line.h"
#include "tools/tool_run.h"

namespace tomel {
namespace {

using testing::RawBook;
using testing::RunTool;
using testing::TempDir;

// Checks the tables tomel stats makes of six small books: as exact TSV, as the two ends of the
// JSON, and as text with and without bars. The helper fills the fields that are counted and puts
// the stamp in the last of the eight note lines. SetUp writes the same catalogue before each test,
// and the tests read it either through RunTool or straight through CountBooks and StatsText.
RawBook Book(const std::string& author, const std::string& publisher, int16_t year,
             const std::string& stamp) {
  RawBook b;
  b.title = "T";
  b.authors[0] = author;
  b.publisher = publisher;
  b.year = year;
  b.notes[7] = stamp;
  return b;
}

// Every expected count below follows from these six books, so a change to one of them alters
// several tables at once.
class StatsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<RawBook> books = {
        Book("夏目漱石", "岩波書店", 1989, "登録日 2026年  3月  5日"),
        Book("夏目漱石", "新潮社", 1992, "登録日 2026年  3月 20日"),
        Book("Knuth", "岩波書店", 1999, "登録日 2025年 12月  1日"),
        Book("夏目漱石", "岩波書店", YEAR_DISCARDED, "廃棄処理日 2026年  1月  2日"),
        Book("", "", YEAR_DISCARDED, "廃棄処理日 2026年  2月 31日"),  // no real date
        Book("Poe", "", 2001, "not a stamp"),
    };
    books[0].keywords = {0, 1, 0, 255, 255, 255};  // a number carried twice counts once
    books[1].keywords = {1, 255, 255, 255, 255, 255};
    // Index 7 lies beyond the two dictionary words and is reported by its number from one, as #8.
    books[2].keywords = {7, 255, 255, 255, 255, 255};  // a slot without a text
    books[4].notes[2] = "登録日 2024年  7月  7日";     // a stamp in another line counts too
    testing::WriteCatalogue(dir, books);
    testing::WriteDictionary(dir, {"小説", "日本文学"});
  }
  TempDir dir;
};

// The decade and year tables add up to 4, the books in stock, as discarded ones carry no year.
// Publishers and authors count discarded books too, but not empty names. The 31st of February is
// missing from the discarded table.
TEST_F(StatsTest, EveryTableCountsWhatItsFilesSay) {
  auto r = RunTool({"stats", "--format", "tsv", dir.path()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "table\tkey\tbooks\n"
            "stock\tin stock\t4\n"
            "stock\tdiscarded\t2\n"
            "decade\t1980s\t1\n"
            "decade\t1990s\t2\n"
            "decade\t2000s\t1\n"
            "year\t1989\t1\n"
            "year\t1992\t1\n"
            "year\t1999\t1\n"
            "year\t2001\t1\n"
            "keyword\t小説\t1\n"
            "keyword\t日本文学\t2\n"
            "keyword\t#8\t1\n"
            "publisher\t岩波書店\t3\n"
            "publisher\t新潮社\t1\n"
            "author\t夏目漱石\t3\n"
            "author\tKnuth\t1\n"
            "author\tPoe\t1\n"
            "registered\t2024-07\t1\n"
            "registered\t2025-12\t1\n"
            "registered\t2026-03\t2\n"
            "discarded\t2026\t1\n");
  EXPECT_EQ(r.err, "");
  // In JSON only the first and the last table are compared.
  auto json = RunTool({"stats", "--format", "json", dir.path()});
  const std::string head =
      "{\"stock\":[{\"key\":\"in stock\",\"books\":4},{\"key\":\"discarded\",\"books\":2}]";
  const std::string tail = ",\"discarded\":[{\"key\":\"2026\",\"books\":1}]}\n";
  EXPECT_EQ(json.out.substr(0, head.size()), head);
  EXPECT_EQ(json.out.substr(json.out.size() - tail.size()), tail);
}

TEST_F(StatsTest, OnATerminalEachTableHasBarsThatFitItsWidth) {
  std::vector<StatsTable> tables;
  std::string error;
  // The 6 is the number of books SetUp wrote.
  ASSERT_TRUE(CountBooks(BuildDataPaths(dir.path() + "/"), 6, {}, tables, error)) << error;
  // One book against three gets a third of 14 columns, about 4.67: four full blocks and one of
  // five eighths.
  const std::string text = StatsText(tables, 30);
  // "  岩波書店  3  " takes 15 columns; the longest bar the other 14 of 29.
  EXPECT_NE(text.find("the publishers with most books\n"
                      "  岩波書店  3  ██████████████\n"
                      "  新潮社    1  ████▋\n"),
            std::string::npos)
      << text;
  // Without a terminal, the same lines without bars.
  EXPECT_NE(StatsText(tables, 0).find("books\n  in stock   4\n  discarded  2\n\n"),
            std::string::npos);
  // A terminal too narrow for a bar shows none.
  EXPECT_EQ(StatsText(tables, 10).find("█"), std::string::npos);
  // Without books only the stock table remains, and unlike a search that finds nothing this is
  // status 0.
  TempDir empty;
  auto r = RunTool({"stats", empty.path()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "books\n  in stock   0\n  discarded  0\n");
}

}  // namespace
}  // namespace tomel
