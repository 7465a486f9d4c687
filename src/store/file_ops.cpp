/*
 * Puts the system calls behind FileOps and builds the shared helpers on that interface. Opening,
 * reading, writing, syncing, truncating and reserving are repeated when a signal interrupts them,
 * so callers need no EINTR handling. The helpers work through the FileOps they are given, except
 * NameTaken, which asks the system directly. Errors travel in errno, so a helper that closes a
 * descriptor after a failure saves errno first.
 */
#include "store/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace tomel {
namespace {

class SystemFileOps : public FileOps {
 public:
  int Open(const char* path, int flags, mode_t mode) override {
    int fd;
    // O_CLOEXEC is added to every open, so no descriptor passes to a program started by exec.
    do fd = ::open(path, flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
  }
  ssize_t PRead(int fd, void* buffer, std::size_t size, off_t offset) override {
    ssize_t n;
    do n = ::pread(fd, buffer, size, offset);
    while (n < 0 && errno == EINTR);
    return n;
  }
  ssize_t PWrite(int fd, const void* buffer, std::size_t size, off_t offset) override {
    ssize_t n;
    do n = ::pwrite(fd, buffer, size, offset);
    while (n < 0 && errno == EINTR);
    return n;
  }
  int FileSize(int fd, off_t& size) override {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return -1;
    // OpenRegularFile relies on this refusal as its check of the file's type.
    if (!S_ISREG(st.st_mode)) {
      errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
      return -1;
    }
    size = st.st_size;
    return 0;
  }
  int Fsync(int fd) override {
    int r;
    do r = ::fsync(fd);
    while (r != 0 && errno == EINTR);
    return r;
  }
  int Ftruncate(int fd, off_t length) override {
    int r;
    do r = ::ftruncate(fd, length);
    while (r != 0 && errno == EINTR);
    return r;
  }
  int Reserve(int fd, off_t offset, off_t length) override {
#ifdef __linux__
    int r;
    do r = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, offset, length);
    while (r != 0 && errno == EINTR);
    return r;
#else
    (void)fd, (void)offset, (void)length;
    errno = EOPNOTSUPP;
    return -1;
#endif
  }
  // A close interrupted by a signal has still released the descriptor.
  int Close(int fd) override { return ::close(fd); }
  int Rename(const char* from, const char* to) override { return ::rename(from, to); }
  int Unlink(const char* path) override { return ::unlink(path); }
};

}  // namespace

FileOps& SystemFiles() {
  static SystemFileOps ops;
  return ops;
}

int OpenRegularFile(FileOps& ops, const std::string& path, int extra_flags) {
  // The type is known only once the file is open, so O_NONBLOCK must already be set here or a FIFO
  // without a writer would block.
  int fd = ops.Open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | extra_flags, 0);
  if (fd < 0) return -1;
  off_t size = 0;
  if (ops.FileSize(fd, size) != 0) {
    int error = errno;
    ops.Close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

bool NameTaken(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool SyncDirectory(FileOps& ops, const std::string& directory) {
  int fd = ops.Open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY, 0);
  if (fd < 0) return false;
  // EINVAL is the answer of a file system that cannot sync a directory, and counts as success.
  bool ok = ops.Fsync(fd) == 0 || errno == EINVAL;
  const int error = errno;
  if (ops.Close(fd) != 0) return false;
  errno = error;  // why the sync failed
  return ok;
}

bool WriteAll(FileOps& ops, int fd, const void* buffer, std::size_t size, off_t offset) {
  const char* p = static_cast<const char*>(buffer);
  while (size > 0) {
    ssize_t n = ops.PWrite(fd, p, size, offset);
    // A write of 0 bytes also ends the loop, which would otherwise never finish. After 4 of 10
    // bytes at offset 100, the next round writes 6 at 104.
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

ssize_t ReadUpTo(FileOps& ops, int fd, void* buffer, std::size_t size, off_t offset) {
  char* p = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ops.PRead(fd, p + done, size - done, offset + static_cast<off_t>(done));
    // An error discards the count of bytes already read, though they remain in the buffer.
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

}  // namespace tomel
