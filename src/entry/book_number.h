// The screen on which the user names a stored book by its registration
// number: the modification and the discard open with it.
#pragma once

#include <cstdint>
#include <string>

#include "shell/run_state.h"

namespace tomel {

// Where the number is typed: after the ">" at (22, 12), 8 digits.
inline constexpr int BOOK_NUMBER_COLUMN = 23;
inline constexpr int BOOK_NUMBER_ROW = 12;
inline constexpr int BOOK_NUMBER_DIGITS = 8;

// The screen head, the title at (32, 6), the request at (22, 10), ">" at
// (22, 12) and "登録数 %ld" with RecordCount at (1, 24). Title and request
// are Shift-JIS.
void DrawBookNumberScreen(RunState& state, const std::string& title, const std::string& request);

// Reads a registration number, asking again (the rejected number standing in
// the field) while it is above RecordCount. A key other than return leaves
// the number as it was, so the first entry ended so gives 0. 0 means the
// user named no book; otherwise 1 to RecordCount.
int32_t AskBookNumber(RunState& state);

// AskBookNumber on the number screen the caller has drawn, then LoadBook of
// the book named. Its registration number once the BookRecord holds it; 0
// when the user named none or it could not be read (the message has been
// shown).
int32_t LoadChosenBook(RunState& state);

}  // namespace tomel
