// The program's entry, start-up and shutdown.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "console/backend.h"
#include "console/front_end.h"
#include "shell/run_state.h"
#include "store/clock.h"
#include "store/data_lock.h"

namespace tomel {

struct ProgramEnvironment {
  std::string program_path;  // the program file's own path
  Backend& backend;
  FrontEnd& fep;
  const Clock& clock;
  std::FILE* listing;  // standard output, for the start-up listing
  // Converts program text to the terminal's encoding for the listing.
  std::string (*to_terminal)(std::string_view sjis);
  // How the data directory is locked: flock when null (the tests give one
  // that fails, as on a file system without locks).
  DirectoryLocker lock_directory = nullptr;
};

// Writes text (Shift-JIS) to the listing, converted, and to the console as
// teletype output.
void ListingText(RunState& state, const ProgramEnvironment& env, std::string_view sjis);

void StartUp(RunState& state, const ProgramEnvironment& env);
void ShutDown(RunState& state);

// From start-up to shutdown; returns the exit status.
int RunProgram(const ProgramEnvironment& env);

}  // namespace tomel
