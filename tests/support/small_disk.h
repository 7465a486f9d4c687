// A small file system of the test's own, to fill up: a tmpfs mounted in a
// mount namespace of a child process, which the host's mounts never see.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace tomel::testing {

// Runs body in a child process with a tmpfs of `bytes` mounted on
// directory (an empty directory of the test's own). As RunInChild: "" when
// the body passed, "skip: ..." when the machine lets no test mount one.
std::string RunOnSmallDisk(const std::string& directory, std::size_t bytes,
                           const std::function<void()>& body);

// Fills the file system holding directory up to its last byte with a file
// named there; false when it could not be made.
bool FillDisk(const std::string& directory, const std::string& name);

}  // namespace tomel::testing
