// Changing a stored book in place, in the book form.
#pragma once

#include "shell/run_state.h"
#include "store/file_ops.h"

namespace tomel {

// "修　正" and its request on the number screen.
void DrawModifyScreen(RunState& state);
// Main menu item 3.
void ModifyBook(RunState& state);
// ModifyBook, saving through the given file operations.
void ModifyBookWith(RunState& state, FileOps& files);

}  // namespace tomel
