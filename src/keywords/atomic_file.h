// Files that are written whole at shutdown. The new bytes go to a temporary
// file beside the old one, reach the disk and are renamed over it, so that
// the file is at every moment either the old one or the new one: a crash or
// a full disk in the middle leaves the old file standing.
#pragma once

#include <string>
#include <string_view>

#include "store/file_ops.h"

namespace tomel {

// The directory part of path with its '/', "" for the current directory.
std::string DirectoryOf(const std::string& path);

// Replaces the file at path with bytes, creating it when missing. false when
// any step failed; the old file then stands as it was and the temporary file
// is gone. An existing file that may not be written is not replaced.
bool ReplaceFile(FileOps& ops, const std::string& path, std::string_view bytes);

// Copies the file `from` over the file `to` in the same way. false on
// failure; missing is set when `from` does not exist.
bool CopyFileOver(FileOps& ops, const std::string& from, const std::string& to, bool& missing);

}  // namespace tomel
