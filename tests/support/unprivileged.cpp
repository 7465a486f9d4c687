/*
 * Hands the given paths to an unprivileged user when running as root, then passes RunInChild a
 * step that drops root and the body to run.
 */
#include "support/unprivileged.h"

#include <grp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/child_run.h"

namespace tomel::testing {

unsigned UnprivilegedUid() { return ::geteuid() == 0 ? kNobody : ::geteuid(); }

std::string RunUnprivileged(const std::vector<std::string>& paths,
                            const std::function<void()>& body) {
  const bool root = ::geteuid() == 0;
  if (root) {
    // Done before the child drops root, as giving files away needs it.
    for (const std::string& path : paths)
      if (::lchown(path.c_str(), kNobody, kNobody) != 0)
        return "cannot give " + path + " to nobody: " + std::strerror(errno);
  }
  return RunInChild(
      [root]() -> std::string {
        // Groups go first: once the user id has changed, the process may no longer change them.
        if (root && (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
                     ::setresuid(kNobody, kNobody, kNobody) != 0))
          return std::string(
                     "this machine does not let the tests drop root for the permission cases "
                     "(setresuid to nobody failed: ") +
                 std::strerror(errno) + ")";
        return "";
      },
      body);
}

}  // namespace tomel::testing
