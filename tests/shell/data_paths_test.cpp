#include <gtest/gtest.h>

#include "console/codec.h"
#include "shell/data_paths.h"

namespace tomel {
namespace {

TEST(ProgramDirectoryTest, CutsAfterTheLastSeparatorThatIsACharacterOfItsOwn) {
  struct Case {
    std::string path, directory;
  } cases[] = {
      {"A:\\TOOLS\\PROG.EXE", "A:\\TOOLS\\"},
      // 表 is 0x95 0x5C: its second byte is no separator.
      {"C:\\BIN\\" + "表"_sj + ".EXE", "C:\\BIN\\"},
      {"C:\\" + "表"_sj + "\\X.EXE", "C:\\" + "表"_sj + "\\"},
      // 理 is 0x97 0x9D: the backslash behind it is a separator.
      {"C:\\" + "管理"_sj + "\\TOMEL.EXE", "C:\\" + "管理"_sj + "\\"},
      {"/home/user/books/tomel", "/home/user/books/"},
      // UTF-8 paths: '/' is never the second byte of a character.
      {"/home/ユーザー/本/tomel", "/home/ユーザー/本/"},
      {"tomel", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ProgramDirectory(c.path), c.directory) << c.path;
}

TEST(DataPathsTest, EveryFileLiesInTheDataDirectoryWithoutALengthLimit) {
  std::string deep = "/" + std::string(300, 'd') + "/";
  DataPaths paths = BuildDataPaths(deep);
  EXPECT_EQ(paths.directory, deep);
  EXPECT_EQ(paths.keyword_file, deep + "KEYWORD.DAT");
  EXPECT_EQ(paths.settings_file, deep + "TOMEL.ENV");
  const char* names[] = {"BK_TITL.DAT", "BK_AUTH.DAT", "BK_PUBL.DAT",
                         "BK_ISBN.DAT", "BK_KEY.DAT",  "BK_NOTE.DAT"};
  for (int i = 0; i < RECORD_FILES; ++i) EXPECT_EQ(paths.record_files[i], deep + names[i]);
}

}  // namespace
}  // namespace tomel
