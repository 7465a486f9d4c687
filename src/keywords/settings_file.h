// TOMEL.ENV: the three option bytes.
#pragma once

#include <string>

#include "shell/run_state.h"

namespace tomel {

void LoadSettings(RunState& state, const std::string& path);
void SaveSettings(RunState& state, const std::string& path);

}  // namespace tomel
