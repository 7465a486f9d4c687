// tomel search and export by conditions on every field, combined with AND,
// --any and --not, in the order of --sort, written as lines, TSV, CSV or
// JSON.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/codec.h"
#include "tools/catalogue_fixture.h"
#include "tools/command_line.h"
#include "tools/tool_run.h"

namespace tomel {
namespace {

using testing::RawBook;
using testing::RunTool;
using testing::TempDir;

RawBook Book(const std::string& title, const std::string& author, const std::string& publisher,
             int16_t year) {
  return testing::BookOf(title, author, publisher, year);
}

class SearchConditionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<RawBook> books = {
        Book("吾輩は猫である", "夏目漱石", "岩波書店", 1990),      // 1
        Book("猫の事務所", "宮沢賢治", "新潮社", 1995),            // 2
        Book("こころ", "夏目漱石", "岩波文庫", 1950),              // 3
        Book("Cat's Cradle", "Vonnegut", "Ｐｅｎｇｕｉｎ", 2001),  // 4
        Book("黒猫", "Poe", "penguin", YEAR_DISCARDED),            // 5
        Book("Other", "", "", 1949),                               // 6
    };
    books[0].isbn = "4101010013";
    books[0].keywords = {0, 1, 255, 255, 255, 255};
    books[1].keywords = {1, 255, 255, 255, 255, 255};
    books[3].keywords = {0, 255, 255, 255, 255, 255};
    books[5].notes[2] = "猫の話";
    books[1].notes[0] = "貸出 山田 2026-12-20";  // lent now
    testing::WriteCatalogue(dir, books);
    testing::WriteDictionary(dir, {"小説", "日本文学"});
  }

