// Loans kept as note lines: the line's form and its reading back, tomel
// lend, return and loans with a fixed date, the loan columns of export and
// import, search --lent, and a lend stopped at every file operation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/codec.h"
#include "store/faulty_files.h"
#include "store/save_journal.h"
#include "tools/catalogue_fixture.h"
#include "tools/loan_note.h"
#include "tools/tool_run.h"

namespace tomel {
namespace {

using testing::RawBook;
using testing::TempDir;
using testing::ToolResult;

// Every book gets the same author, 著者, which is what the search test expects in its last column.
// Notes left out are empty, and so free for a loan.
RawBook Book(const std::string& title, std::array<std::string, 8> notes = {}) {
  RawBook b;
  b.title = title;
  b.authors[0] = "著者";
  b.notes = notes;
  return b;
}

// Runs one command with today fixed, so that the dates and day counts it prints can be compared
// exactly. Passing files routes the command's file operations through the given object, which the
// interrupted lend uses to count and stop them.
ToolResult Tool(std::vector<std::string> args, Date today, FileOps* files = nullptr) {
  const FixedClock clock(today);
  return testing::RunTool(args, "/nonexistent/tomel", &clock, files);
}

// Note line i (from 1) of book n (from 1) in UTF-8, up to its NUL.
std::string NoteLine(const TempDir& dir, int n, int i) {
  const std::string notes = dir.Read("BK_NOTE.DAT");
  std::string line = notes.substr(static_cast<std::size_t>(n - 1) * 480 + (i - 1) * 60, 60);
  return SjisToUtf8(line.substr(0, line.find('\0')));
}

// The today of most tests below; the days out and the overdue loans they expect are counted from
// it.
constexpr Date kDay{2026, 12, 20};

// A loan has no record of its own: a note line is a loan exactly when it parses. The form is
// therefore strict, and a line that is nearly right stays the user's own note. A name may contain
// a blank, as 山田 太郎 does, so the first blank after the head does not end it.
TEST(LoanNoteTest, ReadsTheLinesThatKeepTheirFormAndNoOther) {
  struct Case {
    const char* line;
    bool loan;
    const char* name = "";
    const char* lent = "";
    const char* due = "";
    const char* returned = "";
  } cases[] = {
      {"貸出 山田 2026-12-20", true, "山田", "2026-12-20", "", ""},
      {"貸出 山田 太郎 2026-12-20 返却予定 2027-01-20", true, "山田 太郎", "2026-12-20",
       "2027-01-20", ""},
      {"返却 山田 2026-12-20～2026-12-28", true, "山田", "2026-12-20", "", "2026-12-28"},
      // Edited by hand, still in form: another name, another date.
      {"貸出 Ｙ・Ｔ 2024-02-29", true, "Ｙ・Ｔ", "2024-02-29", "", ""},
      // Out of form: plain notes.
      {"貸出 山田 2026-02-30", false},          // no such day
      {"貸出 山田 2026-12-2", false},           // a digit short
      {"貸出 山田  2026-12-20", false},         // two blanks
      {"貸出  2026-12-20", false},              // no name
      {"貸出山田 2026-12-20", false},           // no blank after the head
      {"貸出 山田 2026-12-20 返却予定", false},  // the due date missing
      {"貸出 山田 2026-12-20 返却予定 2027-13-01", false},
      {"貸出 山田 2026/12/20", false},
      {"返却 山田 2026-12-20~2026-12-28", false},  // an ASCII tilde
      {"返却 山田 2026-12-20", false},
      {"貸し出し 山田 2026-12-20", false},
      {"", false},
  };
  for (const Case& c : cases) {
    const std::optional<Loan> loan = ReadLoanLine(Utf8ToSjis(c.line));
    // This must stop the test on a mismatch, because the lines below read the loan's members.
    ASSERT_EQ(loan.has_value(), c.loan) << c.line;
    if (!loan) continue;
    EXPECT_EQ(SjisToUtf8(loan->name), c.name) << c.line;
    EXPECT_EQ(IsoDay(loan->lent_on), c.lent) << c.line;
    EXPECT_EQ(loan->due_on ? IsoDay(*loan->due_on) : "", c.due) << c.line;
    EXPECT_EQ(loan->returned_on ? IsoDay(*loan->returned_on) : "", c.returned) << c.line;
    // Writing the parsed loan again must give the same line, which shows that reading lost
    // nothing: name, dates and head all survive.
    EXPECT_EQ(SjisToUtf8(LoanLine(*loan)), c.line) << "written back";
  }
}

// The limit on a name comes from the longest line it will ever have to fit. A return line takes 4
// + 1 + name + 1 + 10 + 2 + 10 bytes, so 32 bytes of name fill the 60. With a due date the lend
// line is longer, 36 bytes besides the name, which leaves 24. Checking at the lend keeps a later
// return from failing for want of room.
TEST(LoanNoteTest, NamesAreRefusedThatTheNotesCannotHoldOrReadBack) {
  const std::optional<Date> due = Date{2027, 1, 20};
  // In the last row the lent line would be "貸出 X 2026-01-01 返却予定 2026-12-20", which reads back as
  // a loan to X since January, due on the day it was really lent.
  struct Case {
    std::string name;
    bool with_due;
    bool made;
  } cases[] = {
      {std::string(32, 'a'), false, true},  // the line of its return is 60 bytes
      {std::string(33, 'a'), false, false},
      {std::string(24, 'a'), true, true},
      {std::string(25, 'a'), true, false},
      {"山田花子山田花子山田花子山田花子", false, true},  // 32 bytes in Shift-JIS
      {"café", false, false},                             // é has no Shift-JIS form
      {"山田\t", false, false},
      {" 山田", false, false},
      {"", false, false},
      {"X 2026-01-01 返却予定", false, false},  // would read back as another loan
  };
  for (const Case& c : cases) {
    std::string reason;
    const std::optional<Loan> loan = MakeLoan(c.name, kDay, c.with_due ? due : std::nullopt, reason);
    EXPECT_EQ(loan.has_value(), c.made) << c.name << ": " << reason;
    // A reason is given exactly when no loan is made, so a caller can print it without a further
    // check.
    EXPECT_EQ(reason.empty(), c.made) << c.name;
  }
}

TEST(LoanNoteTest, DaysCountAcrossMonthsYearsAndLeapDays) {
  EXPECT_EQ(DaysBetween({2026, 12, 20}, {2026, 12, 28}), 8);
  EXPECT_EQ(DaysBetween({2024, 2, 28}, {2024, 3, 1}), 2);
  EXPECT_EQ(DaysBetween({2023, 2, 28}, {2023, 3, 1}), 1);
  // The count is signed: a second date before the first gives a negative number, here the 30 days
  // of November.
  EXPECT_EQ(DaysBetween({2026, 12, 20}, {2026, 11, 20}), -30);
  EXPECT_EQ(IsoDay(AddDays({2026, 12, 20}, 14)), "2027-01-03");
  EXPECT_EQ(IsoDay(AddDays({2024, 2, 28}, 1)), "2024-02-29");
}

TEST(LendToolTest, LendAndReturnWriteTheLineIntoTheFirstFreeNoteLineAndNothingElse) {
  TempDir dir;
  testing::WriteCatalogue(dir, {Book("猫", {"初版", "", "帯つき"}), Book("犬")});
  const std::string before = dir.Read("BK_NOTE.DAT");
  ToolResult lent = Tool({"lend", "--due", "2027-01-20", "1", "山田", dir.path()}, kDay);
  ASSERT_EQ(lent.status, 0) << lent.err;
  EXPECT_EQ(lent.out, "book 1 (猫) lent to 山田, note line 2: 貸出 山田 2026-12-20 返却予定 "
                      "2027-01-20\n");
  EXPECT_EQ(NoteLine(dir, 1, 2), "貸出 山田 2026-12-20 返却予定 2027-01-20");
  // Only note line 2 of book 1 changed; no journal is left.
  std::string expected = before;
  const std::string line = Utf8ToSjis("貸出 山田 2026-12-20 返却予定 2027-01-20");
  expected.replace(60, line.size() + 1, line + '\0');
  EXPECT_EQ(dir.Read("BK_NOTE.DAT"), expected);
  EXPECT_FALSE(dir.Exists("TOMEL.JNL"));

  ToolResult back = Tool({"return", "1", dir.path()}, {2026, 12, 28});
  ASSERT_EQ(back.status, 0) << back.err;
  // The return rewrites the loan's own line instead of taking another. The due date gives way to
  // the day of return, and 20 to 28 December makes 8 days.
  EXPECT_EQ(back.out, "book 1 (猫) returned by 山田 after 8 days, note line 2: 返却 山田 "
                      "2026-12-20～2026-12-28\n");
  EXPECT_EQ(NoteLine(dir, 1, 2), "返却 山田 2026-12-20～2026-12-28");
  // Lent again, the returned loan stays as history and the next free line
  // takes the new one.
  ASSERT_EQ(Tool({"lend", "1", "鈴木", dir.path()}, {2027, 1, 5}).status, 0);
  EXPECT_EQ(NoteLine(dir, 1, 4), "貸出 鈴木 2027-01-05");
  EXPECT_EQ(NoteLine(dir, 1, 2), "返却 山田 2026-12-20～2026-12-28");
}

// Status 1 stands for a request that the catalogue's state rules out, status 2 for arguments that
// are wrong in themselves, such as book 0 or a due date before today. Either way nothing goes to
// standard output and the note file keeps its bytes.
TEST(LendToolTest, RefusalsSayWhyAndChangeNothing) {
  TempDir dir;
  RawBook discarded = Book("捨てた本");
  // A year of -1 is what marks a book as discarded.
  discarded.year = -1;
  std::array<std::string, 8> full;
  for (int i = 0; i < 7; ++i) full[i] = "メモ";
  full[3] = "返却 田中 2026-01-05～2026-01-09";
  full[5] = "返却 田中 2026-02-05～2026-02-09";
  testing::WriteCatalogue(dir, {Book("猫", {"貸出 田中 2026-11-01"}), discarded, Book("満", full),
                                Book("犬")});
  const std::string before = dir.Read("BK_NOTE.DAT");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"lend", "1", "山田"},
       1,
       "tomel lend: book 1 is already lent to 田中 since 2026-11-01 (note line 1); 'tomel "
       "return 1' first\n"},
      {{"lend", "2", "山田"}, 1, "tomel lend: book 2 is discarded and is not lent\n"},
      {{"lend", "3", "山田"},
       1,
       "tomel lend: book 3 has no free note line: note lines 1 to 7 all hold text (line 8 takes "
       "the date stamps); clear one of them in 修正 (returned loans stand in lines 4, 6)\n"},
      {{"lend", "5", "山田"}, 1, "tomel lend: no book 5: the catalogue holds 4\n"},
      {{"return", "4"}, 1, "tomel return: book 4 is not lent\n"},
      {{"lend", "0", "山田"}, 2, ""},
      {{"lend", "x", "山田"}, 2, ""},
      {{"lend", "4", "café"}, 2, ""},
      {{"lend", "--due", "2026-12-19", "4", "山田"}, 2, ""},  // before today
      {{"lend", "--due", "someday", "4", "山田"}, 2, ""},
  };
  for (Case& c : cases) {
    c.args.push_back(dir.path());
    ToolResult r = Tool(c.args, kDay);
    EXPECT_EQ(r.status, c.status) << c.args[1] << " " << r.err;
    // An empty err means that the wording is not compared; for the usage errors the status is
    // enough.
    if (!c.err.empty()) {
      EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir.Read("BK_NOTE.DAT"), before) << c.args[1];
  }
}

