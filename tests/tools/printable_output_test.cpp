// What the tools print to a terminal or to standard error never carries a
// control character from a file, a cell or a name: each shows as '?', so
// that nothing read can set the terminal's title or move its cursor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/catalogue_fixture.h"
#include "tools/tool_run.h"

namespace tomel {
namespace {

using testing::RawBook;
using testing::RunTool;
using testing::TempDir;

// The first control character in text (C0 but TAB, LF and the CR of a CR LF
// line end, DEL, and C1 in its UTF-8 form), as an offset; npos when there is
// none.
std::size_t FirstControl(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool line_end = c == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
    if ((c < 0x20 && c != '\t' && c != '\n' && !line_end) || c == 0x7F) return i;
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(text[i + 1]) <= 0x9F)
      return i;
  }
  return std::string::npos;
}

TEST(PrintableOutputTest, ControlsFromFilesCellsAndNamesShowAsQuestionMarks) {
  const std::string osc = "\x1B]2;PWN\x07";
  TempDir dir;
  RawBook book;
  book.title = "Cat" + osc + "\x7F";
  book.isbn = "41010" + std::string("\x1B[2J\x7F", 5);
  book.publisher = "P" + osc;
  testing::WriteCatalogue(dir, {book, book});  // the second repeats the first
  testing::WriteDictionary(dir, {"小説"});
  TempDir input;
  input.Write("books.csv", "title,year\nT," + osc + "\n");
  input.Write("odd" + osc + ".csv", "title,year\nT,1999\nU,\n");

  struct Case {
    std::vector<std::string> args;
    const char* shown;  // in what the command printed
  };
  const std::vector<Case> cases = {
      {{"search", "--title", "Cat", dir.path()}, "1\tCat?]2;PWN??\t"},
      {{"search", "--title", "Cat", "--format", "csv", "--fields", "title,publisher", dir.path()},
       "Cat?]2;PWN??,P?]2;PWN?"},
      {{"search", "--title", "Cat", "--format", "json", "--fields", "title", dir.path()},
       "{\"title\":\"Cat?]2;PWN??\"}"},
      {{"duplicates", dir.path()}, "2\tCat?]2;PWN??\t"},
      {{"stats", dir.path()}, "P?]2;PWN?  2"},
      // --strict: faults that name the cell and the file.
      {{"import", "--strict", "--dry-run", input.File("books.csv"), dir.path()}, "'?]2;PWN?'"},
      {{"import", "--strict", "--dry-run", input.File("odd" + osc + ".csv"), dir.path()},
       "odd?]2;PWN?.csv"},
      // Fitted, the summary carries none of the file's text.
      {{"import", "--dry-run", input.File("books.csv"), dir.path()}, "1 mapped"},
      {{"check", dir.path()}, "isbn10: '41010?[2J?' fails the ISBN-10 check"},
      {{"export", dir.path() + "/no" + osc}, "no?]2;PWN?"},
  };
  for (const Case& c : cases) {
    const auto r = RunTool(c.args);
    const std::string printed = r.out + r.err;
    EXPECT_EQ(FirstControl(r.err), std::string::npos) << c.args[0] << ": " << r.err;
    if (c.args[0] != "export") {
      EXPECT_EQ(FirstControl(r.out), std::string::npos) << c.args[0] << ": " << r.out;
    }
    EXPECT_NE(printed.find(c.shown), std::string::npos) << c.args[0] << ": " << printed;
  }
}

}  // namespace
}  // namespace tomel
