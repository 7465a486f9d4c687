// The common screen head and the main menu.
#pragma once

#include <string>

#include "shell/run_state.h"

namespace tomel {

// 39 horizontal line characters, columns 1 to 78.
const std::string& RuleText();

// Clears the screen and draws the title block (rules on rows 1, 3 and 23).
void ShowScreenFrame(Console& console);

// Index 0..4 of the chosen dialogue, or -2 for the last item.
int MainMenu(RunState& state);

// Runs the menu until the last item is chosen.
void MainMenuLoop(RunState& state);

}  // namespace tomel
