// The error messages on the message row, and the yes/no answer.
#pragma once

#include "console/screen.h"

namespace tomel {

enum ErrorCode {
  ERR_KEYWORD_FILE = 0,
  ERR_FILE_OPEN = 1,
  ERR_NO_RECORDS = 2,
  ERR_MEMORY = 3,
  ERR_ISBN = 4,
  ERR_YEAR_TOO_OLD = 5,
  ERR_NOTHING_ENTERED = 6,
  ERR_NOT_FOUND = 7,
  ERR_TOO_MANY = 8,
  ERR_ALREADY_DISCARDED = 9,
  ERR_CATALOGUE_FULL = 10,  // INT32_MAX books: no registration number is left
  ERR_ISBN_979 = 11,        // an ISBN-13 beginning 979 has no ISBN-10 to store
};

// The Shift-JIS text of a message (without the full stop).
const std::string& ErrorMessage(ErrorCode code);

// Waits for one key press. A double-byte character is one key: its second
// byte comes right behind the first and is taken with it, so that it is not
// read as a key of its own (many second bytes are letters, 'Y' and 'N'
// among them).
int WaitKeyPress(Console& console);

// Message in red on the message row, "。", then the key prompt in white;
// waits for one key (both bytes of a double-byte character) and clears the
// row (columns 1 to 78).
void ShowError(Console& console, ErrorCode code);
// ShowError for a failure while the program ends: should the end of the run
// be asked for while the message waits, the message simply goes and the
// shutdown carries on.
void ShowShutdownError(Console& console, ErrorCode code);

// Waits for Y/y (1) or N/n (0); every other key, a double-byte character
// with both its bytes, is ignored.
int AskYesNo(Console& console);

// A dialogue's closing message on the message row (columns 1 to 79 blanked
// first), left there until a key is pressed.
void ShowDoneMessage(Console& console, const std::string& text);

}  // namespace tomel
