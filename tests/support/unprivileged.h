// Runs a piece of a test where permissions count: in a child process as
// the user nobody when the tests run as root (as setpriv --reuid/--regid
// --clear-groups would start it), as the test's own user otherwise.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "support/child_run.h"

namespace tomel::testing {

inline constexpr unsigned kNobody = 65534;

// Gives paths (files or directories, not followed when links) to the user
// the body runs as, then runs body in a child process as that user; the
// child's gtest failures are printed as they happen. "" when the body ran
// and passed; otherwise why not, beginning with "skip: " when the machine
// cannot run anything unprivileged (the caller then skips with that reason).
std::string RunUnprivileged(const std::vector<std::string>& paths,
                            const std::function<void()>& body);

// The test's user id within the body: kNobody when the tests run as root.
unsigned UnprivilegedUid();

}  // namespace tomel::testing

// Runs body unprivileged and fails, or skips with the reason shown, as the
// child tells.
#define EXPECT_UNPRIVILEGED(paths, body) \
  EXPECT_CHILD_RESULT(::tomel::testing::RunUnprivileged(paths, body))
