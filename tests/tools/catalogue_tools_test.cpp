/*
 * Runs the tomel command-line tools on small catalogues in temporary directories and checks the
 * exit status, the two output streams and the bytes left in the files. The fixture class writes
 * the sample books and a dictionary before each of its tests; a test then damages, replaces or
 * copies those files, runs a tool and compares. Exit status 0 means done, 1 means faults found or
 * nothing matched, 2 a command line that is refused, and 3 a catalogue that cannot be used as it
 * stands. The later tests call the helpers for program location, directories, ISBNs, date stamps
 * and Shift-JIS conversion directly, without a tool run.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "console/codec.h"
#include "console/sjis_table.h"
#include "store/data_lock.h"
#include "tools/catalogue_fixture.h"
#include "tools/catalogue_rows.h"
#include "tools/tool_run.h"

namespace tomel {
namespace {

using testing::RawBook;
using testing::RunTool;
using testing::Snapshot;
using testing::TempDir;

// A catalogue with something in every field and the awkward cases: a title
// of exactly 60 bytes, a discarded book, a lower-case x check digit, both
// date stamps, keywords in scattered positions, commas, quotes and a line
// end in a text.
std::vector<RawBook> SampleBooks() {
  // The order of these books is part of the tests: expected rows and byte offsets below count on
  // cat being book 1, full book 2 and plain book 3.
  RawBook cat;
  cat.title = "吾輩は猫である";
  cat.authors = {"夏目漱石", "", ""};
  cat.publisher = "新潮社";
  cat.year = 1992;
  cat.isbn = "4101010013";
  // Each byte is a dictionary slot counted from 0, and 255 is an unused position. With the
  // dictionary SetUp writes, 1 is 日本文学 and 0 is 小説, so the export shows keyword1 日本文学, keyword2
  // empty and keyword3 小説.
  cat.keywords = {1, 255, 0, 255, 255, 255};
  cat.notes[0] = "初版, \"帯付き\"";
  cat.notes[7] = "登録日 2026年  4月  5日";

  RawBook full;
  // 30 one-byte letters and 15 full-width letters of two bytes each give 30 + 30 = 60, the full
  // width of the title field.
  full.title = std::string(30, 'A') + "ａｂｃｄｅｆｇｈｉｊｋｌｍｎｏ";  // 60 bytes
  full.authors = {"A", "B", "C"};
  full.year = YEAR_DISCARDED;
  // The check digit stays lower case through export and import, as the round trip compares
  // BK_ISBN.DAT byte for byte.
  full.isbn = "123456789x";
  full.keywords = {255, 255, 255, 255, 255, 2};
  full.notes[7] = "廃棄処理日 2026年 12月 20日";

  RawBook plain;
  // No ISBN, keywords or notes are set, so this book covers the empty columns. Its short title
  // also leaves room behind the NUL, which the round trip uses.
  plain.title = "Plain";
  plain.year = 2001;
  return {cat, full, plain};
}

// GoogleTest builds a new object of this class for each test, so every test begins with its own
// directory and the same files, whatever an earlier test did to them.
class CatalogueToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::WriteCatalogue(dir, SampleBooks());
    // Three words fill slots 0 to 2, and the slots after them are empty lines. Keyword bytes from
    // 3 to 254 therefore name an empty slot.
    testing::WriteDictionary(dir, {"小説", "日本文学", "全角"});
  }
  testing::ToolResult Tool(std::vector<std::string> args) { return RunTool(args); }
  TempDir dir;
};

TEST_F(CatalogueToolsTest, ExportWritesEveryBookAsCsvWithItsComputedColumns) {
  auto r = Tool({"export", dir.path()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string header =
      "number,title,author1,author2,author3,publisher,year,discarded,isbn10,isbn13,"
      "keyword1,keyword2,keyword3,keyword4,keyword5,keyword6,"
      "note1,note2,note3,note4,note5,note6,note7,note8,registered_on,discarded_on,"
      "lent_to,lent_on,due_on\r\n";
  // isbn13 is computed, not stored: 4101010013 loses its check digit and gains 978, and
  // 978410101001 weighted 1, 3, 1, 3 and so on sums to 56, so the new check digit is 4. The dates
  // are read from the stamps in note8. A discarded book has an empty year and true in the
  // discarded column.
  EXPECT_EQ(r.out, header +
                       "1,吾輩は猫である,夏目漱石,,,新潮社,1992,false,4101010013,9784101010014,"
                       "日本文学,,小説,,,,\"初版, \"\"帯付き\"\"\",,,,,,,登録日 2026年  4月  5日,"
                       "2026-04-05,,,,\r\n"
                       "2," +
                       std::string(30, 'A') +
                       "ａｂｃｄｅｆｇｈｉｊｋｌｍｎｏ,A,B,C,,,true,"
                       "123456789x,9781234567897,,,,,,全角,,,,,,,,廃棄処理日 2026年 12月 20日,,"
                       "2026-12-20,,,\r\n"
                       "3,Plain,,,,,2001,false,,,,,,,,,,,,,,,,,,,,,\r\n");
}

TEST_F(CatalogueToolsTest, ExportAsJsonGivesOneObjectALineWithTypedValues) {
  auto r = Tool({"export", "--format", "json", dir.path()});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> lines;
  // Only text closed by a line feed is taken as a line, so a last object without one would be
  // missing from the count below.
  for (std::size_t start = 0, end; (end = r.out.find('\n', start)) != std::string::npos;
       start = end + 1)
    lines.push_back(r.out.substr(start, end - start));
  // An assertion that ends the test, because lines[0] and lines[1] are indexed next.
  ASSERT_EQ(lines.size(), 3u);
  // rfind from position 0 can match only at the start, so this tests a prefix.
  EXPECT_EQ(lines[0].rfind(R"({"number":1,"title":"吾輩は猫である","author1":"夏目漱石",)", 0), 0u)
      << lines[0];
  EXPECT_NE(lines[0].find(R"("year":1992,"discarded":false,)"), std::string::npos);
  EXPECT_NE(lines[0].find(R"("note1":"初版, \"帯付き\"")"), std::string::npos);
  EXPECT_NE(lines[0].find(R"("registered_on":"2026-04-05","discarded_on":null,)"),
            std::string::npos);
  // The stored discard mark must not leak out as a number: the year becomes null and the flag
  // carries the meaning.
  EXPECT_NE(lines[1].find(R"("year":null,"discarded":true,)"), std::string::npos);
}

TEST_F(CatalogueToolsTest, BrokenShiftJisBecomesReplacementCharactersAndIsCounted) {
  RawBook book;
  book.title = "ab";
  // One image per record file makes a catalogue of a single book, which replaces the three from
  // SetUp when it is written below.
  auto images = testing::RawImages(book);
  images[0][1] = '\x80';  // no character
  images[0][2] = '\x81';  // a lead byte with no second byte
  images[0][3] = ' ';     // ... that is no second byte either
  images[0][4] = '\x82';  // a lead byte before the NUL
  for (int i = 0; i < 6; ++i) dir.Write(testing::kRecordFiles[i], images[i]);

  auto utf8 = Tool({"export", dir.path()});
  EXPECT_EQ(utf8.status, 0);
  // The title bytes are a, 80, 81, space, 82, NUL. Each of the three bad bytes gives one U+FFFD,
  // while the space after 81 survives as a character of its own and the NUL still ends the text.
  EXPECT_NE(utf8.out.find("\r\n1,a\uFFFD\uFFFD \uFFFD,"), std::string::npos) << utf8.out;
  EXPECT_EQ(utf8.err, "tomel export: 3 bytes that form no Shift-JIS character written as U+FFFD\n");

  auto cp932 = Tool({"export", "--encoding=cp932", dir.path()});
  EXPECT_EQ(cp932.status, 0);
  // CP932 has no U+FFFD, so a question mark stands in for each bad byte; the count on the error
  // stream is the same.
  EXPECT_NE(cp932.out.find("\r\n1,a?? ?,"), std::string::npos);
  EXPECT_NE(cp932.err.find("3 bytes"), std::string::npos);
}

TEST_F(CatalogueToolsTest, ExportInCp932KeepsTheCatalogueBytes) {
  auto r = Tool({"export", "--encoding", "cp932", dir.path()});
  EXPECT_EQ(r.status, 0);
  // The line end and number in front tie the match to the first data row and not to some other
  // place in the output.
  EXPECT_NE(r.out.find("\r\n1," + Utf8ToSjis("吾輩は猫である,夏目漱石,,,新潮社,1992")),
            std::string::npos);
}

// Out, in and out again: the same CSV, and record files equal to the
// original's except behind a text's NUL.
TEST_F(CatalogueToolsTest, RoundTripGivesTheSameCsvAndTheSameRecordBytes) {
  // Bytes behind a short title's NUL, as the line editor leaves them.
  std::string titles = dir.Read("BK_TITL.DAT");
  // Titles are 60 bytes each, so book 3 begins at 120. "Plain" fills 120 to 124 and its NUL is at
  // 125, which puts byte 130 in the unused rest of the field.
  titles[120 + 10] = 'Z';
  dir.Write("BK_TITL.DAT", titles);
  auto first = Tool({"export", dir.path()});
  ASSERT_EQ(first.status, 0);

  TempDir copy;  // empty but for the dictionary
  // The CSV holds keywords as words and the record files hold slot numbers. Only with the words in
  // the same slots can BK_KEY.DAT come out equal.
  copy.Write("KEYWORD.DAT", dir.Read("KEYWORD.DAT"));
  const std::string csv = copy.File("books.csv");
  {
    // The file must be closed before the import opens it, or buffered bytes could still be missing
    // from it.
    std::FILE* f = std::fopen(csv.c_str(), "wb");
    std::fwrite(first.out.data(), 1, first.out.size(), f);
    std::fclose(f);
  }
  auto in = Tool({"import", csv, copy.path()});
  EXPECT_EQ(in.status, 0) << in.err;
  EXPECT_EQ(in.out, "3 books appended (numbers 1 to 3)\n");

  auto second = Tool({"export", copy.path()});
  EXPECT_EQ(second.out, first.out);
  // Bytes behind a NUL are not exported, so the imported title has zeros there. The expected image
  // is corrected in this one byte.
  titles[120 + 10] = '\0';
  EXPECT_EQ(copy.Read("BK_TITL.DAT"), titles);
  // Starts at 1 because file 0, the titles, was compared just above with its corrected byte.
  for (int i = 1; i < 6; ++i)
    EXPECT_EQ(copy.Read(testing::kRecordFiles[i]), dir.Read(testing::kRecordFiles[i]))
        << testing::kRecordFiles[i];
  // A journal left behind would mark the save as interrupted, so a finished import must have
  // removed it.
  EXPECT_FALSE(copy.Exists("TOMEL.JNL"));

  // A second import appends behind the books already there.
  auto again = Tool({"import", csv, copy.path()});
  EXPECT_EQ(again.out, "3 books appended (numbers 4 to 6)\n");
  // A notes record is 8 texts of 60 bytes, 480 in all, and there are now 3 + 3 books.
  EXPECT_EQ(copy.Read("BK_NOTE.DAT").size(), 6u * 480);
}

// One data row that import must refuse, with the fault it must name.
struct BadRow {
  std::string row;
  std::string message;  // after "books.csv:3: "
};

TEST_F(CatalogueToolsTest, ImportStrictRefusesEveryRowThatDoesNotFitAndWritesNothing) {
  const BadRow cases[] = {
      {",A,1992,,,,", "title: a book needs a title"},
      {std::string(61, 'x') + ",A,1992,,,,", "title: 61 bytes in Shift-JIS, at most 60"},
      {"T,ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱ,1992,,,,",
       "author1: 34 bytes in Shift-JIS, at most 32"},
      {"T,😀,1992,,,,", "author1: character U+1F600 has no Shift-JIS form"},
      {"\"T\nU\",A,1992,,,,", "title: control character U+000A"},
      {"T,A,1900,,,,", "year: '1900' is no year from 1901 to 9999"},
      {"T,A,,,,,", "year: a year from 1901 to 9999 is needed (--missing-year YEAR gives one)"},
      {"T,A,19x2,,,,", "year: '19x2' is no year from 1901 to 9999"},
      {"T,A,1992,,,,maybe", "discarded: true or false, not 'maybe'"},
      {"T,A,1992,,,,true", "year: a discarded book keeps no year"},
      {"T,A,1992,4101010014,,,", "isbn10: wrong check digit"},
      {"T,A,1992,41010100,,,", "isbn10: an ISBN has 10 digits (the last may be X) or 13"},
      {"T,A,1992,X101010013,,,", "isbn10: an ISBN has 10 digits (the last may be X) or 13"},
      {"T,A,1992,,9771234567898,,",
       "isbn13: only an ISBN-13 beginning with 978 has an ISBN-10 form"},
      {"T,A,1992,4101010013,9791234567896,,", "isbn13: not the ISBN-13 of isbn10 4101010013"},
      {"T,A,1992,,9784101010015,,", "isbn13: wrong check digit"},
      {"T,A,1992,4101010013,9781234567897,,", "isbn13: not the ISBN-13 of isbn10 4101010013"},
      {"T,A,1992,,,詩,", "keyword1: '詩' is not in the dictionary (--add-keywords puts it there)"},
      {"T,A,1992,,,", "row: 6 fields where the header has 7"},
      {"\"T\"x,A,1992,,,,", "row: text after the closing quote of a field"},
      {"T\"x,A,1992,,,,", "row: a quote inside a field that does not begin with one"},
  };
  // Taken once for all cases: no run may write, so each must find the directory just as the first
  // did.
  const auto before = Snapshot(dir);
  for (const BadRow& c : cases) {
    TempDir input;
    // The bad row stands between two good ones. The count of exactly 1 fault shows that both
    // neighbours pass, hyphens in the ISBN included, and the unchanged snapshot shows that good
    // rows are not imported when another row fails.
    input.Write("books.csv",
                "title,author1,year,isbn10,isbn13,keyword1,discarded\r\n"
                "Good,A,1992,4-00-310101-4,,小説,\r\n" +
                    c.row + "\r\nAlso good,B,2001,,,,\r\n");
    // --strict: what import fits otherwise is a fault, as each is here.
    auto r = Tool({"import", "--strict", input.File("books.csv"), dir.path()});
    EXPECT_EQ(r.status, 1) << c.row;
    EXPECT_EQ(r.err, input.File("books.csv") + ":3: " + c.message +
                         "\ntomel import: 1 fault; nothing was imported\n")
        << c.row;
    EXPECT_TRUE(Snapshot(dir) == before) << c.row;
  }
  // Faults of the header row.
  for (const auto& [header, message] : std::vector<std::pair<std::string, std::string>>{
           {"title,year,書名", "header: columns 'title' and '書名' are the same field"},
           {"author1,year", "header: no title column"}}) {
    TempDir input;
    input.Write("books.csv", header + "\nT,1999,x\n");
    // Runs without --strict: a faulty header stops the import in either mode, since no row can be
    // read without knowing its columns.
    auto r = Tool({"import", input.File("books.csv"), dir.path()});
    EXPECT_EQ(r.status, 1);
    // Cuts the first error line to the length of the path, the four characters ":1: " and the
    // message, so further words after the message are allowed.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n'))
                  .substr(0, input.File("books.csv").size() + 4 + message.size()),
              input.File("books.csv") + ":1: " + message);
  }
  EXPECT_TRUE(Snapshot(dir) == before);

  // A directory made for the import goes again when nothing went in.
  TempDir input;
  input.Write("books.csv", "title,year\nT,1900\n");
  EXPECT_EQ(Tool({"import", "--strict", input.File("books.csv"), input.File("new/dir")}).status, 1);
  // Checks the upper of the two levels, so removing only new/dir would not be enough.
  EXPECT_FALSE(input.Exists("new"));
}

TEST_F(CatalogueToolsTest, ImportTakesAnIsbn13AndColumnsInAnyOrder) {
  TempDir input;
  // The byte order mark must not become part of the first column name, or isbn13 would not be
  // recognised. The blank line counts as no book, and the discarded book may leave its year empty.
  input.Write("books.csv",
              "\xEF\xBB\xBFisbn13,discarded,title,keyword2,year\n"
              "978-4-10-101001-4,false,New,全角,2020\n"
              "\n"
              "9781234567897,true,Gone,,\n");
  auto dry = Tool({"import", "--dry-run", input.File("books.csv"), dir.path()});
  EXPECT_EQ(dry.status, 0) << dry.err;
  // The catalogue already holds books 1 to 3, so the two new ones get 4 and 5.
  EXPECT_EQ(dry.out, "2 books would be appended (numbers 4 to 5)\n");
  const auto before = Snapshot(dir);
  EXPECT_TRUE(Snapshot(dir) == before);

  auto r = Tool({"import", input.File("books.csv"), dir.path()});
  EXPECT_EQ(r.status, 0) << r.err;
  // Into a directory that does not exist yet: it is made. Texts are stored
  // as the form stores typed text: a combining sound mark joins its kana.
  input.Write("plain.csv", "title,year\n\xE3\x81\x8B\xE3\x82\x99,1999\n");
  EXPECT_EQ(Tool({"import", input.File("plain.csv"), input.File("made/here")}).status, 0);
  EXPECT_EQ(input.Read("made/here/BK_TITL.DAT"), testing::Field("が", 60));
  const std::string isbn = dir.Read("BK_ISBN.DAT");
  // Three old ISBNs of 10 bytes take up the first 30. Both new ones come from the isbn13 column
  // and are stored in the ten-digit form with a recomputed check digit, here a capital X.
  EXPECT_EQ(isbn.substr(30), "4101010013123456789X");
  // Three old keyword records of 6 bytes end at 18. 全角 is in slot 2 and came from the keyword2
  // column, so it lands in the second byte; unused positions are FF.
  EXPECT_EQ(dir.Read("BK_KEY.DAT").substr(18),
            std::string("\xFF\x02\xFF\xFF\xFF\xFF", 6) + std::string(6, '\xFF'));
  const std::string publishers = dir.Read("BK_PUBL.DAT");
  // A publisher record is 24 bytes of text and a two-byte year, low byte first. 2020 is 0x07E4,
  // stored as E4 07; the discarded book has FF FF in the same place.
  EXPECT_EQ(publishers.substr(3 * 26 + 24, 2), "\xE4\x07");
  EXPECT_EQ(publishers.substr(4 * 26 + 24, 2), "\xFF\xFF");
}

TEST_F(CatalogueToolsTest, ImportRefusesCataloguesWhoseFilesDisagree) {
  // Leaves two whole notes records and 7 bytes of a third while the other files hold three books.
  // Import does not mend this itself: it stops with status 3 and leaves the bytes as they are.
  dir.Write("BK_NOTE.DAT", dir.Read("BK_NOTE.DAT").substr(0, 480 * 2 + 7));
  TempDir input;
  input.Write("books.csv", "title,year\nT,1999\n");
  const auto before = Snapshot(dir);
  auto r = Tool({"import", input.File("books.csv"), dir.path()});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("the record files do not agree"), std::string::npos);
  EXPECT_TRUE(Snapshot(dir) == before);
}

// One kind of damage and what three runs must make of it: a check, a repair and a second check.
struct Damage {
  const char* name;
  // A plain function pointer, so the lambdas in the table may not capture anything; they work only
  // on the directory they are given.
  void (*apply)(const TempDir&);
  std::vector<std::string> report;  // lines the report holds
  int status;
  // The status of the repair run itself. It stays 1 for faults repair does not mend, such as a
  // wrong check digit.
  int status_after_repair;
  std::vector<std::pair<std::string, std::string>> backups;  // file, bytes kept in it
  int status_later = -1;  // of a check after the repair, when not status_after_repair
};

TEST_F(CatalogueToolsTest, CheckReportsDamageAndRepairKeepsWhatItMoves) {
  // The damaged journal is the one case that needs status_later: the repair run still reports the
  // fault and exits 1, but it has moved the journal to TOMEL.JBK, so the check after it exits 0.
  const Damage cases[] = {
      {"sound", [](const TempDir&) {}, {"BK_TITL.DAT 3 records", "sound"}, 0, 0, {}},
      {"torn tail",
       [](const TempDir& d) { d.Write("BK_NOTE.DAT", d.Read("BK_NOTE.DAT") + "tail"); },
       {"BK_NOTE.DAT 3 records and a torn record of 4 bytes",
        "a torn last record (a save cut short)", "1 fault"},
       1,
       0,
       {{"BK_NOTE.CUT", "tail"}}},
      {"one file short",
       [](const TempDir& d) { d.Write("BK_AUTH.DAT", d.Read("BK_AUTH.DAT").substr(0, 96 * 2)); },
       {"BK_AUTH.DAT 2 records",
        "the record files disagree: from 2 records to 3; Tomel counts 3 books by BK_TITL.DAT"},
       1,
       0,
       {}},
      {"damaged journal",
       [](const TempDir& d) { d.Write("TOMEL.JNL", "TOMELJNL cut short"); },
       {"TOMEL.JNL: the journal of an interrupted save is damaged and cannot be undone"},
       1,
       1,
       {{"TOMEL.JBK", "TOMELJNL cut short"}},
       0},
      {"bad ISBN",
       [](const TempDir& d) {
         std::string isbn = d.Read("BK_ISBN.DAT");
         // Book 3 has its ISBN at bytes 20 to 29. It had none, so the wrong number is the only one
         // that can fail.
         isbn.replace(20, 10, "4101010014");
         d.Write("BK_ISBN.DAT", isbn);
       },
       {"book 3: isbn10: '4101010014' fails the ISBN-10 check"},
       1,
       1,
       {}},
      {"bad Shift-JIS",
       [](const TempDir& d) {
         std::string t = d.Read("BK_TITL.DAT");
         // Byte 121 is the second of book 3's title, the l of Plain.
         t[121] = '\xFD';
         d.Write("BK_TITL.DAT", t);
       },
       {"book 3: title: bytes that form no Shift-JIS character"},
       1,
       1,
       {}},
      {"empty keyword slot",
       [](const TempDir& d) {
         std::string k = d.Read("BK_KEY.DAT");
         // Book 3 has bytes 12 to 17, so 13 is its keyword2. Slot 9 is reported as number 10
         // because the report counts keywords from 1.
         k[13] = 9;
         d.Write("BK_KEY.DAT", k);
       },
       {"book 3: keyword2: keyword number 10 names an empty dictionary slot"},
       1,
       1,
       {}},
      {"long dictionary line",
       [](const TempDir& d) {
         d.Write("KEYWORD.DAT", Utf8ToSjis("小説\r\nＡＢＣＤＥＦＧＨＩＪＫ\r\n全角\r\n"));
       },
       {"KEYWORD.DAT:2: 22 bytes, at most 20 (Tomel reads no keyword from here on)",
        "book 2: keyword6: keyword number 3 names an empty dictionary slot"},
       1,
       1,
       {}},
  };
  for (const Damage& c : cases) {
    TempDir d;
    // Each case damages its own copy, so the fixture's catalogue stays sound for the next one.
    for (const auto& [name, bytes] : Snapshot(dir)) d.Write(name, bytes);
    c.apply(d);
    auto r = Tool({"check", d.path()});
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.out;
    for (const std::string& line : c.report)
      EXPECT_NE(r.out.find(line + "\n"), std::string::npos) << c.name << ": " << line << "\n"
                                                            << r.out;
    if (c.status == 0) {
      // The report must end in the verdict; a match anywhere else in the text would not show that.
      EXPECT_EQ(r.out.substr(r.out.size() - 6), "sound\n");
      continue;
    }
    auto fixed = Tool({"check", "--repair", d.path()});
    EXPECT_EQ(fixed.status, c.status_after_repair) << c.name << "\n" << fixed.out;
    auto after = Tool({"check", d.path()});
    // A negative status_later means the case expects the same status as from the repair run.
    EXPECT_EQ(after.status, c.status_later < 0 ? c.status_after_repair : c.status_later)
        << c.name << "\n"
        << after.out;
    EXPECT_FALSE(d.Exists("TOMEL.JNL")) << c.name;
    for (const auto& [file, kept] : c.backups) {
      ASSERT_TRUE(d.Exists(file)) << c.name << ": " << file << "\n" << fixed.out;
      // Looks for the moved bytes inside the backup, so the backup may hold more than them.
      EXPECT_NE(d.Read(file).find(kept), std::string::npos) << c.name << ": " << file;
    }
  }
}

TEST_F(CatalogueToolsTest, RepairFillsShortFilesAndMovesOnlyWhatLiesBeyondTheTitles) {
  // An authors record is 3 names of 32 bytes, so 96 bytes leave the first book only.
  dir.Write("BK_AUTH.DAT", dir.Read("BK_AUTH.DAT").substr(0, 96));
  const std::string titles = dir.Read("BK_TITL.DAT");
  const std::string authors = dir.Read("BK_AUTH.DAT");
  auto r = Tool({"check", "--repair", dir.path()});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("repaired: BK_AUTH.DAT: 2 empty records added up to 3 books\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(dir.Read("BK_TITL.DAT"), titles);
  // The titles decide the count of 3. The existing record keeps its bytes and the two added ones
  // are all zeros.
  EXPECT_EQ(dir.Read("BK_AUTH.DAT"), authors + std::string(2 * 96, '\0'));
  // Beyond the titles' count the bytes go aside, and a second backup never
  // takes the first one's name.
  dir.Write("BK_ISBN.DAT", dir.Read("BK_ISBN.DAT") + "xy");
  Tool({"check", "--repair", dir.path()});
  EXPECT_EQ(dir.Read("BK_ISBN.CUT"), "xy");
  // The first repair cut BK_ISBN.DAT back to whole records, so z is now the only torn byte and the
  // next backup must hold it alone.
  dir.Write("BK_ISBN.DAT", dir.Read("BK_ISBN.DAT") + "z");
  Tool({"check", "--repair", dir.path()});
  EXPECT_EQ(dir.Read("BK_ISBN.C01"), "z");
  EXPECT_EQ(dir.Read("BK_ISBN.CUT"), "xy");
}

TEST_F(CatalogueToolsTest, EveryCommandIsRefusedWhileTheCatalogueIsInUse) {
  // Holds the lock until the end of the test, so every command in the loop meets a catalogue in
  // use.
  DataLock running;
  ASSERT_EQ(running.Acquire(dir.path() + "/"), DataLock::LOCK_TAKEN);
  TempDir input;
  input.Write("books.csv", "title,year\nT,1999\n");
  // Taken after the lock, so whatever holding it puts into the directory is in both snapshots.
  const auto before = Snapshot(dir);
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"export", dir.path()},
                                             {"import", input.File("books.csv"), dir.path()},
                                             {"check", "--repair", dir.path()},
                                             {"search", "--keyword", "小説", dir.path()},
                                             {"duplicates", dir.path()},
                                             {"stats", dir.path()}}) {
    auto r = Tool(args);
    EXPECT_EQ(r.status, 3) << args[0];
    EXPECT_EQ(r.out, "") << args[0];
    // In the words of a full-screen start refused.
    EXPECT_EQ(r.err, "Tomel: the catalogue in " + dir.path() + "/ is in use by another Tomel.\n");
  }
  EXPECT_TRUE(Snapshot(dir) == before);
}

// A search and its whole output, one line a hit: number, title and first author, parted by tabs.
// Status 0 means at least one hit and 1 means none.
struct SearchCase {
  std::vector<std::string> args;  // before the directory
  std::string out;
  int status;
};

TEST_F(CatalogueToolsTest, SearchListsEveryMatchInRegistrationOrder) {
  RawBook note_only;
  note_only.title = "Other";
  // The match is in the second author, while the output line shows the first, X.
  note_only.authors = {"X", "猫田", ""};
  note_only.notes[3] = "猫の本";
  note_only.keywords = {0, 255, 255, 255, 255, 255};
  auto books = SampleBooks();
  books.push_back(note_only);
  testing::WriteCatalogue(dir, books);
  const std::string cat = "1\t吾輩は猫である\t夏目漱石\n";
  const std::string other = "4\tOther\tX\n";
  // Conditions given together must all hold: 小説 alone finds books 1 and 4, with 日本文学 only book 1,
  // and with the text Other only book 4. Without options, case counts, so plain does not find
  // Plain.
  const SearchCase cases[] = {
      {{"猫"}, cat + other, 0},  // title, authors and notes together
      {{"--title", "猫"}, cat, 0},
      {{"--author", "猫"}, other, 0},
      {{"--notes", "猫"}, other, 0},
      {{"--notes", "登録日"}, cat, 0},
      {{"--keyword", "小説"}, cat + other, 0},
      {{"--keyword", "小説", "--keyword", "日本文学"}, cat, 0},
      {{"--keyword", "小説", "Other"}, other, 0},
      {{"plain"}, "", 1},
      {{"--ignore-case", "plain"}, "3\tPlain\t\n", 0},
      {{"ＰＬＡＩＮ", "--ignore-case", "--ignore-width"}, "3\tPlain\t\n", 0},
      {{"nothing at all"}, "", 1},
  };
  for (const SearchCase& c : cases) {
    auto args = c.args;
    // The command goes in front and the directory behind, which makes the table's arguments the
    // middle of the command line.
    args.insert(args.begin(), "search");
    args.push_back(dir.path());
    auto r = Tool(args);
    EXPECT_EQ(r.status, c.status) << c.args[0] << " " << r.err;
    EXPECT_EQ(r.out, c.out) << c.args[0];
  }
  // A catalogue without books yet finds nothing.
  TempDir empty;
  auto none = Tool({"search", "猫", empty.path()});
  EXPECT_EQ(none.status, 1) << none.err;
  EXPECT_EQ(none.out + none.err, "");
  // The options come from TOMEL.ENV unless given.
  dir.Write("TOMEL.ENV", std::string("\0\1\1", 3));
  // Full-width lower-case letters match Plain only if both case and width are ignored, and neither
  // option is on this command line.
  EXPECT_EQ(Tool({"search", "ｐｌａｉｎ", dir.path()}).out, "3\tPlain\t\n");
}

TEST_F(CatalogueToolsTest, SearchHasNoLimitOfHits) {
  std::vector<RawBook> books(1200);
  for (auto& b : books) b.title = "Same";
  testing::WriteCatalogue(dir, books);
  auto r = Tool({"search", "--title", "Same", dir.path()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1200);
  // The leading line feed makes sure that 1200 is the whole number and not the end of a longer
  // one.
  EXPECT_EQ(r.out.substr(r.out.size() - 12), "\n1200\tSame\t\n");
}

TEST_F(CatalogueToolsTest, SearchRefusesWhatTheScreenCouldNotAskFor) {
  // Status 2 keeps a question that cannot be asked apart from one without hits, which gives 1.
  // Refused are a field option without its text, a character with no Shift-JIS form, an author
  // text of 33 bytes where the field has 32, a keyword missing from the dictionary and an operand
  // too many.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"search", "--title", "--author", "x", dir.path()},
           {"search"},
           {"search", "--title", "--keyword", "小説", dir.path()},
           {"search", "😀", dir.path()},
           {"search", "--author", std::string(33, 'a'), dir.path()},
           {"search", "--keyword", "詩", dir.path()},
           {"search", "a", dir.path(), "more"}}) {
    auto r = Tool(args);
    std::string line;
    for (const std::string& a : args) line += a + " ";
    EXPECT_EQ(r.status, 2) << line << r.err;
    EXPECT_EQ(r.out, "") << line;
  }
}

TEST(CommandLineTest, UsageErrorsExitTwoAndWriteNothing) {
  TempDir dir;
  const std::string missing = dir.File("new");
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus"},
      {"-x", missing},
      {missing, "other"},
      {"export", "--format", "xml", missing},
      {"export", "--format"},
      {"export", "--encoding=latin1", missing},
      {"export", "--dry-run", missing},
      {"export", missing, "other"},
      {"import"},
      {"import", "--dry-run=yes", "f.csv", missing},
      {"import", "f.csv", missing, "more"},
      {"check", "--repair", missing, "more"},
  };
  for (const auto& args : cases) {
    // The second argument places the program in the empty directory, so a command that fell back
    // to the program's own directory would leave its traces where the check below looks.
    auto r = RunTool(args, dir.File("tomel"));
    EXPECT_TRUE(r.handled) << args[0];
    EXPECT_EQ(r.status, 2) << args[0] << " " << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Try 'tomel"), std::string::npos) << r.err;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << args[0];
  }
}

TEST(CommandLineTest, HelpVersionAndTheFullScreenOperand) {
  for (const char* command : {"export", "import", "search", "check", "duplicates", "stats"}) {
    auto r = RunTool({command, "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind(std::string("Usage: tomel ") + command, 0), 0u) << r.out;
  }
  EXPECT_EQ(RunTool({"--version"}).out, "tomel (Tomel) Ver 0.80\n");
  EXPECT_NE(RunTool({"-h"}).out.find("Commands:"), std::string::npos);
  // Not handled means that the command line asks for no tool, so the full-screen program is to
  // start. After -- an operand may begin with a dash and is still a directory.
  EXPECT_FALSE(RunTool({}).handled);
  EXPECT_FALSE(RunTool({"/some/dir"}).handled);
  EXPECT_FALSE(RunTool({"--", "-dir"}).handled);
}

TEST(CommandLineTest, CommandsWithoutDirectoryUseTheProgramsOwn) {
  TempDir dir;
  testing::WriteCatalogue(dir, SampleBooks());
  // No file named tomel exists there; the directory part of the given location is enough to find
  // the catalogue.
  auto r = RunTool({"export"}, dir.File("tomel"));
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\r\n3,Plain,"), std::string::npos);
  auto missing = RunTool({"export", dir.File("none")});
  EXPECT_EQ(missing.status, 3);
  EXPECT_EQ(missing.err, "tomel export: " + dir.File("none") + ": no such directory\n");
}

TEST(CommandLineTest, ProgramLocationKeepsALinkAndSearchesPath) {
  TempDir dir;
  dir.Write("real", "#!/bin/sh\n");
  chmod(dir.File("real").c_str(), 0755);
  std::filesystem::create_directory(dir.File("shelf"));
  std::filesystem::create_symlink(dir.File("real"), dir.File("shelf/tomel"));
  // Relative paths are made absolute, but the link is kept.
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  EXPECT_EQ(LocateProgram("./shelf//tomel"), dir.File("shelf/tomel"));
  // Dot-dot parts stay as given, unlike the ./ and the doubled slash above. Dropping shelf/.. by
  // text alone could lead elsewhere if shelf were itself a link.
  EXPECT_EQ(LocateProgram("shelf/../shelf/tomel"), dir.File("shelf/../shelf/tomel"));
  // The working directory belongs to the whole process, so it goes back before the temporary
  // directory is removed and other tests run.
  std::filesystem::current_path(cwd);
  const char* old = std::getenv("PATH");
  // Copied before setenv, which may invalidate the pointer that getenv returned.
  const std::string saved = old != nullptr ? old : "";
  // The first entry does not exist, so the search has to pass over it and go on to the next.
  setenv("PATH", ("/nonexistent:" + dir.File("shelf")).c_str(), 1);
  EXPECT_EQ(LocateProgram("tomel"), dir.File("shelf/tomel"));
  setenv("PATH", saved.c_str(), 1);

  std::string path, reason;
  EXPECT_TRUE(EnsureDirectory(dir.File("a/b/c"), path, reason));
  // The path comes back with a closing slash, ready for a file name to be appended.
  EXPECT_EQ(path, dir.File("a/b/c/"));
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("a/b/c")));
  // real is an ordinary file, so no directory can be made below it, and the reason must name what
  // stood in the way.
  EXPECT_FALSE(EnsureDirectory(dir.File("real/x"), path, reason));
  EXPECT_NE(reason.find("real"), std::string::npos);
}

TEST(CatalogueRowsTest, IsbnFormsAndStampDates) {
  std::string reason;
  EXPECT_EQ(Isbn13FromIsbn10("4101010013"), "9784101010014");
  EXPECT_EQ(Isbn10FromIsbn13("9784101010014", reason), "4101010013");
  // The digits 123456789 weighted 10 down to 2 sum to 210, which leaves 1 over 11. The check digit
  // must add 10, and 10 is written X.
  EXPECT_EQ(Isbn10FromIsbn13("9781234567897", reason), "123456789X");
  EXPECT_EQ(Isbn10FromIsbn13("978123456789", reason), "");
  EXPECT_EQ(reason, "an ISBN-13 has 13 digits");

  // Text behind the stamp does not matter, but the stamp must come first in the note.
  auto date = RegistrationDate(Utf8ToSjis("登録日 1992年  4月  5日 追記"));
  ASSERT_TRUE(date.has_value());
  EXPECT_EQ(date->year * 10000 + date->month * 100 + date->day, 19920405);
  // Month and day fill three columns from the right: two spaces before 4, one before 12. A single
  // space before a one-digit month, as in the list below, is therefore no stamp.
  EXPECT_TRUE(DiscardDate(Utf8ToSjis("廃棄処理日 2026年 12月 20日")).has_value());
  // Only the stamp as the program writes it counts.
  for (const char* text : {"登録日 1992年 4月 5日", "登録日 1992年 13月  5日",
                           " 登録日 1992年  4月  5日", "廃棄処理日 2026年 12月 20日"})
    EXPECT_FALSE(RegistrationDate(Utf8ToSjis(text)).has_value()) << text;
}

TEST(SjisTableTest, ConvertsEveryByteSequenceAsTheCodecDoes) {
  const SjisTable& table = SjisTable::Get();
  std::string bytes;
  // Starts at 1 because a zero byte ends a text.
  for (int a = 1; a < 256; ++a) {
    for (int b : {0x00, 0x20, 0x3F, 0x40, 0x5C, 0x7E, 0x7F, 0x80, 0x9F, 0xA0, 0xE0, 0xFC, 0xFD}) {
      bytes.assign(1, static_cast<char>(a));
      // A zero here stands for no second byte, which tests a lead byte at the very end of the
      // text.
      if (b != 0) bytes.push_back(static_cast<char>(b));
      std::string out;
      std::size_t bad = 0;
      table.ToUtf8(bytes, out, bad);
      EXPECT_EQ(out, SjisToUtf8(bytes)) << a << " " << b;
    }
    // Covers all second bytes from 40 to FC; the short list above adds values outside that range.
    for (int b = 0x40; b <= 0xFC; ++b) {
      const char pair[2] = {static_cast<char>(a), static_cast<char>(b)};
      std::string out;
      std::size_t bad = 0;
      // The pair has no closing NUL, so its length must be passed along.
      table.ToUtf8(std::string_view(pair, 2), out, bad);
      ASSERT_EQ(out, SjisToUtf8(std::string_view(pair, 2))) << a << " " << b;
      // The count and the text must agree: a replacement character appears exactly when a bad byte
      // was counted.
      EXPECT_EQ(bad == 0, out.find("\uFFFD") == std::string::npos);
    }
  }
}

}  // namespace
}  // namespace tomel
