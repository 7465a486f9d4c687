#include "store/data_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace tomel {

DataLock::Result DataLock::Acquire(const std::string& directory) {
  Release();
  const std::string path = directory.empty() ? std::string(".") : directory;
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return LOCK_NONE;
  int r;
  do r = ::flock(fd, LOCK_EX | LOCK_NB);
  while (r != 0 && errno == EINTR);
  if (r != 0) {
    const bool busy = errno == EWOULDBLOCK;
    ::close(fd);
    return busy ? LOCK_BUSY : LOCK_NONE;
  }
  fd_ = fd;
  return LOCK_TAKEN;
}

void DataLock::Release() {
  if (fd_ < 0) return;
  ::close(fd_);  // closing the last descriptor drops the lock
  fd_ = -1;
}

}  // namespace tomel