  // The numbers of the books found, as "1 3".
  std::string Found(std::vector<std::string> args) {
    args.insert(args.begin(), "search");
    args.push_back("--fields=number");
    args.push_back(dir.path());
    auto r = RunTool(args);
    EXPECT_EQ(r.status, r.out.empty() ? 1 : 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::string numbers;
    for (char c : r.out) numbers += c == '\n' ? ' ' : c;
    if (!numbers.empty()) numbers.pop_back();
    return numbers;
  }
  TempDir dir;
};

TEST_F(SearchConditionsTest, EveryConditionAloneAndCombined) {
  struct Case {
    std::vector<std::string> args;
    const char* found;
  } cases[] = {
      {{"猫"}, "1 2 5 6"},  // title, authors and notes
      {{"--title", "猫"}, "1 2 5"},
      {{"--author", "夏目"}, "1 3"},
      {{"--publisher", "岩波"}, "1 3"},
      {{"--publisher", "penguin"}, "5"},  // the catalogue's options: case and width count
      {{"--publisher", "penguin", "--ignore-case", "--ignore-width"}, "4 5"},
      {{"--notes", "猫"}, "6"},
      {{"--year", "1990"}, "1"},
      {{"--year", "1990-1999"}, "1 2"},
      {{"--year", "-1950"}, "3 6"},
      {{"--year", "1995-"}, "2 4"},  // a discarded book has no year
      {{"--in-stock"}, "1 2 3 4 6"},
      {{"--discarded"}, "5"},
      {{"--keyword", "小説"}, "1 4"},
      {{"--keyword", "小説", "--keyword", "日本文学"}, "1"},
      {{"--isbn", "978-4-10-101001-4"}, "1"},
      {{"--lent"}, "2"},
      {{"--title", "猫", "--not", "--lent"}, "1 5"},
      // AND, OR and NOT.
      {{"--title", "猫", "--not", "--publisher", "岩波"}, "2 5"},
      {{"--title", "猫", "--in-stock"}, "1 2"},
      {{"--any", "--keyword", "日本文学", "--year", "-1950"}, "1 2 3 6"},
      {{"--any", "--discarded", "--not", "--title", "猫"}, "3 4 5 6"},
      {{"--not", "--author", "夏目", "--not", "--discarded"}, "2 4 6"},
      {{"猫", "--not", "--notes", "猫"}, "1 2 5"},  // the TEXT with a condition
      {{"--keyword", "小説", "--not", "--keyword", "日本文学"}, "4"},
      {{"--title", "犬"}, ""},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    EXPECT_EQ(Found(c.args), c.found) << line;
  }
}

TEST_F(SearchConditionsTest, TheSettingsFoldUnlessExactSaysOtherwise) {
  dir.Write("TOMEL.ENV", std::string("\0\1\1", 3));  // both folds on
  EXPECT_EQ(Found({"--publisher", "PENGUIN"}), "4 5");
  EXPECT_EQ(Found({"--publisher", "penguin", "--exact"}), "5");
}

// The year bytes behind the publisher are no part of it: a text never
// stands in them, nor runs from the publisher into them.
TEST(SearchPublisherTest, ATextIsNeverFoundInTheYearBytes) {
  TempDir dir;
  std::string file;
  file += std::string(24, '\0') + "AB";                               // year 0x4241: "AB"
  file += std::string(23, 'x') + "A" + "B" + std::string(1, '\x07');  // "A" at the end, then "B"
  file += std::string("xAB") + std::string(21, '\0') + "\xC8\x07";    // found
  dir.Write("BK_PUBL.DAT", file);
  dir.Write("BK_TITL.DAT", std::string(3 * 60, 'T'));
  for (const char* options : {"", "--ignore-case"}) {
    std::vector<std::string> args = {"search", "--publisher", "AB", "--fields", "number"};
    if (*options) args.push_back(options);
    args.push_back(dir.path());
    EXPECT_EQ(RunTool(args).out, "3\n") << options;
  }
}

TEST(SearchSortTest, TextsSortInCodeOrderFoldedAndEqualKeysByNumber) {
  TempDir dir;
  // Code order: ASCII (folded: ａ and a alike), then hiragana in gojuon
  // order, then katakana, then kanji in JIS order (亜 before 猫).
  const std::vector<std::string> titles = {"猫",         "かきくけこ",  "apple",  "亜",
                                           "あいうえお", "ＡＰＰＬＥ",  "アイス", "Banana",
                                           "がっこう",   "ｂａｎａｎａ"};
  std::vector<RawBook> books;
  int16_t year = 2005;
  for (const std::string& t : titles) books.push_back(Book(t, "", "", year--));
  books[4].year = YEAR_DISCARDED;
  books[5].year = 2010;
  testing::WriteCatalogue(dir, books);
  auto sorted = [&](std::vector<std::string> args) {
    args.insert(args.begin(), "search");
    args.push_back("--fields=number");
    args.push_back(dir.path());
    std::string numbers;
    for (char c : RunTool(args).out) numbers += c == '\n' ? ' ' : c;
    return numbers;
  };
  EXPECT_EQ(sorted({"--in-stock", "--sort", "title"}), "3 6 8 10 2 9 7 4 1 ");
  // Reversed, equal keys stay by number.
  EXPECT_EQ(sorted({"--in-stock", "--sort", "title", "-r"}), "1 4 7 9 2 8 10 3 6 ");
  EXPECT_EQ(sorted({"--in-stock", "--sort", "number", "--reverse"}), "10 9 8 7 6 4 3 2 1 ");
  // Discarded books, which have no year, come after every year.
  EXPECT_EQ(sorted({"--any", "--in-stock", "--discarded", "--sort", "year"}),
            "10 9 8 7 4 3 2 1 6 5 ");
  EXPECT_EQ(sorted({"--any", "--in-stock", "--discarded", "--sort", "year", "-r"}),
            "5 6 1 2 3 4 7 8 9 10 ");
}

TEST_F(SearchConditionsTest, RowsAsLinesTsvCsvAndJsonWithTheFieldsAsked) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"--year", "1990-1999"}, "1\t吾輩は猫である\t夏目漱石\n2\t猫の事務所\t宮沢賢治\n"},
      {{"--year", "1990-1999", "--format", "tsv", "--fields", "number,publisher,year,isbn13"},
       "number\tpublisher\tyear\tisbn13\n1\t岩波書店\t1990\t9784101010014\n2\t新潮社\t1995\t\n"},
      {{"--discarded", "--format", "csv", "--fields", "title,year,discarded,keyword1"},
       "title,year,discarded,keyword1\r\n黒猫,,true,\r\n"},
      {{"--title", "Cradle", "--format", "json", "--fields", "number,title,year,keyword1"},
       "{\"number\":4,\"title\":\"Cat's Cradle\",\"year\":2001,\"keyword1\":\"小説\"}\n"},
      {{"--discarded", "--format", "json", "--fields", "year,discarded"},
       "{\"year\":null,\"discarded\":true}\n"},
  };
  for (const Case& c : cases) {
    auto args = c.args;
    args.insert(args.begin(), "search");
    args.push_back(dir.path());
    auto r = RunTool(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out) << c.args.back();
  }
}

TEST_F(SearchConditionsTest, ExportTakesTheSameConditionsAndOrder) {
  auto r = RunTool(
      {"export", "--title", "猫", "--not", "--discarded", "--sort", "author", "-r", dir.path()});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> numbers;
  for (std::size_t at = r.out.find("\r\n"); at != std::string::npos && at + 2 < r.out.size();
       at = r.out.find("\r\n", at + 2))
    numbers.push_back(r.out.substr(at + 2, r.out.find(',', at) - at - 2));
  // 宮沢 (0x8B7B) after 夏目 (0x89C4) in code order, reversed.
  EXPECT_EQ(numbers, (std::vector<std::string>{"2", "1"}));
  auto json = RunTool({"export", "--format", "json", "--year", "1950", dir.path()});
  EXPECT_EQ(json.out.find("{\"number\":3,\"title\":\"こころ\""), 0u);
  EXPECT_EQ(std::count(json.out.begin(), json.out.end(), '\n'), 1);
  // Without conditions, every book as before.
  auto every = RunTool({"export", dir.path()});
  EXPECT_EQ(std::count(every.out.begin(), every.out.end(), '\n'), 7);
  EXPECT_EQ(RunTool({"export", "--keyword", "詩", dir.path()}).status, EXIT_USAGE);
}

}  // namespace
}  // namespace tomel
