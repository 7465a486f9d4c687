// Files as people bring them: each imported into a fresh catalogue and read
// back through export, field by field.
#include <gtest/gtest.h>

#include <map>

#include "console/codec.h"
#include "store/clock.h"
#include "tools/catalogue_fixture.h"
#include "tools/catalogue_rows.h"
#include "tools/tool_run.h"

namespace tomel {
namespace {

using testing::RunTool;
using testing::TempDir;

using Row = std::map<std::string, std::string>;

class ImportFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The registration date option off, so that notes are as given.
    dir.Write("TOMEL.ENV", std::string("\1\0\0", 3));
    testing::WriteDictionary(dir, {"小説", "日本文学"});
  }

  testing::ToolResult Import(const std::string& bytes, std::vector<std::string> options = {}) {
    return testing::ImportBytes(input, dir, bytes, options);
  }

  // Imports bytes into a catalogue of its own (registration date off) and
  // gives export's CSV of it.
  testing::ToolResult ImportIntoFresh(const std::string& bytes, std::string& exported) {
    TempDir fresh;
    fresh.Write("TOMEL.ENV", std::string("\1\0\0", 3));
    input.Write("books.csv", bytes);
    auto r = RunTool({"import", input.File("books.csv"), fresh.path()});
    exported = RunTool({"export", fresh.path()}).out;
    return r;
  }

  // The books as export writes them, by column name.
  std::vector<Row> Books() {
    auto r = RunTool({"export", dir.path()});
    EXPECT_EQ(r.status, 0);
    CsvReader csv(r.out);
    std::vector<std::string> header, fields;
    int line = 0;
    std::string error;
    csv.Next(header, line, error);
    std::vector<Row> rows;
    while (csv.Next(fields, line, error)) {
      Row row;
      for (std::size_t i = 0; i < header.size() && i < fields.size(); ++i)
        if (!fields[i].empty()) row[header[i]] = fields[i];
      rows.push_back(row);
    }
    return rows;
  }

  TempDir dir, input;
};

// The columns export always fills: the number and the discard mark.
Row Book(int number, Row fields) {
  fields["number"] = std::to_string(number);
  fields.emplace("discarded", "false");
  return fields;
}

