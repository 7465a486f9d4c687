// The option screens of the utility menu: one two-choice widget per option
// of the Settings.
#pragma once

#include <string_view>

#include "console/screen.h"
#include "shell/run_state.h"

namespace tomel {

// Two texts on one row, the one the working value stands for highlighted:
// 0 the first, any other value the second. The second stands at the first's
// column plus its length plus 4. KEY_LEFT / KEY_DOWN choose the first,
// KEY_RIGHT / KEY_UP the second, the space bar swaps. Ends on KEY_CR (the
// choice is stored in `value`) or KEY_ESC (`value` is left alone); returns
// that key.
int ChooseYesNo(Console& console, unsigned char& value, std::string_view first,
                std::string_view second, int column, int row);

// One option screen: the title, the question, "する" / "しない". A return
// key stores the choice and marks the Settings changed, even when the value
// is the old one; ESC changes nothing.
void OptionDialog(RunState& state, std::string_view title, std::string_view question,
                  unsigned char& option);

// The three screens, as the utility menu opens them.
void DateOptionDialog(RunState& state);
void CaseOptionDialog(RunState& state);
void WidthOptionDialog(RunState& state);

}  // namespace tomel
