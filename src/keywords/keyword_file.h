// KEYWORD.DAT: the keyword dictionary as 256 text lines.
#pragma once

#include <string>

#include "shell/run_state.h"

namespace tomel {

void LoadKeywordFile(RunState& state, const std::string& path);
void SaveKeywordFile(RunState& state, const std::string& path);

}  // namespace tomel
