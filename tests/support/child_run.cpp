/*
 * Forks, lets the child prepare itself and run the body, and turns the child's end into a string
 * for the parent. Two channels carry the outcome: a pipe brings the text of a failed preparation,
 * and the exit status tells the rest. The parent reads the pipe to its end before it waits for the
 * child, so it goes on only once the child's write end is closed, by hand or by exiting.
 */
#include "support/child_run.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

namespace tomel::testing {
namespace {

// Kept apart from 0 and 1, the statuses a child ends with after its body, so that the parent can
// tell a skip from a failure.
constexpr int kNotPrepared = 77;

}  // namespace

std::string RunInChild(const std::function<std::string()>& enter,
                       const std::function<void()>& body) {
  int reason_pipe[2];
  if (::pipe(reason_pipe) != 0) return std::string("pipe: ") + std::strerror(errno);
  // Text still buffered at the fork would exist in both processes and could be printed twice.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = ::fork();
  if (child < 0) return std::string("fork: ") + std::strerror(errno);
  if (child == 0) {
    ::close(reason_pipe[0]);
    const std::string reason = enter();
    if (!reason.empty()) {
      if (::write(reason_pipe[1], reason.data(), reason.size()) < 0) {
        // The parent then skips without the reason.
      }
      ::_exit(kNotPrepared);
    }
    ::close(reason_pipe[1]);
    // The child ends here whatever the body does: it must never go on to
    // run the rest of the test program.
    const bool failed_before = ::testing::Test::HasFailure();
    bool thrown = false;
    try {
      body();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "the child's part threw: %s\n", e.what());
      thrown = true;
    } catch (...) {
      std::fprintf(stderr, "the child's part threw\n");
      thrown = true;
    }
    // _exit does not flush the stdio streams, so the body's failure messages could be lost without
    // these calls.
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(thrown || (!failed_before && ::testing::Test::HasFailure()) ? 1 : 0);
  }
  ::close(reason_pipe[1]);
  std::string reason;
  char chunk[256];
  for (ssize_t n; (n = ::read(reason_pipe[0], chunk, sizeof chunk)) > 0;)
    reason.append(chunk, static_cast<std::size_t>(n));
  ::close(reason_pipe[0]);
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return std::string("waitpid: ") + std::strerror(errno);
  if (WIFEXITED(status) && WEXITSTATUS(status) == kNotPrepared) return "skip: " + reason;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
  return "the child's part failed (status " + std::to_string(status) + "); see above";
}

}  // namespace tomel::testing
