#include "store/data_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace tomel {
namespace {

int SystemLock(int fd) {
  int r;
  do r = ::flock(fd, LOCK_EX | LOCK_NB);
  while (r != 0 && errno == EINTR);
  return r;
}

// The process id a lock file holds ("1234\n"), or 0 when it holds no such
// thing (its maker may have ended before writing it).
pid_t ReadHolder(int fd) {
  char text[24] = {};
  ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return 0;
  char* end = nullptr;
  long id = std::strtol(text, &end, 10);
  if (end == text || (*end != '\n' && *end != '\0') || id <= 0 || id > 0x7FFFFFFF) return 0;
  return static_cast<pid_t>(id);
}

bool Running(pid_t id) { return ::kill(id, 0) == 0 || errno == EPERM; }

}  // namespace

std::string DataLock::LockFilePath(const std::string& directory) { return directory + "TOMEL.LCK"; }

DataLock::Result DataLock::Acquire(const std::string& directory) {
  Release();
  busy_by_file_ = false;
  holder_ = 0;
  problem_ = FileProblem{};
  const std::string path = directory.empty() ? std::string(".") : directory;
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    problem_ = FileProblem{path, errno};
    return LOCK_FAILED;
  }
  if ((locker_ != nullptr ? locker_ : SystemLock)(fd) == 0) {
    fd_ = fd;
    return LOCK_TAKEN;
  }
  const int error = errno;
  ::close(fd);
  if (error == EWOULDBLOCK) return LOCK_BUSY;
  // The file system has no locks of that kind.
  return AcquireFile(directory);
}

DataLock::Result DataLock::AcquireFile(const std::string& directory) {
  const std::string path = LockFilePath(directory);
  for (int attempt = 0; attempt < 5; ++attempt) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
      const std::string text = std::to_string(::getpid()) + "\n";
      bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                ::fsync(fd) == 0;
      if (!ok) problem_ = FileProblem{path, errno};
      if (::close(fd) != 0 && ok) {
        problem_ = FileProblem{path, errno};
        ok = false;
      }
      if (ok && !SyncDirectory(SystemFiles(), directory)) {
        problem_ = FileProblem{directory.empty() ? "." : directory, errno};
        ok = false;
      }
      if (!ok) {
        ::unlink(path.c_str());
        return LOCK_FAILED;
      }
      lock_file_ = path;
      return LOCK_TAKEN;
    }
    if (errno != EEXIST) {
      problem_ = FileProblem{path, errno};
      return LOCK_FAILED;
    }
    // Someone's lock file: a running holder keeps it.
    int held = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (held < 0) {
      if (errno == ENOENT) continue;  // just released
      problem_ = FileProblem{path, errno};
      return LOCK_FAILED;
    }
    struct stat st {};
    const bool seen = ::fstat(held, &st) == 0;
    if (!seen || !S_ISREG(st.st_mode)) {
      // Something else stands at the name: no lock file can be made.
      problem_ = FileProblem{path, seen ? EEXIST : errno};
      ::close(held);
      return LOCK_FAILED;
    }
    const pid_t holder = ReadHolder(held);
    if (holder == 0 || Running(holder)) {
      ::close(held);
      busy_by_file_ = true;
      holder_ = holder;
      return LOCK_BUSY;
    }
    // Left by a process that has ended. It is removed only while the name
    // still stands for that same file, not for one another run has just
    // put there in its place.
    struct stat now {};
    if (::lstat(path.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino)
      ::unlink(path.c_str());
    ::close(held);
  }
  busy_by_file_ = true;
  return LOCK_BUSY;
}

void DataLock::Release() {
  if (!lock_file_.empty()) {
    ::unlink(lock_file_.c_str());
    lock_file_.clear();
  }
  if (fd_ < 0) return;
  ::close(fd_);  // closing the last descriptor drops the lock
  fd_ = -1;
}

}  // namespace tomel