TEST(LendToolTest, ALineEditedByHandIsTheLoanWhileItKeepsItsForm) {
  TempDir dir;
  testing::WriteCatalogue(dir, {Book("猫", {"メモ", "貸出 田中 一郎 2026-11-01 返却予定 2026-12-01"}),
                                Book("犬", {"貸出 田中 2026-11-31"})});
  ToolResult back = Tool({"return", "1", dir.path()}, kDay);
  ASSERT_EQ(back.status, 0) << back.err;
  // The name with its blank survives, the due date is gone, and the end date is the day of the
  // command.
  EXPECT_EQ(NoteLine(dir, 1, 2), "返却 田中 一郎 2026-11-01～2026-12-20");
  // 11-31 is no day: a plain note, and the book is not lent.
  EXPECT_EQ(Tool({"return", "2", dir.path()}, kDay).status, 1);
  ASSERT_EQ(Tool({"lend", "2", "山田", dir.path()}, kDay).status, 0);
  EXPECT_EQ(NoteLine(dir, 2, 1), "貸出 田中 2026-11-31");
  EXPECT_EQ(NoteLine(dir, 2, 2), "貸出 山田 2026-12-20");
}

TEST(LoansToolTest, ListsTheLoansOldestFirstOverdueAndHistory) {
  TempDir dir;
  testing::WriteCatalogue(
      dir, {Book("猫", {"貸出 山田 2026-12-01 返却予定 2026-12-15"}), Book("犬"),
            Book("鳥", {"返却 佐藤 2026-10-01～2026-10-08", "貸出 鈴木 2026-11-20"}),
            Book("魚", {"貸出 高橋 2026-12-10 返却予定 2026-12-20"})});
  ToolResult now = Tool({"loans", dir.path()}, kDay);
  EXPECT_EQ(now.status, 0) << now.err;
  // The fields are number, title, borrower, lent on, due on and days out. The order follows the
  // lending date, not the book number, so book 3, lent on 20 November and out for 30 days, comes
  // first. Its due date is empty, which also keeps it out of the overdue lists below.
  EXPECT_EQ(now.out,
            "3\t鳥\t鈴木\t2026-11-20\t\t30\n"
            "1\t猫\t山田\t2026-12-01\t2026-12-15\t19\n"
            "4\t魚\t高橋\t2026-12-10\t2026-12-20\t10\n");
  // Due today is not yet overdue.
  EXPECT_EQ(Tool({"loans", "--overdue", dir.path()}, kDay).out,
            "1\t猫\t山田\t2026-12-01\t2026-12-15\t19\n");
  EXPECT_EQ(Tool({"loans", "--overdue", dir.path()}, {2026, 12, 21}).out,
            "1\t猫\t山田\t2026-12-01\t2026-12-15\t20\n"
            "4\t魚\t高橋\t2026-12-10\t2026-12-20\t11\n");
  // History adds the returned loans and a last field for the day of return, empty while a loan is
  // open. For a returned loan the days stop at its return: 1 to 8 October is 7, whatever today is.
  EXPECT_EQ(Tool({"loans", "--history", dir.path()}, kDay).out,
            "3\t鳥\t佐藤\t2026-10-01\t\t7\t2026-10-08\n"
            "3\t鳥\t鈴木\t2026-11-20\t\t30\t\n"
            "1\t猫\t山田\t2026-12-01\t2026-12-15\t19\t\n"
            "4\t魚\t高橋\t2026-12-10\t2026-12-20\t10\t\n");
  ToolResult json = Tool({"loans", "--format", "json", "--overdue", dir.path()}, kDay);
  EXPECT_EQ(json.out,
            "{\"number\":1,\"title\":\"猫\",\"lent_to\":\"山田\",\"lent_on\":\"2026-12-01\","
            "\"due_on\":\"2026-12-15\",\"days_out\":19,\"overdue\":true,\"returned_on\":null}\n");
  // On 14 December the earliest due date is still a day ahead. An empty list is told by status 1
  // alone, with nothing printed on either stream.
  ToolResult none = Tool({"loans", "--overdue", dir.path()}, {2026, 12, 14});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out + none.err, "");
  EXPECT_EQ(Tool({"loans", "--overdue", "--history", dir.path()}, kDay).status, 2);
}

