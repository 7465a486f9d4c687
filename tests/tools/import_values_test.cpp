// The forms of ISBNs, dates and lists that import reads, and those it
// refuses.
#include "tools/import_values.h"

#include <gtest/gtest.h>

#include "tools/import_columns.h"

namespace tomel {
namespace {

TEST(ImportValuesTest, IsbnForms) {
  const std::pair<const char*, const char*> cases[] = {
      {"4-00-310101-4", "4003101014"},
      {"ISBN 4-00-310101-4", "4003101014"},
      {"isbn:4003101014", "4003101014"},
      {"ISBN-13: 978-4-00-310101-8", "9784003101018"},
      {"ISBN978 4 00 310101 8", "9784003101018"},
      {"４００３１０１０１４", "4003101014"},
      {"４－００－３１０１０１－４", "4003101014"},
      {"123456789x", "123456789x"},
      {"140268863", "0140268863"},  // the zero a spreadsheet dropped
      {" 9784003101018 ", "9784003101018"},
      {"", ""},
  };
  for (const auto& [text, digits] : cases) EXPECT_EQ(ReadIsbn(text).digits, digits) << text;
  for (const char* bad : {"12345678", "12345678901", "X123456789", "97840031010X", "ISBN", "n/a"})
    EXPECT_FALSE(ReadIsbn(bad).reason.empty()) << bad;
}

TEST(ImportValuesTest, DatesMustBeReal) {
  const char* good[] = {"2019-05-12",          "2019/5/12",  "2019.05.12",          "2019年5月12日",
                        "2019/05/12 10:30:00", "2020-02-29", "２０１９／０５／１２"};
  for (const char* text : good) {
    auto date = ReadDate(text);
    ASSERT_TRUE(date) << text;
    EXPECT_EQ(date->year, text[0] == '2' && std::string(text).find("2020") == 0 ? 2020 : 2019)
        << text;
  }
  for (const char* bad : {"2019-02-29", "2019-13-01", "2019-04-31", "2019-00-10", "2019",
                          "12/05/2019", "2019-05-123"})
    EXPECT_FALSE(ReadDate(bad)) << bad;
}

TEST(ImportValuesTest, ListsMarksAndGuards) {
  EXPECT_EQ(SplitList("夏目漱石、森鴎外 ，Knuth; Ritchie／ Kernighan,,", false),
            (std::vector<std::string>{"夏目漱石", "森鴎外", "Knuth", "Ritchie", "Kernighan"}));
  EXPECT_EQ(SplitList("小説 日本文学　詩", true),
            (std::vector<std::string>{"小説", "日本文学", "詩"}));
  EXPECT_EQ(SplitList("Douglas Adams", false), (std::vector<std::string>{"Douglas Adams"}));
  for (const char* yes : {"true", "TRUE", "Yes", "1"}) EXPECT_EQ(ReadMark(yes), true) << yes;
  for (const char* no : {"false", "FALSE", "no", "0", ""}) EXPECT_EQ(ReadMark(no), false) << no;
  EXPECT_FALSE(ReadMark("maybe"));
  EXPECT_EQ(Unguarded("=\"0140268863\""), "0140268863");
  EXPECT_EQ(Unguarded("=\"\""), "");
  EXPECT_EQ(Unguarded("'=1+2"), "=1+2");
  EXPECT_EQ(Unguarded("'\tx"), "\tx");
  EXPECT_EQ(Unguarded("'quoted'"), "'quoted'");
  EXPECT_EQ(Unguarded("=1+2"), "=1+2");
}

TEST(ImportValuesTest, ColumnNamesAsOthersWriteThem) {
  const std::pair<const char*, ColumnField> cases[] = {
      {"Title", {Field::TITLE, 0}},
      {"ＴＩＴＬＥ", {Field::TITLE, 0}},
      {"タイトル", {Field::TITLE, 0}},
      {"Year Published", {Field::YEAR, 0}},
      {"year_published", {Field::YEAR, 0}},
      {"Original Publication Year", {Field::FIRST_YEAR, 0}},
      {"ISBN-13", {Field::ISBN13, 0}},
      {"13桁ISBN", {Field::ISBN13, 0}},
      {"Additional Authors", {Field::MORE_AUTHORS, 0}},
      {"author3", {Field::AUTHOR, 2}},
      {"keyword6", {Field::KEYWORD, 5}},
      {"Note 8", {Field::NOTE, 7}},
      {"キーワード", {Field::KEYWORDS, 0}},
      {"Date Added", {Field::REGISTERED, 0}},
      {"登録日時", {Field::REGISTERED, 0}},
      {"number", {Field::UNREAD, 0}},
      {"note9", {Field::NONE, 0}},
      {"author4", {Field::NONE, 0}},
      {"My Rating", {Field::NONE, 0}},
  };
  for (const auto& [name, field] : cases) EXPECT_EQ(FieldOfColumn(name), field) << name;
}

TEST(ImportValuesTest, IsbnDashesAsWordProcessorsWriteThem) {
  // Hyphen, non-breaking hyphen, figure dash, en dash, em dash, horizontal
  // bar, minus sign.
  for (const char* text : {"4‐00‑310101‒4", "4–00—310101―4", "4−00−310101−4"}) {
    EXPECT_EQ(ReadIsbn(text).digits, "4003101014") << text;
  }
}

}  // namespace
}  // namespace tomel