TEST_F(ImportFilesTest, ReadingSiteExportWithEnglishColumnsAndSpreadsheetIsbns) {
  auto r = Import(
      "Book Id,Title,Author,Author l-f,Additional Authors,ISBN,ISBN13,My Rating,Publisher,"
      "Year Published,Original Publication Year,Date Added,My Review\n"
      "1,The Hobbit,J.R.R. Tolkien,\"Tolkien, J.R.R.\",,=\"0261102214\",=\"9780261102217\",5,"
      "HarperCollins,1991,1937,2020/01/05,\"Long review, with \"\"quotes\"\"\nand lines\"\n"
      "2,Good Omens,Terry Pratchett,\"Pratchett, Terry\",Neil Gaiman,=\"\",=\"\",4,Corgi,,1990,"
      "2021/02/03,\n"
      "3,Zero,Ann Other,\"Other, Ann\",,=\"140268863\",=\"\",3,Penguin,1998,,2021/02/03,\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "3 books appended (numbers 1 to 3)\n");
  // Each column import does not read is named once; the review's lines
  // join in one note line.
  EXPECT_EQ(r.err,
            "tomel import: columns not read: 'Book Id', 'Author l-f'\n"
            "tomel import: 3 books imported; fitted to the record format: 1 mapped (--report "
            "FILE lists each change)\n");
  const std::vector<Row> want = {
      Book(1, {{"title", "The Hobbit"},
               {"author1", "J.R.R. Tolkien"},
               {"publisher", "HarperCollins"},
               {"year", "1991"},
               {"isbn10", "0261102214"},
               {"isbn13", "9780261102217"},
               {"note1", "評価 5"},
               {"note2", "登録日 2020/01/05"},
               {"note3", "レビュー Long review, with \"quotes\" and lines"}}),
      // The year of the first edition when the year is empty; the
      // additional authors behind the first.
      Book(2, {{"title", "Good Omens"},
               {"author1", "Terry Pratchett"},
               {"author2", "Neil Gaiman"},
               {"publisher", "Corgi"},
               {"year", "1990"},
               {"note1", "評価 4"},
               {"note2", "登録日 2021/02/03"}}),
      // The leading zero a spreadsheet dropped is put back.
      Book(3, {{"title", "Zero"},
               {"author1", "Ann Other"},
               {"publisher", "Penguin"},
               {"year", "1998"},
               {"isbn10", "0140268863"},
               {"isbn13", "9780140268867"},
               {"note1", "評価 3"},
               {"note2", "登録日 2021/02/03"}}),
  };
  EXPECT_EQ(Books(), want);
}

TEST_F(ImportFilesTest, ShiftJisSpreadsheetWithJapaneseColumnsAndIsbn13s) {
  const std::string file = Utf8ToSjis(
      "書名,著者名,出版社,出版年,ISBN-13,キーワード,備考\r\n"
      "吾輩は猫である,夏目漱石,新潮社,昭和42年,978-4-10-101001-4,小説 日本文学,初版\r\n"
      "こころ,夏目漱石、ほか,岩波書店,1950年5月,９７８４００３１０１０１８,小説,\r\n");
  auto r = Import(file);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::vector<Row> want = {
      Book(1, {{"title", "吾輩は猫である"},
               {"author1", "夏目漱石"},
               {"publisher", "新潮社"},
               {"year", "1967"},
               {"isbn10", "4101010013"},
               {"isbn13", "9784101010014"},
               {"keyword1", "小説"},
               {"keyword2", "日本文学"},
               {"note1", "初版"}}),
      Book(2, {{"title", "こころ"},
               {"author1", "夏目漱石"},
               {"author2", "ほか"},
               {"publisher", "岩波書店"},
               {"year", "1950"},
               {"isbn10", "4003101014"},
               {"isbn13", "9784003101018"},
               {"keyword1", "小説"}}),
  };
  EXPECT_EQ(Books(), want);
}

TEST_F(ImportFilesTest, SemicolonWithBomTabAndBareCarriageReturns) {
  struct Case {
    const char* name;
    std::string file;
  };
  const Case cases[] = {
      {"semicolon, BOM", "\xEF\xBB\xBFtitle;author;year\r\n\"Semi; colon\";A & B;2001\r\n"},
      {"tab", "Title\tAuthors\tYear\n\"Semi; colon\"\tA; B\t2001\n"},
      {"CR", "title,author,year\r\"Semi; colon\",A|B,2001\r"},
  };
  for (const Case& c : cases) {
    std::string out;
    auto r = ImportIntoFresh(c.file, out);
    ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_NE(out.find("\r\n1,Semi; colon,A,B,,,2001,false,"), std::string::npos)
        << c.name << ": " << out;
  }
  // The separator can be given.
  auto r = Import("title;year\nT|y,z;2001\n", {"--delimiter", "semicolon"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Books()[0].at("title"), "T|y,z");
}

TEST_F(ImportFilesTest, YearsAsDatesAndEras) {
  const std::pair<const char*, const char*> years[] = {
      {"1950", "1950"},       {"1950年", "1950"},
      {"1950年5月", "1950"},  {"1950/01/01", "1950"},
      {"1950-01-01", "1950"}, {"1950.1", "1950"},
      {"１９５０年", "1950"}, {"明治45年", "1912"},
      {"大正元年", "1912"},   {"昭和42年", "1967"},
      {"平成元年", "1989"},   {"令和２年", "2020"},
      {"9999", "9999"},       {"2010（平成22）年2月23日", "2010"},
      {"2012-10-23", "2012"}, {"c1998", "1998"},
      {"[1998]", "1998"},
  };
  std::string file = "title,year\n";
  for (const auto& [text, year] : years) file += std::string("T") + year + "," + text + "\n";
  auto r = Import(file);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<Row> books = Books();
  ASSERT_EQ(books.size(), std::size(years));
  for (std::size_t i = 0; i < books.size(); ++i)
    EXPECT_EQ(books[i].at("year"), years[i].second) << years[i].first;

  for (const char* bad :
       {"1900", "19501", "50", "昭和", "平成0年", "May 1950", "10000", "2010（平成21）年2月23日"}) {
    const std::string file = std::string("title,year\nT,") + bad + "\n";
    auto refused = Import(file, {"--strict"});
    EXPECT_EQ(refused.status, 1) << bad;
    EXPECT_NE(refused.err.find("is no year from 1901 to 9999"), std::string::npos) << bad;
    // Without --strict the book gets this year, the year written kept.
    auto kept = Import(file, {"--missing-year", "2000"});
    EXPECT_EQ(kept.status, 0) << bad;
    EXPECT_NE(kept.err.find("1 with the year supplied"), std::string::npos) << kept.err;
    EXPECT_EQ(Books().back().at("year"), "2000") << bad;
    EXPECT_EQ(Books().back().at("note1"), std::string("出版年 ") + bad) << bad;
  }
  // A row without a year takes the one given for it.
  auto filled = Import("title,year\nNo year,\n", {"--missing-year", "2000"});
  EXPECT_EQ(filled.status, 0) << filled.err;
  EXPECT_EQ(Books().back().at("year"), "2000");
  EXPECT_EQ(Import("title\nT\n", {"--missing-year", "1900"}).status, 2);
}

TEST_F(ImportFilesTest, TagsGoIntoFreeDictionarySlotsWithAddKeywords) {
  const std::string file = "title,year,tags\nA,2001,\"小説, 詩\"\nB,2002,詩　随筆\n";
  const std::string dictionary = dir.Read("KEYWORD.DAT");
  auto refused = Import(file, {"--strict"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("tags: '詩' is not in the dictionary (--add-keywords puts it there)"),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(dir.Read("KEYWORD.DAT"), dictionary);  // a refused import adds no word

  auto r = Import(file, {"--add-keywords"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string expected;
  const std::vector<std::string> words = {"小説", "日本文学", "詩", "随筆"};
  for (int i = 0; i < 256; ++i) expected += (i < 4 ? Utf8ToSjis(words[i]) : "") + "\r\n";
  EXPECT_EQ(dir.Read("KEYWORD.DAT"), expected);
  EXPECT_FALSE(dir.Exists("KEYWORD.BAK"));
  const std::vector<Row> want = {
      Book(1, {{"title", "A"}, {"year", "2001"}, {"keyword1", "小説"}, {"keyword2", "詩"}}),
      Book(2, {{"title", "B"}, {"year", "2002"}, {"keyword1", "詩"}, {"keyword2", "随筆"}}),
  };
  EXPECT_EQ(Books(), want);

  // A full dictionary names the word that does not fit.
  std::vector<std::string> full;
  for (int i = 0; i < 255; ++i) full.push_back("w" + std::to_string(i));
  testing::WriteDictionary(dir, full);
  auto no_room = Import("title,year,tags\nC,2003,新語\n", {"--add-keywords", "--strict"});
  EXPECT_EQ(no_room.status, 1);
  EXPECT_NE(no_room.err.find("the dictionary is full: no slot for '新語'"), std::string::npos);
}

TEST_F(ImportFilesTest, Isbn979IsKeptInTheFirstEmptyNoteLine) {
  auto r = Import("title,year,isbn13,note1\nNew,2020,979-10-90636-07-1,first\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "tomel import: 1 book with an ISBN-13 beginning 979 (which has no ISBN-10 form): it "
            "stands in the first empty note line\n");
  const std::vector<Row> want = {Book(
      1,
      {{"title", "New"}, {"year", "2020"}, {"note1", "first"}, {"note2", "ISBN 979-1090636071"}})};
  EXPECT_EQ(Books(), want);
  // An ISBN-10 beside it cannot be the same book.
  EXPECT_EQ(Import("title,year,isbn10,isbn13\nT,2020,4101010013,9791090636071\n").status, 1);
}

TEST_F(ImportFilesTest, DuplicatesAreNamedAndImportedUnlessSkipped) {
  ASSERT_EQ(Import("title,author1,year,isbn10\nCat,Soseki,1992,4101010013\nPlain,,2001,\n").status,
            0);
  const std::string file =
      "title,author,year,isbn\n"
      "Other title,X,1992,978-4-10-101001-4\n"  // the ISBN of book 1
      "Plain,,2001,\n"                          // title and author of book 2
      "New,Y,2002,\n"
      "New,Y,2003,\n";  // as the row before
  auto r = Import(file);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string name = input.File("books.csv");
  EXPECT_EQ(r.err, name + ":2: row: the same book as number 1\n" + name +
                       ":3: row: the same book as number 2\n" + name +
                       ":5: row: the same book as number 5\n"
                       "tomel import: 3 rows repeat a book, imported all the same\n");
  EXPECT_EQ(r.out, "4 books appended (numbers 3 to 6)\n");

  auto skipped = Import(file, {"--skip-duplicates"});
  EXPECT_EQ(skipped.status, 0);
  EXPECT_EQ(skipped.out, "0 books appended\n");
  EXPECT_EQ(Books().size(), 6u);
}

TEST_F(ImportFilesTest, SkipFaultsWritesTheSoundRowsAndRejectsTheOthers) {
  const std::string file =
      "\xEF\xBB\xBFtitle,year,isbn\r\n"
      "Good,2001,\r\n"
      "\"Bad, year\",1800,\r\n"
      "Bad isbn,2002,4101010014\r\n"
      "Also good,2003,4101010013";
  auto whole = Import(file, {"--strict"});
  EXPECT_EQ(whole.status, 1);
  EXPECT_NE(whole.err.find("2 faults; nothing was imported"), std::string::npos) << whole.err;
  EXPECT_FALSE(dir.Exists("BK_TITL.DAT"));

  const std::string rejects = input.File("fix.csv");
  auto r = Import(file, {"--strict", "--skip-faults", "--rejects", rejects});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "2 books appended (numbers 1 to 2)\n");
  EXPECT_NE(r.err.find(":3: year: '1800' is no year from 1901 to 9999\n"), std::string::npos);
  EXPECT_NE(r.err.find(":4: isbn: wrong check digit\n"), std::string::npos);
  EXPECT_NE(r.err.find("2 rows with faults left out, written to " + rejects), std::string::npos);
  EXPECT_EQ(input.Read("fix.csv"),
            "\xEF\xBB\xBFtitle,year,isbn\r\n\"Bad, year\",1800,\r\nBad isbn,2002,4101010014\r\n");
  const std::vector<Row> want = {
      Book(1, {{"title", "Good"}, {"year", "2001"}}),
      Book(2, {{"title", "Also good"},
               {"year", "2003"},
               {"isbn10", "4101010013"},
               {"isbn13", "9784101010014"}}),
  };
  EXPECT_EQ(Books(), want);
  EXPECT_FALSE(dir.Exists("TOMEL.JNL"));
}

// What export --excel writes comes back as the same books: the BOM, the
// ="..." ISBNs, the apostrophe before a cell that reads as a formula.
TEST_F(ImportFilesTest, SpreadsheetGuardsComeOff) {
  auto r = Import(
      "\xEF\xBB\xBFtitle,author1,year,isbn10,note1,note2\r\n"
      "'=SUM(A1),'+plus,1999,=\"0140268863\",'-minus,'@at\r\n"
      "'plain,it's,2000,,'',\r\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<Row> want = {
      Book(1, {{"title", "=SUM(A1)"},
               {"author1", "+plus"},
               {"year", "1999"},
               {"isbn10", "0140268863"},
               {"isbn13", "9780140268867"},
               {"note1", "-minus"},
               {"note2", "@at"}}),
      Book(2, {{"title", "'plain"}, {"author1", "it's"}, {"year", "2000"}, {"note1", "''"}}),
  };
  EXPECT_EQ(Books(), want);
}

TEST_F(ImportFilesTest, RegistrationStampTakesTheDateAddedOrToday) {
  dir.Write("TOMEL.ENV", std::string("\0\0\0", 3));
  auto r =
      Import("title,year,date added,note8\nA,2001,2019/05/12,\n", {});  // note8 given: kept empty
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Books()[0].count("note8"), 0u);
  input.Write("books.csv", "title,year,登録日\nB,2001,2019/05/12\nC,2001,2019/02/30\n");
  const FixedClock clock({2026, 3, 7});
  auto stamped =
      RunTool({"import", input.File("books.csv"), dir.path()}, "/nonexistent/tomel", &clock);
  ASSERT_EQ(stamped.status, 0) << stamped.err;
  const std::vector<Row> books = Books();
  EXPECT_EQ(books[1].at("note8"), "登録日 2019年  5月 12日");
  EXPECT_EQ(books[1].at("registered_on"), "2019-05-12");
  // No real date: today's.
  EXPECT_EQ(books[2].at("note8"), "登録日 2026年  3月  7日");
  EXPECT_EQ(books[2].at("registered_on"), "2026-03-07");
}

TEST_F(ImportFilesTest, FileFaultsAreSaidOnce) {
  // Neither UTF-8 nor CP932 nor Windows-1252: one line that names where
  // each stops.
  auto r = Import("title,year\nA,2001\nB\xE9r,2002\nC\x81,2003\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, input.File("books.csv") +
                       ": the file is not valid UTF-8 (from line 3), CP932 (Shift-JIS, from line "
                       "4) or Windows-1252 (from line 4)\n"
                       "tomel import: nothing was imported\n");
  // CP932 bytes read as UTF-8 when told so.
  auto forced = Import(Utf8ToSjis("title,year\n猫,2001\n"), {"--encoding", "utf-8"});
  EXPECT_EQ(forced.status, 1);
  EXPECT_NE(forced.err.find(": the file is not valid UTF-8 from line 2 on"), std::string::npos)
      << forced.err;
  // No title column; a --map that names one.
  auto untitled = Import("Name,year\nA,2001\n");
  EXPECT_EQ(untitled.status, 1);
  EXPECT_NE(untitled.err.find(":1: header: no title column; the file has 'Name', 'year' "
                              "(--map 'COLUMN=title' reads one of them as the title; --columns "
                              "NAME,NAME,... names the columns of a file without a header row)"),
            std::string::npos)
      << untitled.err;
  auto mapped =
      Import("Name,year,Shelf\nA,2001,小説\n", {"--map", "Name=title", "--map", "Shelf=keywords"});
  EXPECT_EQ(mapped.status, 0) << mapped.err;
  EXPECT_EQ(Books().at(0).at("keyword1"), "小説");
  EXPECT_EQ(Import("Name\nA\n", {"--map", "Name=shoe size"}).status, 2);
  // A field longer than any can be is a fault, not a read of it whole.
  auto huge = Import("title,year\n" + std::string(1 << 20, 'x') + ",2001\n");
  EXPECT_EQ(huge.status, 1);
  EXPECT_NE(huge.err.find(":2: title: longer than any field can hold"), std::string::npos);
  // A dictionary that cannot be read whole: said once.
  testing::WriteDictionary(dir, {"小説"});
  dir.Write("KEYWORD.DAT", std::string(30, 'x') + "\r\n" + dir.Read("KEYWORD.DAT"));
  std::string many = "title,year,keyword1\n";
  for (int i = 0; i < 50; ++i) many += "T" + std::to_string(i) + ",2001,小説\n";
  auto unread = Import(many);
  EXPECT_EQ(unread.status, 3);
  EXPECT_EQ(unread.err, "tomel import: " + dir.File("KEYWORD.DAT") +
                            ": the keyword dictionary could not be read whole; nothing was "
                            "imported\n");
}

}  // namespace
}  // namespace tomel

namespace tomel {
namespace {

TEST_F(ImportFilesTest, RejectsNeverWriteOverTheirInputAndLeftOutRowsAddNoWords) {
  const std::string file = "title,year,tags\nGood,2001,新語\nBad,,別語\n";
  input.Write("books.csv", file);
  auto r = RunTool({"import", "--skip-faults", "--rejects", input.File("books.csv"),
                    input.File("books.csv"), dir.path()});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(input.Read("books.csv"), file);
  for (const char* own : {"BK_TITL.DAT", "KEYWORD.DAT", "TOMEL.JNL"}) {
    EXPECT_EQ(
        RunTool({"import", "--rejects", dir.File(own), input.File("books.csv"), dir.path()}).status,
        2)
        << own;
    EXPECT_FALSE(dir.Exists("BK_TITL.DAT"));
  }

  // The word of the row left out does not stay in the dictionary.
  TempDir fresh;
  fresh.Write("TOMEL.ENV", std::string("\1\0\0", 3));
  auto skipped = RunTool({"import", "--strict", "--skip-faults", "--add-keywords",
                          input.File("books.csv"), fresh.path()});
  EXPECT_EQ(skipped.status, 1) << skipped.err;
  EXPECT_EQ(fresh.Read("KEYWORD.DAT").substr(0, Utf8ToSjis("新語").size() + 4),
            Utf8ToSjis("新語") + "\r\n\r\n");
  // Nor does a row left out as a repeat keep its words.
  auto again = RunTool({"import", "--strict", "--skip-duplicates", "--add-keywords",
                        input.File("books.csv"), fresh.path()});
  EXPECT_EQ(again.status, 1) << again.err;
  EXPECT_EQ(fresh.Read("KEYWORD.DAT").substr(0, Utf8ToSjis("新語").size() + 4),
            Utf8ToSjis("新語") + "\r\n\r\n");
}

TEST_F(ImportFilesTest, ColumnsNotReadMayHoldAnything) {
  auto r = Import("title,year,Review,Code\nA,2001," + std::string(100000, 'r') + ",=\"x\"\"y\"\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Books().size(), 1u);
}

}  // namespace
}  // namespace tomel

namespace tomel {
namespace {

// export --excel, read back into a second catalogue, exports the same.
TEST(ImportExcelTest, ExcelExportComesBackAsTheSameBooks) {
  TempDir first, second, files;
  testing::RawBook formulas;
  formulas.title = "=HYPERLINK(\"http://x\",\"y\")";
  formulas.authors = {"+81 3", "-1", "@SUM(A1)"};
  formulas.publisher = "a=b";
  formulas.isbn = "0140268863";
  formulas.keywords = {1, 255, 0, 255, 255, 255};
  formulas.notes[0] = "'quoted";
  formulas.notes[1] = "=1+1";
  formulas.notes[7] = "登録日 2026年  4月  5日";
  testing::RawBook gone;
  gone.title = "吾輩は猫である";
  gone.authors = {"夏目漱石", "", ""};
  gone.year = YEAR_DISCARDED;
  gone.isbn = "123456789x";
  gone.notes[7] = "廃棄処理日 2026年 12月 20日";
  testing::RawBook plain;
  plain.title = "Plain";
  plain.year = 2001;
  testing::WriteCatalogue(first, {formulas, gone, plain});
  testing::WriteDictionary(first, {"小説", "日本文学"});
  testing::WriteDictionary(second, {"小説", "日本文学"});

  auto excel = RunTool({"export", "--excel", first.path()});
  ASSERT_EQ(excel.status, 0) << excel.err;
  files.Write("excel.csv", excel.out);
  auto in = RunTool({"import", files.File("excel.csv"), second.path()});
  ASSERT_EQ(in.status, 0) << in.err;
  EXPECT_EQ(in.err, "");
  EXPECT_EQ(RunTool({"export", second.path()}).out, RunTool({"export", first.path()}).out);
  // With the registration date off too: the note8 column holds the stamp,
  // and no labelled line repeats the date.
  TempDir third;
  third.Write("TOMEL.ENV", std::string("\1\0\0", 3));
  testing::WriteDictionary(third, {"小説", "日本文学"});
  files.Write("plain.csv", RunTool({"export", first.path()}).out);
  auto back = RunTool({"import", files.File("plain.csv"), third.path()});
  ASSERT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(RunTool({"export", third.path()}).out, RunTool({"export", first.path()}).out);
}

}  // namespace
}  // namespace tomel

namespace tomel {
namespace {

TEST_F(ImportFilesTest, ReportListsEveryChangeAsCsv) {
  const std::string report = input.File("changes.csv");
  auto r = Import("title,author,year\n" + std::string(62, 'T') + ",\"A b, C d, E f, G h\",\n",
                  {"--report", report, "--missing-year", "2000"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "tomel import: 1 book imported; fitted to the record format: 1 cut,\n"
            "  1 with authors moved to notes,\n"
            "  1 with the year supplied (each change in " +
                report + ")\n");
  EXPECT_EQ(input.Read("changes.csv"),
            "line,column,change,had,stored\r\n"
            "2,\"title\",\"cut\",\"" +
                std::string(62, 'T') + "\",\"" + std::string(60, 'T') +
                "\"\r\n"
                "2,\"author\",\"with authors moved to notes\",\"G h\",\"\"\r\n"
                "2,\"year\",\"with the year supplied\",\"\",\"2000\"\r\n");
  const std::vector<Row> want = {Book(1, {{"title", std::string(60, 'T')},
                                          {"author1", "A b"},
                                          {"author2", "C d"},
                                          {"author3", "E f"},
                                          {"year", "2000"},
                                          {"note1", "書名 " + std::string(55, 'T')},
                                          {"note2", "TTTTTTT"},
                                          {"note3", "著者 G h"}})};
  EXPECT_EQ(Books(), want);
}

TEST_F(ImportFilesTest, HeaderlessFilesAndColumns) {
  // A first row that reads as a book is said to be no header.
  auto r = Import("Kokoro,Soseki,1914\nSanshiro,Soseki,1908\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(":1: header: the file seems to have no header row (its first row reads "
                       "as a book): --columns NAME,NAME,... names its columns"),
            std::string::npos)
      << r.err;
  // --columns names them; the first row is then a book.
  auto named =
      Import("Kokoro,Soseki,1914\nSanshiro,Soseki,1908\n", {"--columns", "title,author,year"});
  ASSERT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(named.out, "2 books appended (numbers 1 to 2)\n");
  // Over a header, --columns stands in its place; "-" leaves a column out.
  auto over =
      Import("Name,Who,When,Junk\nBotchan,Soseki,1906,x\n", {"--columns", "title,author,year,-"});
  ASSERT_EQ(over.status, 0) << over.err;
  EXPECT_EQ(over.err, "");
  EXPECT_EQ(Books().back().at("title"), "Botchan");
  EXPECT_EQ(Import("a,b\n", {"--columns", "title"}).status, 1);
}

TEST_F(ImportFilesTest, WordsNotInAnExistingDictionaryAreKeptInNotes) {
  auto r =
      Import("title,year,tags,Exclusive Shelf\nA,2001,\"小説, 詩, 俳句\",to-read\nB,2002,詩,\n");
  ASSERT_EQ(r.status, 0) << r.err;
  // Said once, with the count.
  EXPECT_NE(r.err.find("tomel import: 4 keywords not in the dictionary went into note lines "
                       "(--add-keywords puts them into free slots of the dictionary)\n"),
            std::string::npos)
      << r.err;
  const std::vector<Row> books = Books();
  EXPECT_EQ(books[0].at("keyword1"), "小説");
  EXPECT_EQ(books[0].at("note1"), "キーワード 詩");
  EXPECT_EQ(books[0].at("note2"), "キーワード 俳句");
  EXPECT_EQ(books[0].at("note3"), "キーワード to-read");
  EXPECT_EQ(books[1].at("note1"), "キーワード 詩");
  // --map COLUMN=note sends several columns to the notes.
  auto mapped = Import("title,year,Shelf A,Shelf B\nC,2003,top,left\n",
                       {"--map", "Shelf A=note", "--map", "Shelf B=note"});
  ASSERT_EQ(mapped.status, 0) << mapped.err;
  EXPECT_EQ(Books().back().at("note1"), "top");
  EXPECT_EQ(Books().back().at("note2"), "left");
}

}  // namespace
}  // namespace tomel

namespace tomel {
namespace {

// Of UTF-8 and CP932, the encoding that reads more of the file cleanly.
TEST_F(ImportFilesTest, EncodingByHowMuchEachReadsCleanly) {
  // Mostly UTF-8: the stray bytes are read as Windows-1252, and it is said
  // that it was close.
  auto close = Import(
      "title,year\nCafé,2001\nCrème,2002\nNaïve,2003\n"
      "Caf\xE9 1,2004\nCr\xE8me 2,2005\n");
  ASSERT_EQ(close.status, 0) << close.err;
  EXPECT_NE(close.err.find(input.File("books.csv") +
                           ": read as UTF-8, though 2 of its 8 bytes beyond ASCII are none "
                           "(--encoding cp932 reads it as CP932)"),
            std::string::npos)
      << close.err;
  std::vector<std::string> titles;
  for (const Row& book : Books()) titles.push_back(book.at("title"));
  EXPECT_EQ(titles, (std::vector<std::string>{"Cafe", "Creme", "Naive", "Cafe 1", "Creme 2"}));
  // CP932 kana and kanji are no UTF-8 at all: read as CP932, said nothing.
  auto sjis = Import(Utf8ToSjis("title,year\n吾輩は猫である,1905\nこころ,1914\n"));
  ASSERT_EQ(sjis.status, 0) << sjis.err;
  EXPECT_EQ(sjis.err, "");
  EXPECT_EQ(Books().back().at("title"), "こころ");
}

// Bytes of a file that are easy to read wrongly: each file is imported into
// a catalogue of its own and its one book read back.
TEST_F(ImportFilesTest, AwkwardBytesOfTheFileAreReadAsMeant) {
  struct Case {
    const char* what;
    std::string file;
    Row book;
  };
  const Case cases[] = {
      // A quoted header name may hold the other delimiters.
      {"quoted header", "title,year,\"a; b; c; d\"\nA,2001,z\n",
       Book(1, {{"title", "A"}, {"year", "2001"}})},
      // After a spreadsheet's ="..." the next field's quotes are its own.
      {"=\"...\" then quotes", "isbn,title,year\n=\"4003101014\",\"Plain\",2001\n",
       Book(1, {{"title", "Plain"},
                {"year", "2001"},
                {"isbn10", "4003101014"},
                {"isbn13", "9784003101018"}})},
      // C0 B2 (ﾀｲ in CP932) begins no UTF-8 character: the file is CP932.
      {"C0 lead byte", "title,year\r\n\xC0\xB2,2001\r\n",
       Book(1, {{"title", "ﾀｲ"}, {"year", "2001"}})},
      {"C1 lead byte", "title,year\r\n\xC1\xB0,2001\r\n",
       Book(1, {{"title", "ﾁｰ"}, {"year", "2001"}})},
  };
  for (const Case& c : cases) {
    std::string out;
    auto r = ImportIntoFresh(c.file, out);
    EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
    CsvReader csv(out);
    std::vector<std::string> header, fields;
    int line = 0;
    std::string error;
    csv.Next(header, line, error);
    Row row;
    if (csv.Next(fields, line, error))
      for (std::size_t i = 0; i < header.size() && i < fields.size(); ++i)
        if (!fields[i].empty()) row[header[i]] = fields[i];
    EXPECT_EQ(row, c.book) << c.what;
  }
}

TEST_F(ImportFilesTest, TheFaultsLineCountsCrLfAsOneLineEnd) {
  auto r = Import(Utf8ToSjis("title,year\r\nA,2001\r\n猫,2001\r\n"), {"--encoding", "utf-8"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(": the file is not valid UTF-8 from line 3 on"), std::string::npos) << r.err;
}

// A CP932 character whose two bytes fall on both sides of a read of the
// file (a quarter of a megabyte) is one character.
TEST_F(ImportFilesTest, ACp932CharacterAcrossTheFilesReadsIsOne) {
  constexpr std::size_t kRead = std::size_t{1} << 18;
  std::string file = "title,year\r\n";
  // Rows of titles of their own, long ones and then short ones, up to a
  // title whose last character begins at the end of the first read.
  for (int n = 100000; kRead - file.size() > 50; ++n) {
    const std::size_t pad = kRead - file.size() > 200 ? 40 : 0;
    file += std::to_string(n) + std::string(pad, 'x') + ",2001\r\n";
  }
  file += std::string(kRead - 1 - file.size(), 'y') + Utf8ToSjis("猫") + ",2002\r\n";
  ASSERT_EQ(file.substr(kRead - 1, 2), Utf8ToSjis("猫"));
  auto r = Import(file);
  ASSERT_EQ(r.status, 0) << r.err.substr(0, 300);
  const std::vector<Row> books = Books();
  ASSERT_FALSE(books.empty());
  EXPECT_EQ(books.back().at("title").substr(books.back().at("title").size() - 3), "猫");
}

TEST_F(ImportFilesTest, ATagGivenTwiceIsOneKeyword) {
  auto r = Import("title,year,keyword1,tags\nA,2001,日本文学,\"小説, 小説, 日本文学\"\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(
      Books(),
      (std::vector<Row>{Book(
          1, {{"title", "A"}, {"year", "2001"}, {"keyword1", "日本文学"}, {"keyword2", "小説"}})}));
}

// With the registration date on, the last note line is the stamp's: a row
// whose notes fill all eight lines does not have the eighth taken for one
// that fits.
TEST_F(ImportFilesTest, NotesLeaveTheStampsLineWhenTheDateIsOn) {
  dir.Write("TOMEL.ENV", std::string("\0\0\0", 3));
  auto seven = Import("title,year,notes,date added\nA,2001,\"1\n2\n3\n4\n5\n6\n7\",2019/05/12\n");
  ASSERT_EQ(seven.status, 0) << seven.err;
  EXPECT_EQ(Books().back().at("note7"), "7");
  EXPECT_EQ(Books().back().at("note8"), "登録日 2019年  5月 12日");
  // Told to take nothing that does not fit, the import refuses it.
  auto eight = Import("title,year,notes\nB,2001,\"1\n2\n3\n4\n5\n6\n7\n8\"\n", {"--strict"});
  EXPECT_EQ(eight.status, 1) << eight.err;
  EXPECT_EQ(Books().size(), 1u);
}

// A book without an ISBN is the same as another by its title and first
// author; the other authors do not count.
TEST_F(ImportFilesTest, DuplicatesWithoutAnIsbnAreKeyedOnTitleAndFirstAuthor) {
  auto r = Import(
      "title,author1,author2,year\n"
      "Cat,Soseki,,2001\n"
      "Cat,Ogai,,2001\n"        // another first author: another book
      "Cat,Soseki,Ogai,2002\n"  // the first row's book
      "Dog,Soseki,,2001\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, input.File("books.csv") +
                       ":4: row: the same book as number 1\n"
                       "tomel import: 1 row repeats a book, imported all the same\n");
}

}  // namespace
}  // namespace tomel
