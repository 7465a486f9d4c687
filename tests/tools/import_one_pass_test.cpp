// Import reads its file once: the encoding is told from the first block,
// the rest looked at as the rows are read. A file whose first block
// misleads comes out as the whole file tells, with every line of stderr
// once and in order.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <sstream>

#include "console/codec.h"
#include "tools/catalogue_fixture.h"
#include "tools/import_file.h"
#include "tools/tool_run.h"

namespace tomel {
namespace {

using testing::RunTool;
using testing::TempDir;

bool SameLook(const FileLook& a, const FileLook& b) {
  return a.bom == b.bom && a.not_utf8 == b.not_utf8 && a.not_cp932 == b.not_cp932 &&
         a.not_1252 == b.not_1252 && a.line_ends == b.line_ends && a.high_bytes == b.high_bytes &&
         a.utf8_clean == b.utf8_clean && a.cp932_latin_pairs == b.cp932_latin_pairs &&
         a.cp932_other_pairs == b.cp932_other_pairs;
}

// The look of a file is the same whatever blocks its bytes come in.
TEST(FileLookerTest, BlocksOfAnySizeGiveTheSameLook) {
  TempDir dir;
  const std::string kana = Utf8ToSjis("吾輩は猫である");
  std::vector<std::string> files = {
      "\xEF\xBB\xBFtitle\r\nCaf\xC3\xA9\r\n\xE3\x81\x82\r",  // BOM, UTF-8, CR LF
      "title\n" + kana + "\n" + kana,                        // CP932 pairs
      "title\nabc\xE3\x81",                                  // a character cut at the end
      "title\n" + kana + "\x81",                             // a lead byte at the end
      "a\xE9r,\x81\x40\x8D\xFD\n\xF0\x9F\x98\x80\xED\xA0\x80\xE0\xA0\x80",
  };
  // Long files, looked at many bytes at a time: a piece that is both no
  // UTF-8 and no CP932, and CP932 text that rules Windows-1252 out, each
  // many times over. Their counts are those of one piece that many times.
  const std::string mixed = files.back(), sjis = Utf8ToSjis("吾輩は、猫である。\n");
  auto times = [](const std::string& piece, int n) {
    std::string out;
    for (int k = 0; k < n; ++k) out += piece;
    return out;
  };
  files.push_back(times(mixed, 300));
  files.push_back(times(sjis, 3000));
  auto look_of = [&](const std::string& bytes) {
    dir.Write("f.csv", bytes);
    const int fd = open(dir.File("f.csv").c_str(), O_RDONLY);
    FileLook look;
    std::string reason;
    EXPECT_TRUE(LookAtFile(fd, true, look, reason));
    close(fd);
    return look;
  };
  const FileLook one_mixed = look_of(mixed), many_mixed = look_of(times(mixed, 300));
  EXPECT_EQ(many_mixed.high_bytes, 300 * one_mixed.high_bytes);
  EXPECT_EQ(many_mixed.utf8_clean, 300 * one_mixed.utf8_clean);
  EXPECT_EQ(many_mixed.not_utf8, one_mixed.not_utf8);
  const FileLook one_sjis = look_of(sjis), many_sjis = look_of(times(sjis, 3000));
  EXPECT_FALSE(many_sjis.not_cp932);
  EXPECT_EQ(many_sjis.cp932_other_pairs, 3000 * one_sjis.cp932_other_pairs);
  EXPECT_EQ(many_sjis.utf8_clean, 3000 * one_sjis.utf8_clean);
  EXPECT_EQ(many_sjis.line_ends, 3000u);
  for (const std::string& bytes : files) {
    dir.Write("f.csv", bytes);
    const int fd = open(dir.File("f.csv").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    FileLook whole;
    std::string reason;
    ASSERT_TRUE(LookAtFile(fd, true, whole, reason));
    for (std::size_t block : {1, 2, 3, 7, 13, 100}) {
      FileLooker looker(fd, true);
      for (std::size_t at = 0; at < bytes.size(); at += block)
        ASSERT_TRUE(looker.Feed(at, bytes.data() + at, std::min(block, bytes.size() - at)));
      ASSERT_TRUE(looker.ReadRest(reason));
      EXPECT_TRUE(SameLook(looker.Look(), whole)) << "block " << block << ": " << bytes;
    }
    close(fd);
  }
  // Pairs split between blocks count once; a lead byte at the end is none.
  dir.Write("f.csv", "title\n" + kana + "\x81");
  const int fd = open(dir.File("f.csv").c_str(), O_RDONLY);
  FileLook look;
  std::string reason;
  ASSERT_TRUE(LookAtFile(fd, true, look, reason));
  close(fd);
  EXPECT_EQ(look.cp932_other_pairs + look.cp932_latin_pairs, 7u);
  EXPECT_EQ(look.not_cp932, std::optional<uint64_t>(6 + kana.size()));
}

class ImportOnePassTest : public ::testing::Test {
 protected:
  void SetUp() override { dir.Write("TOMEL.ENV", std::string("\1\0\0", 3)); }

  testing::ToolResult Import(const std::string& bytes, std::vector<std::string> options = {}) {
    return testing::ImportBytes(input, dir, bytes, options);
  }
  std::string Name() const { return input.File("books.csv"); }

  // The last book's title, as export writes it.
  std::string LastTitle() {
    auto r = RunTool({"export", dir.path()});
    std::string last = r.out.substr(0, r.out.rfind('\n'));
    last = last.substr(last.rfind('\n') + 1);
    std::size_t comma = last.find(',');
    return last.substr(comma + 1, last.find(',', comma + 1) - comma - 1);
  }

  TempDir dir, input;
};

// Rows enough to fill more than the first block.
std::string Rows(const std::string& title, int count) {
  std::string rows;
  for (int n = 0; n < count; ++n) rows += title + " " + std::to_string(n) + ",A,2000\n";
  return rows;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(ImportOnePassTest, AFirstBlockThatMisleadsGivesWayToTheWholeFile) {
  const std::string header = "title,author,year\n";
  struct Case {
    const char* what;
    std::string bytes;
    std::string first_line;  // of stderr ("" for none)
    std::string title;       // of the last book
    int books;
  };
  const Case cases[] = {
      {"ASCII, then CP932 at the end",
       header + Rows("Padding", 13000) + Utf8ToSjis("吾輩は猫である,夏目漱石,1905\n"), "",
       "吾輩は猫である", 13001},
      {"ASCII, then Windows-1252",
       header + Rows("Padding", 13000) + "Caf\xE9 cr\xE8me,Ren\xE9,1999\n",
       "tomel import: " + Name() + ": read as Windows-1252 (it is neither UTF-8 nor Shift-JIS)",
       "Cafe creme", 13001},
      {"UTF-8, then stray bytes: close", header + Rows("猫", 20000) + Rows("Caf\xE9", 10000),
       "tomel import: " + Name() +
           ": read as UTF-8, though 10000 of its 70000 bytes beyond ASCII are none (--encoding "
           "cp932 reads it as CP932)",
       "Cafe 9999", 30000},
      {"UTF-8 with one stray byte late", header + Rows("猫", 20000) + "Caf\xE9,A,2000\n", "",
       "Cafe", 20001},
      {"CP932, then more UTF-8", header + Utf8ToSjis(Rows("猫", 25000)) + Rows("猫", 20000),
       "tomel import: " + Name() +
           ": read as UTF-8, though 25000 of its 85000 bytes beyond ASCII are none (--encoding "
           "cp932 reads it as CP932)",
       "猫 19999", 45000},
  };
  for (const Case& c : cases) {
    dir.Remove("BK_TITL.DAT");
    for (const char* name :
         {"BK_AUTH.DAT", "BK_PUBL.DAT", "BK_ISBN.DAT", "BK_KEY.DAT", "BK_NOTE.DAT", "BK_KEY.DIC"})
      dir.Remove(name);
    auto r = Import(c.bytes);
    ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
    EXPECT_EQ(r.out, std::to_string(c.books) + " books appended (numbers 1 to " +
                         std::to_string(c.books) + ")\n")
        << c.what;
    const std::vector<std::string> lines = Lines(r.err);
    if (c.first_line.empty()) {
      EXPECT_TRUE(lines.empty() || lines[0].find(": read as ") == std::string::npos)
          << c.what << ": " << r.err;
    } else {
      ASSERT_FALSE(lines.empty()) << c.what;
      EXPECT_EQ(lines[0], c.first_line) << c.what;
    }
    EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()).size(), lines.size())
        << c.what << ": a line said twice: " << r.err;
    EXPECT_EQ(LastTitle(), c.title) << c.what;
  }
}

// More than a megabyte of faults before the byte that changes the
// encoding: each said once, in order, the rejects and the report written
// once.
TEST_F(ImportOnePassTest, StderrHeldPastItsBoundIsSettledBeforeItGoesOut) {
  std::string bytes = "title,author,year\n" + Rows("Padding", 13000);
  for (int n = 0; n < 30000; ++n) bytes += ",A " + std::to_string(n) + ",2000\n";
  bytes += Utf8ToSjis("こころ,夏目漱石,1914\n");
  auto r = Import(bytes, {"--skip-faults", "--rejects", input.File("rejects.csv"), "--report",
                          input.File("report.csv")});
  ASSERT_EQ(r.status, 1) << r.err.substr(0, 400);
  EXPECT_EQ(r.out, "13001 books appended (numbers 1 to 13001)\n");
  const std::vector<std::string> lines = Lines(r.err);
  ASSERT_EQ(lines.size(), 30001u);
  for (int n = 0; n < 30000; ++n)
    ASSERT_EQ(lines[static_cast<std::size_t>(n)],
              Name() + ":" + std::to_string(13002 + n) + ": title: a book needs a title");
  EXPECT_EQ(lines.back(), "tomel import: 30000 rows with faults left out, written to " +
                              input.File("rejects.csv"));
  EXPECT_EQ(Lines(input.Read("rejects.csv")).size(), 30001u);
  EXPECT_EQ(input.Read("report.csv"), "line,column,change,had,stored\r\n");
  EXPECT_EQ(LastTitle(), "こころ");
}

// The table of repeats is sized from the first block: long rows there and
// many short ones behind still find the repeat at the end.
TEST_F(ImportOnePassTest, RepeatsAreFoundWhateverTheFirstBlockPromised) {
  std::string bytes = "title,author,year,other\n";
  for (int n = 0; n < 130; ++n)
    bytes += "Long " + std::to_string(n) + ",A,2000," + std::string(2000, 'x') + "\n";
  for (int n = 0; n < 20000; ++n) bytes += "T" + std::to_string(n) + ",A,2000,\n";
  bytes += "T5,A,2000,\n";
  auto r = Import(bytes, {"--skip-duplicates"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "20130 books appended (numbers 1 to 20130)\n");
  EXPECT_EQ(r.err, "tomel import: columns not read: 'other'\n" + Name() +
                       ":20132: row: the same book as number 136 (left out)\n" +
                       "tomel import: 1 row repeats a book, left out\n");
}

}  // namespace
}  // namespace tomel
