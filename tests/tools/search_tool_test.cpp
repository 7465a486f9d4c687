// tomel search by ISBN, a directory given where the text stands, and a
// catalogue longer than the stretch the search holds at a time.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console/sjis_table.h"
#include "shell/printable_text.h"
#include "store/record_files.h"
#include "tools/catalogue_fixture.h"
#include "tools/catalogue_rows.h"
#include "tools/command_line.h"
#include "tools/command_tools.h"
#include "tools/tool_run.h"

namespace tomel {
namespace {

using testing::RawBook;
using testing::RunTool;
using testing::TempDir;

// Runs tomel search in the test process through RunTool and compares its status, stdout and stderr
// with exact expectations. Each test first writes catalogue files into a TempDir, from RawBook
// records (such as those built here with a title, an ISBN and one fixed author) or as raw bytes
// where layout or broken characters matter. Default lines are number, title and first author
// parted by tabs, the number being the book's index from zero plus one. Status 0 means books were
// found, 1 none, and EXIT_USAGE a wrong command line. The large catalogues check that no book is
// lost or mixed up between blocks.
RawBook Book(const std::string& title, const std::string& isbn) {
  RawBook b;
  b.title = title;
  b.authors[0] = "著者";
  b.isbn = isbn;
  return b;
}

TEST(SearchToolTest, IsbnFindsTheBooksWhateverFormItIsGivenIn) {
  TempDir dir;
  // Number 3 holds ten zero bytes for its ISBN and must turn up in no answer. Numbers 1 and 4
  // share an ISBN, so one condition has to list both, in number order.
  testing::WriteCatalogue(dir,
                          {Book("吾輩は猫である", "4101010013"), Book("Small x", "080442957x"),
                           Book("No ISBN", std::string(10, '\0')), Book("Again", "4101010013")});
  const std::string cat = "1\t吾輩は猫である\t著者\n4\tAgain\t著者\n";
  const std::string small_x = "2\tSmall x\t著者\n";
  // Both lengths name the same book by nine shared digits, here 410101001, while the check digit
  // differs: 3 in the short form (weighted sum 63 + 3 = 66, a multiple of 11) and 4 in the long
  // one (56 + 4 = 60, a multiple of 10).
  struct Case {
    const char* isbn;
    std::string out;
    int status;
  } cases[] = {
      {"4101010013", cat, 0},        {"4-10-101001-3", cat, 0},
      {"9784101010014", cat, 0},     {"978-4-10-101001-4", cat, 0},
      {"080442957X", small_x, 0},  // stored with a small x
      {"0-8044-2957-x", small_x, 0}, {"9780804429573", small_x, 0},
      {"4-00-310101-4", "", 1},  // a sound ISBN no book has
  };
  for (const Case& c : cases) {
    auto r = RunTool({"search", "--isbn", c.isbn, dir.path()});
    EXPECT_EQ(r.status, c.status) << c.isbn << " " << r.err;
    EXPECT_EQ(r.out, c.out) << c.isbn;
    // Stderr is empty in the last case too: that no book was found is told by the status alone.
    EXPECT_EQ(r.err, "") << c.isbn;
  }
  // A directory without any catalogue file gives the same quiet status 1 as a catalogue without
  // the book.
  TempDir empty;
  auto none = RunTool({"search", "--isbn", "4101010013", empty.path()});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out + none.err, "");
}

TEST(SearchToolTest, AWrongConditionIsAUsageError) {
  TempDir dir;
  // The catalogue is readable and its title would match T, so an error can come from the arguments
  // alone.
  testing::WriteCatalogue(dir, {Book("T", "4101010013")});
  // The first two ISBNs are each one off in the last digit, 4 for 3 and 5 for 4. The 979 number
  // has a right check digit (134 + 6 = 140), so its prefix is the reason it is refused.
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--isbn", "4101010014"}, "ISBN '4101010014': wrong check digit"},
      {{"--isbn", "9784101010015"}, "ISBN '9784101010015': wrong check digit"},
      {{"--isbn", "979-1-234-56789-6"},
       "ISBN '979-1-234-56789-6': an ISBN-13 beginning with 979 has no ISBN-10, and the "
       "catalogue holds ISBN-10s only"},
      {{"--isbn", "41010100"},
       "ISBN '41010100': an ISBN has 10 digits (the last may be X) or 13 beginning with 978"},
      {{"--notes", "--ignore-width", "T"},
       "--notes takes a TEXT right after it; '--ignore-width' is an option (a text beginning "
       "with -- is given as --notes=TEXT)"},
      {{"--title", "T", "--not"}, "--not stands before the condition it negates"},
      {{"--not", "--not", "--title", "T"}, "--not --not: a condition is negated once"},
      {{"--year", "1999-1990"}, "year '1999-1990': the span ends before it begins"},
      {{"--year", "199x"},
       "year '199x': a year (1990), a span (1990-1999) or an open one (-1950, 1990-)"},
      {{"--year", "-"},
       "year '-': a year (1990), a span (1990-1999) or an open one (-1950, 1990-)"},
      {{"--publisher", std::string(25, 'a')},
       "TEXT is 25 bytes in Shift-JIS; the search takes at most 24"},
      {{"--title", ""}, "an empty TEXT finds every book"},
      {{"--sort", "colour", "T"},
       "unknown sort key 'colour' (number, title, author, publisher or year)"},
      {{"--fields", "number,colour", "T"},
       "unknown field 'colour' (the column names of tomel export: number, title, author1, ..., "
       "discarded_on)"},
      {{"--format", "xml", "T"}, "unknown format 'xml' (tsv, csv or json)"},
      {{"--exact", "--ignore-case", "T"}, "--exact excludes --ignore-case and --ignore-width"},
      {{"--in-stock", "T", "more"}, "too many operands"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"search"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // The directory follows as one more operand. In the last case it makes three with T and more,
    // which is one too many; after a closing --not it is no condition that could be negated.
    args.push_back(dir.path());
    auto r = RunTool(args);
    EXPECT_EQ(r.status, EXIT_USAGE) << c.error;
    EXPECT_EQ(r.out, "") << c.error;
    // The whole of stderr is compared, so a second message or a lost hint fails as well.
    EXPECT_EQ(r.err,
              "tomel search: " + c.error + "\nTry 'tomel search --help' for more information.\n");
  }
}

TEST(SearchToolTest, ADirectoryGivenAloneIsSearchedForAsTextAndSaysSo) {
  TempDir program, other;
  testing::WriteCatalogue(program, {Book("Beside the program", "4101010013")});
  // A title file without records gives other a catalogue of no books, and the dictionary holds the
  // word the --keyword case below asks for.
  other.Write("BK_TITL.DAT", "");
  testing::WriteDictionary(other, {"小説"});
  // The default directory is cut from this path. No file is written there, as only the directory
  // part matters.
  const std::string binary = program.path() + "/tomel";
  // The default directory is named with the slash it keeps from the program path, the given one
  // just as it was typed.
  const std::string note = "tomel search: '" + other.path() +
                           "' is taken as the TEXT, searched for in the catalogue in " +
                           program.path() + "/\ntomel search: to search the catalogue in '" +
                           other.path() + "', give the text before it: tomel search TEXT " +
                           other.path() + "\n";
  // The path is really searched for: no title holds it, so the run ends with status 1, and the
  // note leaves stdout empty.
  auto alone = RunTool({"search", other.path()}, binary);
  EXPECT_EQ(alone.status, 1);
  EXPECT_EQ(alone.out, "");
  EXPECT_EQ(alone.err, note);
  // As the text of a title-only search too; a text that names no
  // directory, or a directory after the text or keywords, says nothing.
  EXPECT_EQ(RunTool({"search", "--title", other.path()}, binary).err, note);
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"search", "program"},
                                             {"search", "Beside", other.path()},
                                             {"search", "--keyword", "小説", other.path()},
                                             {"search", "--isbn", "4101010013", other.path()}}) {
    auto r = RunTool(args, binary);
    // Only a usage error is ruled out, since the three cases that name other search a catalogue
    // without books and find nothing.
    EXPECT_NE(r.status, EXIT_USAGE) << args[1];
    EXPECT_EQ(r.err.find("taken as the TEXT"), std::string::npos) << args[1] << ": " << r.err;
  }
  // Finding this book shows that a text given alone is looked for in the catalogue beside the
  // program.
  EXPECT_EQ(RunTool({"search", "program"}, binary).out, "1\tBeside the program\t著者\n");
}

