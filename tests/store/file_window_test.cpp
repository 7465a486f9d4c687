// The guard of mapped files: a page a file no longer holds reads as zeros
// in a window, and a bus error anywhere else ends the program as before.
#include "store/file_window.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "support/session.h"

namespace tomel {
namespace {

constexpr std::size_t kBytes = 3 * 4096 + 100;

int OpenWritten(const testing::TempDir& dir, const char* name) {
  dir.Write(name, std::string(kBytes, 'x'));
  return ::open(dir.File(name).c_str(), O_RDONLY);
}

TEST(FileWindowDeathTest, ABusErrorOutsideTheWindowsEndsTheProgramAsBefore) {
  testing::TempDir dir;
  const int guarded = OpenWritten(dir, "guarded");
  FileWindow window;
  ASSERT_TRUE(window.Map(guarded, 10, kBytes - 10));  // the guard is in place
  const int other = OpenWritten(dir, "other");
  void* mapped = mmap(nullptr, kBytes, PROT_READ, MAP_SHARED, other, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  ASSERT_EQ(::truncate(dir.File("other").c_str(), 0), 0);
  const volatile char* far = static_cast<const char*>(mapped) + 2 * 4096;
  EXPECT_DEATH(static_cast<void>(*far), "");
  // The window itself is untouched by it.
  EXPECT_EQ(window.data()[0], 'x');
  EXPECT_FALSE(window.BytesLost());
  munmap(mapped, kBytes);
  ::close(other);
  ::close(guarded);
}

TEST(FileWindowTest, APageCutOffReadsAsZerosAndTheWindowSaysSo) {
  testing::TempDir dir;
  const int fd = OpenWritten(dir, "file");
  FileWindow window;
  ASSERT_TRUE(window.Map(fd, 5000, kBytes - 5000));  // not on a page's edge
  EXPECT_EQ(window.data()[0], 'x');
  ASSERT_EQ(::truncate(dir.File("file").c_str(), 4096), 0);
  EXPECT_EQ(window.data()[kBytes - 5000 - 1], '\0');
  EXPECT_TRUE(window.BytesLost());
  // Mapped again, the window keeps having lost bytes; a new one starts clean.
  ASSERT_TRUE(window.Map(fd, 0, 4096));
  EXPECT_TRUE(window.BytesLost());
  FileWindow fresh;
  ASSERT_TRUE(fresh.Map(fd, 0, 4096));
  EXPECT_EQ(fresh.data()[0], 'x');
  EXPECT_FALSE(fresh.BytesLost());
  ::close(fd);
}

}  // namespace
}  // namespace tomel
