// The real file system with one chosen step of a file replacement failing.
#pragma once

#include <fcntl.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "store/file_ops.h"

namespace tomel::testing {

// Passes each call on to the real file system except for the step chosen at construction, which
// fails with a typical errno. Descriptors opened as directories are remembered, so that syncing
// the new file and syncing its directory can fail separately.
class FailingFiles : public FileOps {
 public:
  enum Step { kNothing, kCreate, kWrite, kFsync, kClose, kRename, kSyncDirectory, kRead };
  explicit FailingFiles(Step fail = kNothing) : fail_(fail) {}

  int Open(const char* path, int flags, mode_t mode) override {
    // Only opens that may create a file fail; existing files and directories still open.
    if (fail_ == kCreate && (flags & O_CREAT)) return Fail(ENOSPC);
    int fd = real_.Open(path, flags, mode);
    if (fd >= 0 && (flags & O_DIRECTORY)) directories_.insert(fd);
    return fd;
  }
  ssize_t PRead(int fd, void* buffer, std::size_t size, off_t offset) override {
    // The first read, at offset 0, succeeds, so the failure comes in the middle of a file.
    if (fail_ == kRead && offset > 0) return Fail(EIO);
    return real_.PRead(fd, buffer, size, offset);
  }
  // The disk fills up after the first few bytes.
  ssize_t PWrite(int fd, const void* buffer, std::size_t size, off_t offset) override {
    // A first write of 200 bytes is cut to 4 and one of 3 bytes to 2, so the caller sees a short
    // write. Its next attempt, at an offset above 0, gets ENOSPC.
    if (fail_ == kWrite) {
      if (offset > 0) return Fail(ENOSPC);
      if (size > 5) size = 5;
      if (size > 1) --size;
    }
    return real_.PWrite(fd, buffer, size, offset);
  }
  int FileSize(int fd, off_t& size) override { return real_.FileSize(fd, size); }
  int Fsync(int fd) override {
    bool directory = directories_.count(fd) > 0;
    if ((fail_ == kFsync && !directory) || (fail_ == kSyncDirectory && directory)) {
      return Fail(EIO);
    }
    return real_.Fsync(fd);
  }
  int Ftruncate(int fd, off_t length) override { return real_.Ftruncate(fd, length); }
  int Reserve(int fd, off_t offset, off_t length) override {
    return real_.Reserve(fd, offset, length);
  }
  int Close(int fd) override {
    // Forgotten on close because the system reuses descriptor numbers; a later regular file could
    // otherwise count as a directory.
    bool directory = directories_.erase(fd) > 0;
    // Really closed before the error is reported, so no descriptor leaks.
    int r = real_.Close(fd);
    if (fail_ == kClose && !directory) return Fail(EIO);
    return r;
  }
  int Rename(const char* from, const char* to) override {
    if (fail_ == kRename) return Fail(EXDEV);
    return real_.Rename(from, to);
  }
  int Unlink(const char* path) override { return real_.Unlink(path); }

 private:
  static int Fail(int error) {
    errno = error;
    return -1;
  }
  FileOps& real_ = SystemFiles();
  Step fail_;
  std::set<int> directories_;
};

// The names in a directory, sorted.
inline std::vector<std::string> DirectoryNames(const std::string& path) {
  // The iterator gives names in no fixed order; the set sorts them, so two listings can be
  // compared directly.
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path)) {
    names.insert(entry.path().filename().string());
  }
  return {names.begin(), names.end()};
}

}  // namespace tomel::testing
