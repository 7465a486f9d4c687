// Which catalogue opens when no directory is given: TOMEL_DIR, the program
// file's directory, or for an installed program in a bin directory the data
// home, so that nothing is written into the bin directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "shell/data_paths.h"
#include "store/store_fixture.h"
#include "tools/command_line.h"
#include "tools/tool_run.h"

namespace tomel {
namespace {

using testing::TempDir;

struct Chosen {
  bool ok;
  std::string directory, reason;
};

Chosen Choose(const std::string& program, const CatalogueEnvironment& env) {
  Chosen c;
  c.ok = DefaultCatalogue(program, env, c.directory, c.reason);
  return c;
}

TEST(DefaultCatalogueTest, ABinDirectoryWithoutACatalogueGivesTheDataHome) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("bin"));
  std::filesystem::create_directory(dir.File("books"));
  const std::string program = dir.File("bin/tomel");
  const CatalogueEnvironment home{"", "", "/home/u"};

  EXPECT_EQ(Choose(program, home).directory, "/home/u/.local/share/tomel");
  EXPECT_EQ(Choose(program, {"", "/data", "/home/u"}).directory, "/data/tomel");
  // A data home that is no absolute path does not count.
  EXPECT_EQ(Choose(program, {"", "data", "/home/u"}).directory, "/home/u/.local/share/tomel");
  // Elsewhere, or named otherwise, the catalogue is the one beside the program.
  for (const char* other : {"books/tomel", "tomel"}) {
    Chosen c = Choose(dir.File(other), home);
    EXPECT_TRUE(c.ok);
    EXPECT_EQ(c.directory, "") << other;
  }
  EXPECT_EQ(Choose("tomel", home).directory, "");
  EXPECT_EQ(Choose("/usr/sbin/tomel", home).directory, "");
  // TOMEL_DIR in every case.
  EXPECT_EQ(Choose(program, {"/mine", "/data", "/home/u"}).directory, "/mine");
  EXPECT_EQ(Choose(dir.File("books/tomel"), {"rel/books", "", ""}).directory, "rel/books");

  // Without a home there is nowhere to go: no guess, and no bin.
  Chosen none = Choose(program, {"", "", ""});
  EXPECT_FALSE(none.ok);
  EXPECT_NE(none.reason.find("HOME"), std::string::npos);
  EXPECT_FALSE(Choose(program, {"", "", "relative"}).ok);
}

TEST(DefaultCatalogueTest, AnyCatalogueFileKeepsTheBinDirectory) {
  for (const char* name : {"BK_TITL.DAT", "BK_AUTH.DAT", "BK_PUBL.DAT", "BK_ISBN.DAT", "BK_KEY.DAT",
                           "BK_NOTE.DAT", "KEYWORD.DAT", "TOMEL.ENV"}) {
    TempDir dir;
    std::filesystem::create_directory(dir.File("bin"));
    dir.Write(std::string("bin/") + name, "");
    EXPECT_EQ(Choose(dir.File("bin/tomel"), {"", "", "/home/u"}).directory, "") << name;
  }
  // A link leading nowhere is a file of the catalogue too.
  TempDir dir;
  std::filesystem::create_directory(dir.File("bin"));
  std::filesystem::create_symlink(dir.File("gone"), dir.File("bin/TOMEL.ENV"));
  EXPECT_EQ(Choose(dir.File("bin/tomel"), {"", "", "/home/u"}).directory, "");
  // Other files do not count.
  TempDir other;
  std::filesystem::create_directory(other.File("bin"));
  other.Write("bin/ls", "");
  other.Write("bin/TOMEL.LCK", "");
  EXPECT_NE(Choose(other.File("bin/tomel"), {"", "", "/home/u"}).directory, "");
}

// The environment of the process, set for one test and put back.
class Environment {
 public:
  void Set(const char* name, const std::string& value) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
    setenv(name, value.c_str(), 1);
  }
  void Unset(const char* name) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
    unsetenv(name);
  }
  ~Environment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second)
        setenv(it->first, it->second->c_str(), 1);
      else
        unsetenv(it->first);
    }
  }

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST(DefaultCatalogueTest, TheCommandLineWritesNothingIntoTheBinDirectory) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("bin"));
  Environment env;
  env.Unset("TOMEL_DIR");
  env.Set("XDG_DATA_HOME", dir.File("data"));
  const std::string program = dir.File("bin/tomel");

  // The full screen is given the data home's catalogue (made by the caller).
  std::string directory;
  int status = -1;
  std::FILE* null = std::fopen("/dev/null", "w");
  ASSERT_NE(null, nullptr);
  EXPECT_FALSE(RunCommandLine({}, program, null, null, status, directory));
  std::fclose(null);
  EXPECT_EQ(directory, dir.File("data/tomel"));

  // The tools: a catalogue not yet made is missing; import makes it.
  auto exported = testing::RunTool({"export"}, program);
  EXPECT_EQ(exported.status, 3);
  EXPECT_EQ(exported.err, "tomel export: " + dir.File("data/tomel") + ": no such directory\n");
  dir.Write("books.csv", "title,year\nNeko,1999\n");
  auto imported = testing::RunTool({"import", dir.File("books.csv")}, program);
  EXPECT_EQ(imported.status, 0) << imported.err;
  EXPECT_TRUE(std::filesystem::exists(dir.File("data/tomel/BK_TITL.DAT")));
  EXPECT_NE(testing::RunTool({"export"}, program).out.find("\r\n1,Neko,"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_empty(dir.File("bin")));

  // TOMEL_DIR wins, beside a catalogue too.
  env.Set("TOMEL_DIR", dir.File("mine"));
  EXPECT_EQ(testing::RunTool({"import", dir.File("books.csv")}, program).status, 0);
  EXPECT_TRUE(std::filesystem::exists(dir.File("mine/BK_TITL.DAT")));
  EXPECT_TRUE(std::filesystem::is_empty(dir.File("bin")));
}

}  // namespace
}  // namespace tomel
