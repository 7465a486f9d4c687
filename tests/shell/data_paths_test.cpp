#include <gtest/gtest.h>

#include "console/codec.h"
#include "shell/data_paths.h"

namespace tomel {
namespace {

TEST(ProgramDirectoryTest, CutsAfterTheLastSlashOnly) {
  struct Case {
    std::string path, directory;
  } cases[] = {
      {"/home/user/books/tomel", "/home/user/books/"},
      // UTF-8 paths: '/' is never the second byte of a character.
      {"/home/ユーザー/本/tomel", "/home/ユーザー/本/"},
      // A backslash is part of a name: "to\mel" is one file, not "mel" in
      // a directory "to\".
      {"/opt/to\\mel", "/opt/"},
      {"to\\mel", ""},
      {"/opt/books\\/tomel", "/opt/books\\/"},
      // Shift-JIS bytes in a name: 表 is 0x95 0x5C, 理 is 0x97 0x9D.
      {"/opt/" + "表"_sj + "/" + "管理"_sj, "/opt/" + "表"_sj + "/"},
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
