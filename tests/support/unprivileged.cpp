#include "support/unprivileged.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

namespace tomel::testing {
namespace {

constexpr int kCannotDrop = 77;

}  // namespace

unsigned UnprivilegedUid() { return ::geteuid() == 0 ? kNobody : ::geteuid(); }

std::string RunUnprivileged(const std::vector<std::string>& paths,
                            const std::function<void()>& body) {
  const bool root = ::geteuid() == 0;
  if (root) {
    for (const std::string& path : paths)
      if (::lchown(path.c_str(), kNobody, kNobody) != 0)
        return "cannot give " + path + " to nobody: " + std::strerror(errno);
  }
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = ::fork();
  if (child < 0) return std::string("fork: ") + std::strerror(errno);
  if (child == 0) {
    if (root && (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
                 ::setresuid(kNobody, kNobody, kNobody) != 0)) {
      std::fprintf(stderr, "cannot become nobody: %s\n", std::strerror(errno));
      std::fflush(stderr);
      ::_exit(kCannotDrop);
    }
    // The child ends here whatever the body does: it must never go on to
    // run the rest of the test program.
    const bool failed_before = ::testing::Test::HasFailure();
    bool thrown = false;
    try {
      body();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "unprivileged part threw: %s\n", e.what());
      thrown = true;
    } catch (...) {
      std::fprintf(stderr, "unprivileged part threw\n");
      thrown = true;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(thrown || (!failed_before && ::testing::Test::HasFailure()) ? 1 : 0);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return std::string("waitpid: ") + std::strerror(errno);
  if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotDrop)
    return "skip: this machine does not let the tests drop root for the permission cases "
           "(setresuid to nobody failed)";
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
  return "the unprivileged part failed (status " + std::to_string(status) + "); see above";
}

}  // namespace tomel::testing
