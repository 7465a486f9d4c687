// One program at a time on a catalogue, held for the whole run. The lock is
// an exclusive lock on the data directory itself, which leaves no file
// behind and which the system drops when the program ends in any way. On a
// file system that has no such locks (NFS without a lock manager, for one)
// the lock is a file TOMEL.LCK in the data directory instead, created only
// when no other stands there and holding the process id; one left by a
// process that has ended is taken over.
#pragma once

#include <sys/types.h>

#include <string>

#include "store/file_ops.h"

namespace tomel {

// Takes the exclusive lock on an open directory without waiting, as flock
// does: 0, or -1 with errno (EWOULDBLOCK while another holds it).
using DirectoryLocker = int (*)(int fd);

class DataLock {
 public:
  enum Result {
    LOCK_TAKEN,  // this run holds the catalogue
    LOCK_BUSY,   // another run holds it
    LOCK_FAILED  // no lock could be taken: problem() says where and why
  };

  // locker: flock when null (the tests give one that fails).
  explicit DataLock(DirectoryLocker locker = nullptr) : locker_(locker) {}
  ~DataLock() { Release(); }
  DataLock(const DataLock&) = delete;
  DataLock& operator=(const DataLock&) = delete;

  // directory: the data directory ("" for the current one).
  Result Acquire(const std::string& directory);
  void Release();

  // After LOCK_BUSY: whether the holder was found through the lock file,
  // and its process id (0 when the file does not say).
  bool busy_by_file() const { return busy_by_file_; }
  pid_t holder() const { return holder_; }
  const FileProblem& problem() const { return problem_; }
  static std::string LockFilePath(const std::string& directory);

 private:
  Result AcquireFile(const std::string& directory);

  DirectoryLocker locker_;
  int fd_ = -1;
  std::string lock_file_;  // the lock file this run made, to remove
  bool busy_by_file_ = false;
  pid_t holder_ = 0;
  FileProblem problem_;
};

}  // namespace tomel
