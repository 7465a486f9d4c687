// Runs a piece of a test in a child process of its own, after a step that
// prepares the child (drops root, mounts a file system ...): whatever the
// piece does to its process stays there.
#pragma once

#include <functional>
#include <string>

namespace tomel::testing {

// Runs enter in a new child process, then body when enter returned "". ""
// when the body ran and passed (its gtest failures are printed as they
// happen); "skip: " and enter's reason when enter could not prepare the
// child; otherwise why not.
std::string RunInChild(const std::function<std::string()>& enter,
                       const std::function<void()>& body);

}  // namespace tomel::testing

// Fails, or skips with the reason shown, as RunInChild's result tells.
#define EXPECT_CHILD_RESULT(result)                                         \
  do {                                                                      \
    const std::string tomel_result = (result);                              \
    if (tomel_result.rfind("skip: ", 0) == 0) GTEST_SKIP() << tomel_result; \
    EXPECT_EQ(tomel_result, "");                                            \
  } while (0)
