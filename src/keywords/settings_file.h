// TOMEL.ENV: the three option bytes.
#pragma once

#include <string>

#include "shell/run_state.h"
#include "store/file_ops.h"

namespace tomel {

// Reads the first three bytes; a missing file (or one that is no regular
// file) shows ERR_FILE_OPEN and leaves every option on.
void LoadSettings(RunState& state, const std::string& path);
// Writes the three bytes when they changed or no file was read. The file is
// replaced whole; ERR_FILE_OPEN when that failed, and the old file stays.
void SaveSettings(RunState& state, const std::string& path);

// The same on given file operations (the tests make them fail).
void LoadSettings(RunState& state, const std::string& path, FileOps& ops);
void SaveSettings(RunState& state, const std::string& path, FileOps& ops);

}  // namespace tomel