// What the lines show of a title is what its UTF-8 shows on a terminal:
// tabs and line ends as blanks, every other control as '?', every byte of
// every value in every place of a character.
TEST(SearchToolTest, TitlesShowAsTheirPrintableText) {
  TempDir dir;
  std::vector<std::string> titles;
  // The counter is an int because an unsigned char never exceeds 0xFF and the loop would not end.
  // Zero is left out, being the byte that pads a record. Three titles for each value make 765
  // books; 0x41, for one, gives numbers 193 to 195.
  for (int b = 1; b <= 0xFF; ++b) {
    titles.push_back(std::string("<") + static_cast<char>(b) + ">");
    titles.push_back(std::string("<\x81") + static_cast<char>(b) + ">");  // after a lead byte
    titles.push_back(std::string("<\x87") + static_cast<char>(b));        // one at the end
  }
  std::string file;
  // Zero bytes fill each title up to TITLE_WIDTH, so the record at index n begins at n *
  // TITLE_WIDTH. A title must not be longer than that, or the unsigned difference wraps round.
  for (const std::string& t : titles) file += t + std::string(TITLE_WIDTH - t.size(), '\0');
  dir.Write("BK_TITL.DAT", file);
  std::string expected;
  for (std::size_t n = 0; n < titles.size(); ++n) {
    std::string utf8;
    std::size_t bad = 0;
    // The expectation uses the same conversion table, so what is tested is that the search shows
    // titles as SjisTable and PrintableText do, not the table itself.
    SjisTable::Get().ToUtf8(titles[n], utf8, bad);
    // Tabs and line ends become blanks before PrintableText sees the text; a tab left in a title
    // would read as the start of the next column.
    for (char& c : utf8)
      if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    // No author file is written, so the last column is empty, but the tab before it stays.
    expected += std::to_string(n + 1) + "\t" + PrintableText(utf8) + "\t\n";
  }
  // Every title begins with this character, so all the books are hits and the full output can be
  // compared.
  auto r = RunTool({"search", "--title", "<", dir.path()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, expected);
}

// The lines of the number, title and first author as the rows have them:
// a control anywhere in a run of ASCII, bytes that form no character, and
// each field's bad bytes counted once, however often its column stands.
TEST(SearchToolTest, LinesShowEachFieldAsItsRowDoes) {
  TempDir dir;
  std::vector<std::string> titles, authors;
  const std::string run = "ABCDEFGHIJKLMNOP";
  const char controls[] = {'\x01', '\t', '\x7F', '\x1B', '\n', '\r'};
  for (std::size_t at = 0; at < run.size(); ++at) {
    std::string title = "T" + run;
    // The offset of 1 spares the leading T, which the search below needs to find the title. The
    // six controls take turns: places 0 and 6 both get 0x01, and place 15 gets 0x1B (15 % 6 = 3).
    title[1 + at] = controls[at % sizeof controls];
    titles.push_back(title);
  }
  for (const char* title : {"T\x94LABCDEFGHIJ\x94L", "T\x81 ABCDEFGHIJKL", "T\xA0\xB1\xB2",
                            "T\x80-ABCDEFGH", "T\x82\xA0\x82\xA2\x82\xA4\x82\xA6\x82\xA8"})
    titles.push_back(title);
  const std::vector<std::string> names = {"Kernighan and Ritchie", "x\x01y", "\xFD\x94L", "",
                                          "\x88\x9F\x88\xA0"};
  std::string title_file, author_file;
  for (std::size_t n = 0; n < titles.size(); ++n) {
    // Five names go round over 21 titles, so books with an empty author and with a broken one both
    // occur several times.
    authors.push_back(names[n % names.size()]);
    title_file += titles[n] + std::string(TITLE_WIDTH - titles[n].size(), '\0');
    // An author record has room for three names; only the first is filled and the rest is zero
    // bytes.
    author_file += authors[n] + std::string(3 * AUTHOR_WIDTH - authors[n].size(), '\0');
  }
  dir.Write("BK_TITL.DAT", title_file);
  dir.Write("BK_AUTH.DAT", author_file);
  // The count in bad is handed on from call to call and runs up over all titles and authors, to be
  // compared with the one total the search reports.
  auto shown = [](const std::string& sjis, std::size_t& bad) {
    std::string utf8;
    SjisTable::Get().ToUtf8(sjis, utf8, bad);
    for (char& c : utf8)
      if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return PrintableText(utf8);
  };
  std::string lines, doubled;
  std::size_t bad = 0;
  for (std::size_t n = 0; n < titles.size(); ++n) {
    const std::string title = shown(titles[n], bad), author = shown(authors[n], bad);
    lines += std::to_string(n + 1) + "\t" + title + "\t" + author + "\n";
    // The title stands twice here but was converted once, so the same total must hold for this
    // output too.
    doubled += title + "\t" + title + "\t" + author + "\n";
  }
  const std::string said = "tomel search: " + std::to_string(bad) +
                           " bytes that form no Shift-JIS character written as U+FFFD\n";
  const struct {
    std::vector<std::string> options;
    std::string out;
  } cases[] = {
      {{}, lines},
      {{"--format", "tsv"}, "number\ttitle\tauthor1\n" + lines},
      {{"--fields", "title,title,author1"}, doubled},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"search", "--title", "T"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(dir.path());
    const auto r = RunTool(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out) << args[3];
    // One message is expected for all three outputs, whatever columns or heading they have.
    EXPECT_EQ(r.err, said) << args[3];
  }
}

// Books on both sides of the edge of the stretch the search holds at a time
// (only the files a title and keyword search reads).
TEST(SearchToolTest, MatchesOnBothSidesOfAStretchEdgeAreAllListed) {
  TempDir dir;
  // Three books beyond the stretch are enough to have a first, a middle and a last book in the
  // next one.
  const int32_t books = SEARCH_STRETCH_BOOKS + 3;
  const std::string plain = testing::Field("平凡", 60);
  const std::string cat = testing::Field("猫", 60);
  std::string titles, keywords;
  titles.reserve(static_cast<std::size_t>(books) * 60);
  // Hits stand at the first and last book of the catalogue and on either side of the edge, where
  // an index off by one would lose, repeat or misnumber a book.
  const std::vector<int32_t> cats = {0, SEARCH_STRETCH_BOOKS - 1, SEARCH_STRETCH_BOOKS, books - 1};
  for (int32_t n = 0; n < books; ++n) {
    const bool is_cat = std::find(cats.begin(), cats.end(), n) != cats.end();
    titles += is_cat ? cat : plain;
    // Book 5 is tagged without being a cat, and the first and last books are cats without a tag,
    // so that each way of joining the two conditions gives a different list.
    const bool tagged = n == SEARCH_STRETCH_BOOKS - 1 || n == SEARCH_STRETCH_BOOKS || n == 5;
    // A book has six keyword bytes. Zero is the first word of the dictionary, 0xFF an empty slot.
    keywords += std::string(1, tagged ? '\0' : '\xFF') + std::string(5, '\xFF');
  }
  dir.Write("BK_TITL.DAT", titles);
  dir.Write("BK_KEY.DAT", keywords);
  testing::WriteDictionary(dir, {"小説"});
  auto line = [](int32_t n, const char* title) {
    return std::to_string(n + 1) + "\t" + title + "\t\n";
  };
  auto r = RunTool({"search", "--title", "猫", dir.path()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, line(0, "猫") + line(SEARCH_STRETCH_BOOKS - 1, "猫") +
                       line(SEARCH_STRETCH_BOOKS, "猫") + line(books - 1, "猫"));
  r = RunTool({"search", "--keyword", "小説", dir.path()});
  EXPECT_EQ(r.out, line(5, "平凡") + line(SEARCH_STRETCH_BOOKS - 1, "猫") +
                       line(SEARCH_STRETCH_BOOKS, "猫"));
  // Two conditions must both hold unless --any is given, which leaves the two tagged cats at the
  // edge.
  r = RunTool({"search", "--keyword", "小説", "--title", "猫", dir.path()});
  EXPECT_EQ(r.out, line(SEARCH_STRETCH_BOOKS - 1, "猫") + line(SEARCH_STRETCH_BOOKS, "猫"));
  r = RunTool({"search", "--any", "--keyword", "小説", "--title", "猫", dir.path()});
  EXPECT_EQ(r.out, line(0, "猫") + line(5, "平凡") + line(SEARCH_STRETCH_BOOKS - 1, "猫") +
                       line(SEARCH_STRETCH_BOOKS, "猫") + line(books - 1, "猫"));
  // The negation applies to the keyword condition only: cats without the tag, the first and the
  // last book.
  r = RunTool({"search", "--title", "猫", "--not", "--keyword", "小説", dir.path()});
  EXPECT_EQ(r.out, line(0, "猫") + line(books - 1, "猫"));
}

// Many hits, in runs and alone, over more books than the search reads the
// records of at a time, in a catalogue whose files hold fewer books than
// the titles: each line as export writes the book, in every order.
TEST(SearchToolTest, ManyHitsListEveryFieldAsExportHasIt) {
  TempDir dir;
  constexpr int32_t kBooks = 7000;
  std::vector<RawBook> books;
  std::string expected_lines, expected_pairs;
  for (int32_t n = 0; n < kBooks; ++n) {
    // A run of 2,500 hits, then one book in 97, the torn author and the last book.
    const bool hit = (n >= 100 && n < 2600) || n % 97 == 0 || n == 5000 || n == kBooks - 1;
    // The index is part of the title, and the other fields repeat with periods of 13, 7 and 120,
    // so a field taken from a neighbouring book shows up in the comparison.
    RawBook b =
        testing::BookOf((hit ? "猫" : "犬") + std::to_string(n), "著者" + std::to_string(n % 13),
                        "出版" + std::to_string(n % 7), static_cast<int16_t>(1900 + n % 120));
    b.notes[n % 8] = "覚え" + std::to_string(n);
    b.keywords[0] = static_cast<unsigned char>(n % 3);
    books.push_back(b);
  }
  testing::WriteCatalogue(dir, books);
  testing::WriteDictionary(dir, {"小説", "日本文学", "歴史"});
  // The authors end in a torn record (its first author whole), the notes and
  // keywords short of the end.
  dir.Write("BK_AUTH.DAT", dir.Read("BK_AUTH.DAT").substr(0, 5000 * 96 + 40));
  // Notes end after 6,500 books and keywords after 6,000, so the hits after these points, the last
  // book among them, have titles but no such records.
  dir.Write("BK_NOTE.DAT", dir.Read("BK_NOTE.DAT").substr(0, 6500 * 480));
  dir.Write("BK_KEY.DAT", dir.Read("BK_KEY.DAT").substr(0, 6000 * 6));
  for (int32_t n = 0; n < kBooks; ++n) {
    const std::string title = Utf8ToSjis(books[static_cast<std::size_t>(n)].title);
    if (title.compare(0, 2, Utf8ToSjis("猫")) != 0) continue;
    const RawBook& b = books[static_cast<std::size_t>(n)];
    // The cut at 5000 * 96 + 40 bytes leaves 5,000 whole records and the first 40 bytes of the
    // next, so index 5000 still has its first author and later books have none.
    const std::string author = n <= 5000 ? b.authors[0] : "";
    expected_lines += std::to_string(n + 1) + "\t" + b.title + "\t" + author + "\n";
    expected_pairs += author + "\t" + std::to_string(n + 1) + "\n";
  }
  auto r = RunTool({"search", "--title", "猫", dir.path()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, expected_lines);
  // The columns come in the order asked for, not in that of the catalogue.
  r = RunTool({"search", "--title", "猫", "--fields", "author1,number", dir.path()});
  EXPECT_EQ(r.out, expected_pairs);

  std::string every;
  // Joins every column name export knows with commas, so a column added there is compared here
  // without a change to the test.
  for (const std::string& name : ColumnNames()) every += (every.empty() ? "" : ",") + name;
  for (const char* sort : {"number", "author", "year"}) {
    // The output of export serves as the expectation. Many books share an author or a year, so
    // both commands must also put equal keys in the same order.
    const auto exported = RunTool({"export", "--title", "猫", "--sort", sort, "-r", dir.path()});
    ASSERT_EQ(exported.status, 0) << exported.err;
    r = RunTool({"search", "--title", "猫", "--sort", sort, "-r", "--fields", every, "--format",
                 "csv", dir.path()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, exported.out) << sort;
  }
}

// The titles the scan keeps for the lines, and those it reads again: more
// hits in a stretch than it keeps, and conditions under which it keeps none
// (negated, --any, a text looked for in three files).
TEST(SearchToolTest, KeptAndReadTitlesAreEachTheirBooks) {
  TempDir dir;
  constexpr int32_t kBooks = 20000;
  std::vector<RawBook> books;
  // Nine titles in ten are cats, which makes 18,000 hits against 2,000 dogs.
  for (int32_t n = 0; n < kBooks; ++n)
    books.push_back(testing::BookOf((n % 10 == 9 ? "犬" : "猫") + std::to_string(n),
                                    "著者" + std::to_string(n % 11)));
  testing::WriteCatalogue(dir, books);
  auto has = [](const std::string& text, const char* piece) {
    return text.find(piece) != std::string::npos;
  };
  // Each case pairs the arguments with a predicate on the books as they were made, so the expected
  // list does not depend on how the search reads its files.
  const struct {
    std::vector<std::string> args;
    std::function<bool(const RawBook&)> found;
  } cases[] = {
      {{"--title", "猫"}, [&](const RawBook& b) { return has(b.title, "猫"); }},
      {{"--title", "猫", "--title", "7"},
       [&](const RawBook& b) { return has(b.title, "猫") && has(b.title, "7"); }},
      {{"--not", "--title", "犬"}, [&](const RawBook& b) { return !has(b.title, "犬"); }},
      {{"--any", "--title", "犬", "--author", "著者3"},
       [&](const RawBook& b) { return has(b.title, "犬") || has(b.authors[0], "著者3"); }},
      {{"猫"}, [&](const RawBook& b) { return has(b.title, "猫"); }},
  };
  for (const auto& c : cases) {
    std::string expected;
    for (int32_t n = 0; n < kBooks; ++n) {
      const RawBook& b = books[static_cast<std::size_t>(n)];
      // Title and author are taken from the same record, so a kept title printed with another
      // book's number or author fails.
      if (c.found(b))
        expected += std::to_string(n + 1) + "\t" + b.title + "\t" + b.authors[0] + "\n";
    }
    std::vector<std::string> args = {"search"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(dir.path());
    const auto r = RunTool(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected) << c.args[0] << " " << c.args.back();
  }
}

}  // namespace
}  // namespace tomel
