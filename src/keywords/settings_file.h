// TOMEL.ENV: the three option bytes.
#pragma once

#include <string>

#include "shell/run_state.h"
#include "store/file_ops.h"

namespace tomel {

// Reads the first three bytes. A missing file shows ERR_FILE_OPEN and leaves
// every option on, to be written at shutdown; so does anything else at the
// name that cannot be read (no permission, no regular file), which is then
// kept and never written over.
void LoadSettings(RunState& state, const std::string& path);
// Writes the three bytes when they changed or no file was there. The file
// is replaced whole; ERR_FILE_OPEN when that failed or the file is kept.
void SaveSettings(RunState& state, const std::string& path);

// The same on given file operations (the tests make them fail).
void LoadSettings(RunState& state, const std::string& path, FileOps& ops);
void SaveSettings(RunState& state, const std::string& path, FileOps& ops);

}  // namespace tomel