TEST(LoanColumnsTest, ExportSearchAndImportCarryTheLoanOfNow) {
  TempDir dir;
  testing::WriteCatalogue(dir, {Book("猫", {"貸出 山田 2026-12-01 返却予定 2026-12-15"}),
                                Book("犬", {"返却 佐藤 2026-10-01～2026-10-08"}), Book("鳥")});
  ToolResult csv = Tool({"export", dir.path()}, kDay);
  ASSERT_EQ(csv.status, 0) << csv.err;
  EXPECT_NE(csv.out.find(",registered_on,discarded_on,lent_to,lent_on,due_on\r\n"),
            std::string::npos);
  // The match runs into the "2," of the next row, so it also shows that the loan fields close the
  // row of book 1.
  EXPECT_NE(csv.out.find(",,,山田,2026-12-01,2026-12-15\r\n2,"), std::string::npos) << csv.out;
  ToolResult json = Tool({"export", "--format", "json", dir.path()}, kDay);
  EXPECT_NE(json.out.find("\"lent_to\":\"山田\",\"lent_on\":\"2026-12-01\",\"due_on\":\"2026-12-15\"}"),
            std::string::npos);
  EXPECT_NE(json.out.find("\"lent_to\":null,\"lent_on\":null,\"due_on\":null}"), std::string::npos);
  EXPECT_EQ(Tool({"search", "--lent", dir.path()}, kDay).out, "1\t猫\t著者\n");
  // Book 犬 has a returned loan, which does not count as lent, so the search finds nothing and ends
  // with status 1.
  EXPECT_EQ(Tool({"search", "--lent", "犬", dir.path()}, kDay).status, 1);

  // Export's own file comes back with the one loan line it had.
  TempDir again;
  dir.Write("books.csv", csv.out);
  ASSERT_EQ(Tool({"import", dir.File("books.csv"), again.path()}, kDay).status, 0);
  // The exported file carries the loan twice, in the notes and in the loan columns. Equal bytes
  // show that import did not add a second line for it, and that the returned loan of book 2 came
  // through as its note.
  EXPECT_EQ(again.Read("BK_NOTE.DAT"), dir.Read("BK_NOTE.DAT"));

  // Other catalogues' loan columns become the same line.
  TempDir other;
  other.Write("loans.csv",
              "Title,Year,Loaned To,Date Loaned,Due Date\r\nA,2000,山田,2026/12/01,2026-12-15\r\n"
              "B,2001,,,\r\n");
  other.Write("libib.csv", "title,year,lending_patron,lending_start\r\nC,2002,佐藤,2026-11-30\r\n");
  other.Write("plain.csv", "title,year,loaned_to,notes\r\nD,2003,鈴木,メモ\r\n");
  // All three files go into the same catalogue, so the books are numbered on from file to file: A
  // and B are 1 and 2, C is 3 and D is 4.
  for (const char* file : {"loans.csv", "libib.csv", "plain.csv"}) {
    ToolResult r = Tool({"import", other.File(file), other.path()}, kDay);
    EXPECT_EQ(r.status, 0) << file << " " << r.err;
  }
  // The slashes of 2026/12/01 are gone: the line is written in the one form that reads back as a
  // loan.
  EXPECT_EQ(NoteLine(other, 1, 1), "貸出 山田 2026-12-01 返却予定 2026-12-15");
  EXPECT_EQ(NoteLine(other, 2, 1), "");
  EXPECT_EQ(NoteLine(other, 3, 1), "貸出 佐藤 2026-11-30");
  // The file's own note is placed first and the loan takes the next free line.
  EXPECT_EQ(NoteLine(other, 4, 1), "メモ");
  EXPECT_EQ(NoteLine(other, 4, 2), "貸出 鈴木 2026-12-20");  // no date: the day of the import
  other.Write("bad.csv", "title,year,loaned_to,date_loaned\r\nE,2004,山田,someday\r\n");
  ToolResult bad = Tool({"import", other.File("bad.csv"), other.path()}, kDay);
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("bad.csv:2: date_loaned: 'someday' is no date"), std::string::npos)
      << bad.err;
}

