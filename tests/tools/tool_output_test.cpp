// Where the tools' standard output goes: one that cannot be written ends
// every command with status 3, and a terminal never receives a control
// character from the catalogue's texts, while a file or a pipe gets every
// byte as it stands.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_terminal.h"
#include "tools/catalogue_fixture.h"
#include "tools/command_line.h"
#include "tools/tool_run.h"

namespace tomel {
namespace {

using testing::RawBook;
using testing::TempDir;

// The command with its standard output on out; stderr kept.
int RunToolTo(const std::vector<std::string>& args, std::FILE* out, std::string& err) {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* err_file = open_memstream(&buffer, &size);
  int status = -1;
  std::string directory;
  RunCommandLine(args, "/nonexistent/tomel", out, err_file, status, directory);
  std::fclose(err_file);
  err.assign(buffer, size);
  std::free(buffer);
  return status;
}

TEST(ToolOutputTest, OutputThatCannotBeWrittenEndsEveryCommandWithStatusThree) {
  TempDir dir, input;
  RawBook book;
  book.title = "猫";
  testing::WriteCatalogue(dir, {book});
  input.Write("books.csv", "title,year\nA,2001\n");
  input.Write("closed", "");
  const std::vector<std::vector<std::string>> commands = {
      {"check", dir.path()},
      {"import", "--dry-run", input.File("books.csv"), dir.path()},
      {"export", dir.path()},
      {"search", "--title", "猫", dir.path()},
  };
  for (const auto& args : commands) {
    // A stream open for reading only: every write to it fails.
    std::FILE* out = std::fopen(input.File("closed").c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string err;
    EXPECT_EQ(RunToolTo(args, out, err), EXIT_TROUBLE) << args[0];
    std::fclose(out);
    EXPECT_NE(err.find("standard output could not be written"), std::string::npos)
        << args[0] << ": " << err;
  }
}

TEST(ToolOutputTest, ExportShowsControlsAsQuestionMarksOnATerminalOnly) {
  TempDir dir;
  RawBook book;
  book.title = "Cat\x1B]52;c;cHduZWQ=\x07\x7F";
  book.notes[0] = "bell\x07 and \x1B[1m";
  testing::WriteCatalogue(dir, {book});
  const std::string raw_title = "Cat\x1B]52;c;cHduZWQ=\x07\x7F";

  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"export", dir.path()},
        std::vector<std::string>{"export", "--excel", dir.path()}}) {
    SCOPED_TRACE(args[1]);
    // To a file (as to a pipe): the bytes as they stand.
    const auto file = testing::RunTool(args);
    ASSERT_EQ(file.status, 0) << file.err;
    EXPECT_NE(file.out.find(raw_title), std::string::npos);

    testing::FakeTerminal terminal(std::vector<std::pair<std::string, std::string>>{});
    std::string err;
    ASSERT_EQ(RunToolTo(args, terminal.screen(), err), 0) << err;
    std::fflush(terminal.screen());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (terminal.Output().find("1m") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::string shown = terminal.Output();
    EXPECT_NE(shown.find("Cat?]52;c;cHduZWQ=??"), std::string::npos) << shown;
    EXPECT_NE(shown.find("bell? and ?[1m"), std::string::npos) << shown;
    for (char c : shown) {
      const auto byte = static_cast<unsigned char>(c);
      EXPECT_TRUE(byte >= 0x20 || c == '\r' || c == '\n') << static_cast<int>(byte);
      EXPECT_NE(byte, 0x7F);
    }
  }
}

}  // namespace
}  // namespace tomel
