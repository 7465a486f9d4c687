/*
 * Mounts a tmpfs of a chosen size in a child process, and can fill a file system up. The mounting
 * is the enter step of RunInChild, so a refusal at any of its steps becomes a skip that names the
 * step and the system's reason, and the body runs only once the mount stands.
 */
#include "support/small_disk.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/child_run.h"

namespace tomel::testing {

std::string RunOnSmallDisk(const std::string& directory, std::size_t bytes,
                           const std::function<void()>& body) {
  return RunInChild(
      [&]() -> std::string {
        // Reads errno itself, so it has to be called straight after the call that failed.
        auto refused = [](const char* step) {
          return std::string(step) + " is not permitted here (" + std::strerror(errno) +
                 "); the full-disk cases need a mount namespace of their own";
        };
        if (::unshare(CLONE_NEWNS) != 0) return refused("unshare(CLONE_NEWNS)");
        // Nothing mounted here reaches the host's namespace.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
          return refused("making the mounts private");
        const std::string size = "size=" + std::to_string(bytes);
        if (::mount("tomel-test", directory.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, size.c_str()) !=
            0)
          return refused("mounting a tmpfs");
        return "";
      },
      body);
}

bool FillDisk(const std::string& directory, const std::string& name) {
  const std::string path = directory + "/" + name;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  static const char block[4096] = {};
  // Each failed write halves the size, and 4096 comes down to 0 after 13 failures, so the loop
  // ends only when even a single byte is refused. A short write counts as success and keeps the
  // size.
  std::size_t size = sizeof block;
  while (size > 0)
    if (::write(fd, block, size) < 0) size /= 2;  // the last pieces go in smaller
  ::close(fd);
  return true;
}

}  // namespace tomel::testing
