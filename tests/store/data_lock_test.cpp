#include "store/data_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "support/session.h"

namespace tomel {
namespace {

TEST(DataLockTest, OnlyOneHolderAtATimeAndNoFileIsLeft) {
  testing::TempDir dir;
  const std::string path = dir.path() + "/";
  DataLock first, second;
  EXPECT_EQ(first.Acquire(path), DataLock::LOCK_TAKEN);
  EXPECT_EQ(second.Acquire(path), DataLock::LOCK_BUSY);
  first.Release();
  EXPECT_EQ(second.Acquire(path), DataLock::LOCK_TAKEN);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  // A directory that cannot be opened gives no lock, and says why.
  DataLock nowhere;
  EXPECT_EQ(nowhere.Acquire(dir.path() + "/missing/"), DataLock::LOCK_FAILED);
  EXPECT_EQ(nowhere.problem().path, dir.path() + "/missing/");
  EXPECT_EQ(nowhere.problem().error, ENOENT);
}

// A second program on the catalogue, as another process: it says so on
// standard error and ends with a failure status before it takes the screen;
// once the first has ended, a start goes ahead.
TEST(DataLockTest, SecondProgramOnACatalogueEndsBeforeTakingTheScreen) {
  testing::Session blocked;
  testing::WriteQuietStartFiles(blocked.data);
  const auto before = blocked.data.Read("KEYWORD.DAT");

  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    DataLock lock;
    char c = lock.Acquire(blocked.data.path() + "/") == DataLock::LOCK_TAKEN ? 'y' : 'n';
    if (write(ready[1], &c, 1) != 1) _exit(2);
    if (read(done[0], &c, 1) != 1) _exit(2);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');

  ::testing::internal::CaptureStderr();
  const int status = blocked.Run();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(status, 0);
  EXPECT_EQ(err,
            "Tomel: the catalogue in " + blocked.data.path() + "/ is in use by another Tomel.\n");
  EXPECT_EQ(blocked.listing, "");
  EXPECT_EQ(blocked.keys.KeyWaits(), 0);
  EXPECT_FALSE(blocked.keys.Finished());
  EXPECT_EQ(blocked.data.Read("KEYWORD.DAT"), before);

  ASSERT_EQ(write(done[1], "x", 1), 1);
  int child_status = 0;
  ASSERT_EQ(waitpid(child, &child_status, 0), child);
  EXPECT_TRUE(WIFEXITED(child_status) && WEXITSTATUS(child_status) == 0);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);

  blocked.keys.Key(KEY_UP).Key(KEY_CR);
  EXPECT_EQ(blocked.Run(), 0);
  EXPECT_NE(blocked.listing.find("Tomel Ver 0.80"), std::string::npos);
}

}  // namespace
}  // namespace tomel
