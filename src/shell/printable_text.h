// Text as it may go to a terminal: a file name, a CSV cell or a stored
// title can hold any byte, and control bytes in it would act on the terminal
// (set its title, move the cursor, ...) instead of being shown.
#pragma once

#include <string>
#include <string_view>

namespace tomel {

// text (bytes as a file or the file system holds them, UTF-8 where they are text)
// with every control character shown as '?': C0 (0x00-0x1F), DEL (0x7F)
// and C1 (U+0080-U+009F), and every byte that is not part of a well-formed
// UTF-8 character (a lone 0x80-0x9F byte is C1 on an 8-bit terminal).
std::string PrintableText(std::string_view text);

// The character of text at i under the same rule: the bytes it takes (at
// least 1), and whether it is shown as it stands (false: as one '?').
std::size_t PrintableCharacter(std::string_view text, std::size_t i, bool& shown);

}  // namespace tomel
