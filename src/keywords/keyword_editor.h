// The keyword editor: the dictionary twenty slots a page, each slot open in
// the line editor in turn. It changes the table in memory only; shutdown
// writes KEYWORD.DAT.
#pragma once

#include <string_view>

#include "shell/run_state.h"

namespace tomel {

// Utility menu item 1. Always opens on page 1 at slot number 1; a slot
// confirmed with the return key marks the dictionary changed. Returns on
// KEY_ESC.
void KeywordEditor(RunState& state);

// What a confirmed slot keeps of an edited text: every byte but the control
// bytes, which would break the slot's line in the file.
void StoreKeywordText(KeywordTable& keywords, int index, std::string_view text);

}  // namespace tomel
