// tomel import --rejects writes only a new file, or with --rejects-force a
// plain file that is none of the catalogue's: never a record file, journal
// or copy kept aside reached through another name.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>

#include "store/store_fixture.h"
#include "tools/catalogue_fixture.h"
#include "tools/tool_run.h"

namespace tomel {
namespace {

using testing::RunTool;
using testing::Snapshot;
using testing::TempDir;

// Each test runs the real import against a catalogue in one temporary directory, with the input
// and the rejects path in another. The rejects path therefore looks harmless by name, and only
// what it leads to can tell the tool to refuse it.
class ImportRejectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Write("TOMEL.ENV", std::string("\1\0\0", 3));
    testing::WriteDictionary(dir, {"小説"});
    input.Write("first.csv", "title,year\nFirst,2001\n");
    // This first import makes the record files, so the links below have a BK_TITL.DAT to point at.
    // It holds one book, the 60 bytes counted later.
    ASSERT_EQ(RunTool({"import", input.File("first.csv"), dir.path()}).status, 0);
    // What earlier repairs, roll-backs and the keyword editor keep.
    dir.Write("TOMEL.JBK", "a damaged journal");
    dir.Write("BK_NOTE.CUT", "bytes cut off the notes");
    // The digits 410101001 weighted 10 down to 2 sum to 63, so the check digit that reaches a
    // multiple of 11 is 3, not 4.
    dir.Write("KEYWORD.BAK", "the dictionary before");
    // The bad row has a wrong ISBN check digit, which no fitting mends.
    input.Write("books.csv", "title,year,isbn\nGood,2002,\nBad,2003,4101010014\n");
  }

  // --skip-faults lets Good go in while Bad goes to the rejects file, so a run that is not refused
  // ends with status 1 and a refused one with 2.
  testing::ToolResult Import(const std::string& rejects, bool force) {
    std::vector<std::string> args = {"import", "--skip-faults", "--rejects", rejects};
    if (force) args.push_back("--rejects-force");
    args.push_back(input.File("books.csv"));
    args.push_back(dir.path());
    return RunTool(args);
  }

  TempDir dir, input;
};

TEST_F(ImportRejectsTest, FileReachedAnotherWayIsNeverWrittenOver) {
  struct Target {
    const char* name;
    // Makes the link at the given path. It returns void because ASSERT_EQ can only be used in such
    // a function.
    std::function<void(const std::string& at)> make;
  };
  const std::string d = dir.path() + "/";
  const std::string in = input.File("books.csv");
  const Target cases[] = {
      {"hard link to BK_TITL.DAT",
       [&](const std::string& at) { ASSERT_EQ(link((d + "BK_TITL.DAT").c_str(), at.c_str()), 0); }},
      {"hard link to KEYWORD.BAK",
       [&](const std::string& at) { ASSERT_EQ(link((d + "KEYWORD.BAK").c_str(), at.c_str()), 0); }},
      {"symbolic link to TOMEL.JBK",
       [&](const std::string& at) {
         ASSERT_EQ(symlink((d + "TOMEL.JBK").c_str(), at.c_str()), 0);
       }},
      {"symbolic link to BK_NOTE.CUT",
       [&](const std::string& at) {
         ASSERT_EQ(symlink((d + "BK_NOTE.CUT").c_str(), at.c_str()), 0);
       }},
      {"symbolic link to a journal not yet there",
       [&](const std::string& at) {
         // The link dangles, so following it finds no file, yet opening it for creation would make
         // a journal inside the catalogue.
         ASSERT_EQ(symlink((d + "TOMEL.JNL").c_str(), at.c_str()), 0);
       }},
      {"hard link to the input",
       [&](const std::string& at) { ASSERT_EQ(link(in.c_str(), at.c_str()), 0); }},
  };
  for (const Target& c : cases)
    for (const bool force : {false, true}) {
      const std::string label = std::string(c.name) + (force ? ", forced" : "");
      const std::string at = input.File("fix.csv");
      // Takes away the link of the round before, not its target; link and symlink fail when the
      // name is taken.
      unlink(at.c_str());
      c.make(at);
      const auto before = Snapshot(dir);
      // The input lies outside the catalogue, so the snapshot does not cover it. Opening its hard
      // link with truncation would empty it.
      const std::string read = input.Read("books.csv");
      auto r = Import(at, force);
      EXPECT_EQ(r.status, 2) << label << "\n" << r.err;
      EXPECT_EQ(r.out, "") << label;
      EXPECT_NE(r.err.find("--rejects " + at + ": "), std::string::npos) << label << "\n" << r.err;
      EXPECT_EQ(Snapshot(dir), before) << label;
      EXPECT_EQ(input.Read("books.csv"), read) << label;
      EXPECT_FALSE(dir.Exists("TOMEL.JNL")) << label;
    }
}

TEST_F(ImportRejectsTest, ExistingPlainFileOnlyWithForceAndNewFileWithTheRecordFilesMode) {
  const std::string at = input.File("fix.csv");
  input.Write("fix.csv", "an older list of rows to mend\n");
  auto refused = Import(at, false);
  EXPECT_EQ(refused.status, 2) << refused.err;
  EXPECT_NE(refused.err.find("a file of that name exists"), std::string::npos) << refused.err;
  EXPECT_EQ(input.Read("fix.csv"), "an older list of rows to mend\n");
  EXPECT_EQ(dir.Read("BK_TITL.DAT").size(), 60u);  // nothing imported

  auto forced = Import(at, true);
  EXPECT_EQ(forced.status, 1) << forced.err;
  EXPECT_EQ(input.Read("fix.csv"), "title,year,isbn\nBad,2003,4101010014\n");
  // Two records of 60 bytes: First and Good, without Bad.
  EXPECT_EQ(dir.Read("BK_TITL.DAT").size(), 120u);

  // --rejects-force without --rejects is a usage error.
  EXPECT_EQ(RunTool({"import", "--rejects-force", input.File("books.csv"), dir.path()}).status, 2);
  // Nor is a new file made among the catalogue's, whose names the program reads.
  for (const char* name : {"fix.csv", "TOMEL.JNL", "BK_AUTH.CUT"}) {
    EXPECT_EQ(Import(dir.File(name), true).status, 2) << name;
    EXPECT_FALSE(dir.Exists(name)) << name;
  }

  // A new file is made no more open than the record files.
  ASSERT_EQ(chmod(dir.File("BK_TITL.DAT").c_str(), 0600), 0);
  // Under 022 a new file could get 0644, so 0600 can only come from BK_TITL.DAT's mode. A stricter
  // mask inherited from the shell could hide a failure.
  const mode_t mask = umask(022);
  auto made = Import(input.File("new.csv"), false);
  // The mask belongs to the whole process, so it is put back before any check can leave the test.
  umask(mask);
  EXPECT_EQ(made.status, 1) << made.err;
  struct stat st {};
  ASSERT_EQ(stat(input.File("new.csv").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace tomel
