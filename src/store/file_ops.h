// The file operations a save is made of, behind an interface so that the
// tests can make any one of them fail or stop the program in the middle.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace tomel {

class FileOps {
 public:
  virtual ~FileOps() = default;
  // Each returns what the system call of the same name returns (-1 with
  // errno on failure). Close releases the descriptor even when it fails.
  virtual int Open(const char* path, int flags, mode_t mode) = 0;
  virtual ssize_t PRead(int fd, void* buffer, std::size_t size, off_t offset) = 0;
  virtual ssize_t PWrite(int fd, const void* buffer, std::size_t size, off_t offset) = 0;
  // fstat of a regular file; anything else fails with EISDIR (a directory)
  // or EINVAL.
  virtual int FileSize(int fd, off_t& size) = 0;
  virtual int Fsync(int fd) = 0;
  virtual int Ftruncate(int fd, off_t length) = 0;
  // Sets disk blocks aside for length bytes to be written at offset,
  // leaving the file's length as it is (fallocate, keeping the size);
  // blocks beyond the end go again when the file is cut to any length.
  // A file system that cannot fails with EOPNOTSUPP.
  virtual int Reserve(int fd, off_t offset, off_t length) = 0;
  virtual int Close(int fd) = 0;
  virtual int Rename(const char* from, const char* to) = 0;
  virtual int Unlink(const char* path) = 0;
};

// The real file system; it keeps no state.
FileOps& SystemFiles();

// A file operation that failed: the file and the errno it gave.
struct FileProblem {
  std::string path;
  int error = 0;
};

// Opens a regular file for reading (never waiting on a FIFO, never taking a
// terminal as the controlling one); the descriptor, or -1 with errno when
// there is no such file or it is something else (EISDIR, EINVAL). extra_flags are
// added to the open (O_RDWR in place of reading, O_NOFOLLOW).
int OpenRegularFile(FileOps& ops, const std::string& path, int extra_flags = 0);

// Whether anything at all, a dangling symbolic link included, stands at path.
bool NameTaken(const std::string& path);

// Puts a directory's entries (new, renamed and removed files) on disk; ""
// is the current directory. A file system that cannot sync a directory has
// nothing more to do. false with errno when a step failed.
bool SyncDirectory(FileOps& ops, const std::string& directory);

// Writes all bytes at offset, going on after partial writes; false on an
// error or when nothing more can be written.
bool WriteAll(FileOps& ops, int fd, const void* buffer, std::size_t size, off_t offset);
// Reads up to size bytes at offset; the count read (short only at the end of
// the file), or -1 on an error.
ssize_t ReadUpTo(FileOps& ops, int fd, void* buffer, std::size_t size, off_t offset);

}  // namespace tomel
