// Registering a new book in the book form.
#pragma once

#include "shell/run_state.h"

namespace tomel {

// Main menu item 2.
void RegisterBook(RunState& state);

}  // namespace tomel
