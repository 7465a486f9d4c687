// A mistyped command is a usage error that names the nearest command, and
// makes no directory; a new catalogue is made by giving a path.
#include <gtest/gtest.h>

#include <filesystem>

#include "store/store_fixture.h"
#include "tools/command_line.h"
#include "tools/tool_run.h"

namespace tomel {
namespace {

using testing::RunTool;
using testing::TempDir;

// Runs in dir as the current directory, where a bare word would be made.
class CommandSlipsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
  }
  void TearDown() override { std::filesystem::current_path(saved_); }
  TempDir dir;

 private:
  std::filesystem::path saved_;
};

TEST_F(CommandSlipsTest, ABareWordThatNamesNoDirectoryIsAUsageError) {
  struct Case {
    std::vector<std::string> args;
    const char* nearest;  // "" for none
  };
  const Case cases[] = {
      {{"exprot"}, "export"},
      {{"Export"}, "export"},
      {{"inport"}, "import"},
      {{"serach"}, "search"},
      {{"chek"}, "check"},
      {{"exports"}, "export"},
      {{"books"}, ""},
      {{"x"}, ""},
      {{"exprot", "books"}, "export"},
      {{"seach", "猫"}, "search"},
  };
  for (const Case& c : cases) {
    auto r = RunTool(c.args, dir.File("tomel"));
    const std::string& word = c.args[0];
    EXPECT_TRUE(r.handled) << word;
    EXPECT_EQ(r.status, 2) << word;
    EXPECT_EQ(r.out, "");
    std::string expected = "tomel: unknown command '" + word + "'";
    if (*c.nearest != '\0') expected += std::string("; did you mean '") + c.nearest + "'?";
    expected += "\ntomel: a new catalogue is made by giving a path: tomel ./" + word +
                "\nTry 'tomel --help' for more information.\n";
    EXPECT_EQ(r.err, expected) << word;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << word;
  }
  // A name a shell would split is quoted in the hint.
  auto spaced = RunTool({"my books"}, dir.File("tomel"));
  EXPECT_NE(spaced.err.find("tomel './my books'\n"), std::string::npos) << spaced.err;
}

TEST_F(CommandSlipsTest, ASuggestionIsAtMostTwoEditsAwayAndTheHintQuotesAQuote) {
  struct Case {
    const char* word;
    const char* nearest;  // "" for none
  };
  const Case cases[] = {
      {"expo", "export"},    // two letters short
      {"exp", ""},           // three
      {"xeport", "export"},  // a swap is one edit
      {"cheque", ""},        // three from check
  };
  for (const Case& c : cases) {
    auto r = RunTool({c.word}, dir.File("tomel"));
    const std::string suggestion = std::string("did you mean '") + c.nearest + "'?";
    EXPECT_EQ(r.err.find(suggestion) != std::string::npos, *c.nearest != '\0') << c.word << r.err;
    EXPECT_EQ(r.err.find("did you mean") != std::string::npos, *c.nearest != '\0') << c.word;
  }
  // The hint is a path the shell gives back as typed: './it'\''s'.
  auto quote = RunTool({"it's"}, dir.File("tomel"));
  EXPECT_NE(quote.err.find("tomel './it'\\''s'\n"), std::string::npos) << quote.err;
}

TEST_F(CommandSlipsTest, APathOrAnExistingDirectoryOpensTheCatalogue) {
  std::filesystem::create_directory(dir.File("books"));
  std::filesystem::create_symlink(dir.File("books"), dir.File("shelf"));
  for (const std::vector<std::string>& args : {std::vector<std::string>{"books"},
                                               {"shelf"},
                                               {"./exprot"},
                                               {"new/"},
                                               {"--", "exprot"},
                                               {dir.File("made")}}) {
    std::string directory;
    int status = -1;
    std::FILE* null = std::fopen("/dev/null", "w");
    ASSERT_NE(null, nullptr);
    EXPECT_FALSE(RunCommandLine(args, dir.File("tomel"), null, null, status, directory))
        << args.back();
    std::fclose(null);
    EXPECT_EQ(directory, args.back());
  }
  // The caller makes the directory; nothing was made yet.
  EXPECT_FALSE(std::filesystem::exists(dir.File("exprot")));
}

}  // namespace
}  // namespace tomel