// A lend stopped at any file operation of its save leaves the book, once
// the next start has undone what was left, as it was or lent.
TEST(LendToolTest, ALendStoppedAtAnyOperationIsWholeOrUndone) {
  // Each run starts from this same catalogue in a new directory, so that its files can be compared
  // with the two snapshots.
  auto fresh = [](TempDir& dir) {
    testing::WriteCatalogue(dir, {Book("猫", {"初版"}), Book("犬")});
  };
  using Files = std::map<std::string, std::string>;
  Files before, after;
  int operations = 0;
  {
    TempDir dir;
    fresh(dir);
    before = testing::Snapshot(dir);
    // A first run without a fault counts the file operations and gives the state after a complete
    // lend. The count sets the end of the loop below, so the test follows the save if its steps
    // change.
    testing::FaultyFiles counter(testing::FaultyFiles::COUNT, 0);
    ASSERT_EQ(Tool({"lend", "2", "山田", dir.path()}, kDay, &counter).status, 0);
    operations = counter.calls();
    after = testing::Snapshot(dir);
  }
  // Without a fair number of operations the loop would prove little, for instance if the command
  // did not go through the given file object.
  ASSERT_GT(operations, 10);
  bool saw_old = false, saw_new = false;
  for (int at = 1; at <= operations; ++at) {
    TempDir dir;
    fresh(dir);
    testing::FaultyFiles ops(testing::FaultyFiles::KILL, at);
    EXPECT_THROW(Tool({"lend", "2", "山田", dir.path()}, kDay, &ops), testing::Killed);
    // Recovery runs before the snapshot because a stopped save may leave files half changed; it is
    // the state after the next start that has to be whole.
    ASSERT_TRUE(RecoverInterruptedSave(BuildDataPaths(dir.path() + "/")));
    const Files now = testing::Snapshot(dir);
    EXPECT_TRUE(now == before || now == after) << "stopped at " << at;
    saw_old = saw_old || now == before;
    saw_new = saw_new || now == after;
  }
  // Both outcomes must turn up over the loop. If every stop ended in the old state, or every one
  // in the new, the stops would not have reached both sides of the point from which the save
  // counts as done.
  EXPECT_TRUE(saw_old && saw_new);
}

}  // namespace
}  // namespace tomel
