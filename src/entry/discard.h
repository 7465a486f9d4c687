// Marking a stored book as discarded: its year becomes YEAR_DISCARDED and
// the discard date goes into its last note line. The book keeps its record
// and its registration number.
#pragma once

#include "shell/run_state.h"
#include "store/file_ops.h"

namespace tomel {

// "廃　棄" and its request on the number screen.
void DrawDiscardScreen(RunState& state);
// Main menu item 4.
void DiscardBook(RunState& state);
// DiscardBook, saving through the given file operations.
void DiscardBookWith(RunState& state, FileOps& files);

}  // namespace tomel
