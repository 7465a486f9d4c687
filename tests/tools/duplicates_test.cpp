// tomel duplicates and the repeat key it shares with tomel import.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/codec.h"
#include "tools/catalogue_fixture.h"
#include "tools/command_line.h"
#include "tools/repeat_key.h"
#include "tools/tool_run.h"

namespace tomel {
namespace {

using testing::RawBook;
using testing::RunTool;
using testing::TempDir;

RawBook Book(const std::string& title, const std::string& author, int16_t year = 1992,
             const std::string& isbn = std::string(10, '\0')) {
  RawBook b = testing::BookOf(title, author, "", year);
  b.isbn = isbn;
  return b;
}

std::string Key(const std::string& title, const std::string& author,
                const std::string& isbn = std::string(10, '\0')) {
  return RepeatKey(testing::Field(title, 60), testing::Field(author, 32), isbn);
}

TEST(RepeatKeyTest, CaseWidthBlanksAndPunctuationAreSetAside) {
  struct Case {
    const char *title1, *author1, *title2, *author2;
    bool same;
  } cases[] = {
      {"ＡＢＣ入門", "Knuth", "abc 入門!", "ｋｎｕｔｈ", true},
      {"吾輩は猫である", "夏目 漱石", "吾輩は、猫である。", "夏目　漱石", true},
      {"「こころ」（上）", "夏目漱石", "こころ上", "夏目漱石", true},
      {"C++ 入門", "X", "C 入門", "X", true},  // + is punctuation too
      {"１２３", "X", "123", "X", true},
      {"コーヒー", "X", "コヒ", "X", false},  // the long vowel mark is part of the word
      {"ア", "X", "ｱ", "X", false},           // katakana widths stay apart, as in searches
      {"…", "X", "？", "X", false},           // nothing but punctuation: kept whole
      {"猫", "夏目漱石", "猫", "森鴎外", false},
      {"猫", "", "猫", "", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Key(c.title1, c.author1) == Key(c.title2, c.author2), c.same)
        << c.title1 << " / " << c.title2;
  // The ISBN decides when there is a sound one, whatever the titles; an
  // x stored small is the X of the check digit; a broken one counts as none.
  EXPECT_EQ(Key("A", "X", "080442957x"), Key("B", "Y", "080442957X"));
  EXPECT_NE(Key("A", "X", "4101010013"), Key("A", "X", std::string(10, '\0')));
  EXPECT_EQ(Key("A", "X", "4101010014"), Key("Ａ", "X", std::string(10, '\0')));
}

class DuplicatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RawBook discarded = Book("こころ", "夏目漱石", YEAR_DISCARDED, "4101010013");
    testing::WriteCatalogue(dir, {Book("吾輩は猫である", "夏目漱石", 1992, "4101010013"),  // 1
                                  Book("ＡＢＣ入門", "Knuth", 1985),                       // 2
                                  Book("abc 入門!", "ｋｎｕｔｈ", 1999),                   // 3
                                  Book("ABC入門", "Other", 1999),  // 4: another author
                                  Book("abc入門", "Knuth", 2001, "4003101014"),  // 5: has an ISBN
                                  discarded,                                     // 6: book 1 again
                                  Book("Tab\there", "X"), Book("Tab here", "X")});  // 7, 8
  }
  TempDir dir;
};

TEST_F(DuplicatesTest, GroupsAreListedWithTheirDiscardedBooksAndCounted) {
  auto r = RunTool({"duplicates", dir.path()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "1\t吾輩は猫である\t夏目漱石\t1992\n"
            "6\tこころ\t夏目漱石\t****\tdiscarded\n"
            "\n"
            "2\tＡＢＣ入門\tKnuth\t1985\n"
            "3\tabc 入門!\tｋｎｕｔｈ\t1999\n"
            "\n"
            "7\tTab here\tX\t1992\n"
            "8\tTab here\tX\t1992\n"
            "\n"
            "3 groups, 6 books\n");
  EXPECT_EQ(r.err, "");

  r = RunTool({"duplicates", "--in-stock", "--format", "tsv", dir.path()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "group\tnumber\ttitle\tauthor1\tyear\tdiscarded\n"
            "1\t2\tＡＢＣ入門\tKnuth\t1985\tfalse\n"
            "1\t3\tabc 入門!\tｋｎｕｔｈ\t1999\tfalse\n"
            "2\t7\tTab here\tX\t1992\tfalse\n"
            "2\t8\tTab here\tX\t1992\tfalse\n");

  r = RunTool({"duplicates", "--format", "json", dir.path()});
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
            "{\"group\":1,\"books\":[{\"number\":1,\"title\":\"吾輩は猫である\",\"author1\":"
            "\"夏目漱石\",\"year\":1992,\"discarded\":false},{\"number\":6,\"title\":\"こころ\","
            "\"author1\":\"夏目漱石\",\"year\":null,\"discarded\":true}]}");
}

TEST_F(DuplicatesTest, NoGroupExitsOneAndAWrongCommandLineTwo) {
  TempDir single;
  testing::WriteCatalogue(single, {Book("A", "X"), Book("B", "X")});
  TempDir empty;
  for (const TempDir* d : {&single, &empty}) {
    auto r = RunTool({"duplicates", d->path()});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out + r.err, "");
  }
  EXPECT_EQ(RunTool({"duplicates", "--format", "csv", dir.path()}).status, EXIT_USAGE);
  EXPECT_EQ(RunTool({"duplicates", dir.path(), "more"}).status, EXIT_USAGE);
}

// Import takes a row for a repeat by the same key: an ISBN-13 for the
// ISBN-10 of a book, and a title in other widths and case; and duplicates
// then finds what import let in.
TEST(DuplicatesImportTest, ImportAndDuplicatesTellTheSameBookAlike) {
  TempDir dir, input;
  input.Write("first.csv",
              "title,author,year,isbn\n吾輩は猫である,夏目漱石,1992,4-10-101001-3\n"
              "ＡＢＣ入門,Knuth,1985,\n");
  ASSERT_EQ(RunTool({"import", input.File("first.csv"), dir.path()}).status, 0);
  input.Write("again.csv",
              "title,author,year,isbn\nCat,Soseki,1993,9784101010014\nabc 入門!,KNUTH,1999,\n");
  auto r = RunTool({"import", input.File("again.csv"), dir.path()});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string name = input.File("again.csv");
  EXPECT_EQ(r.err, name + ":2: row: the same book as number 1\n" + name +
                       ":3: row: the same book as number 2\n"
                       "tomel import: 2 rows repeat a book, imported all the same\n");
  r = RunTool({"duplicates", "--format", "tsv", dir.path()});
  EXPECT_EQ(r.out,
            "group\tnumber\ttitle\tauthor1\tyear\tdiscarded\n"
            "1\t1\t吾輩は猫である\t夏目漱石\t1992\tfalse\n"
            "1\t3\tCat\tSoseki\t1993\tfalse\n"
            "2\t2\tＡＢＣ入門\tKnuth\t1985\tfalse\n"
            "2\t4\tabc 入門!\tKNUTH\t1999\tfalse\n");
}

}  // namespace
}  // namespace tomel
