// Characters with more than one Shift-JIS code. About 400 characters (髙,
// 﨑, ⅰ, ￤, ＇ and the rest of the IBM extensions) stand twice in CP932:
// in the NEC-selected rows ED-EE and in the IBM rows FA-FC; a few symbols
// (∵, ￢, ≒ ...) also stand a second or third time in NEC row 13 or the
// IBM rows. The catalogues of the original machine hold the NEC-selected
// rows, so typed text is converted to them, and whoever compares text
// byte-wise can fold both sides to one form with these functions. Stored
// bytes are never rewritten with them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tomel {

// The code a character is stored as when it is typed: for a code of a
// character that has more than one, the NEC-selected one where the
// character has one (IBM FBFC 髙 -> EEE0, FAB1 﨑 -> ED95), otherwise the
// one in the JIS rows or NEC row 13 (IBM FA58 ㈱ -> 878A, FA54 and
// NEC-selected EEF9 ￢ -> 81CA, NEC row 13 879A ∵ -> 81E6); every other
// code unchanged. All the codes of one character give the same result.
uint16_t NecSelectedForm(uint16_t code);

// The IBM-row code (FA40-FC4B) of a character that has one (NEC-selected
// EEEF ⅰ -> FA40, 8754 Ⅰ -> FA4A); every other code unchanged.
uint16_t IbmForm(uint16_t code);

// Every code of every character that has more than one, in ascending order.
const std::vector<uint16_t>& CodesWithTwins();

// The text with every double-byte character in its NecSelectedForm; single
// bytes and bytes that form no character stay as they are.
std::string NecSelectedText(std::string_view sjis);
// The same on the first `size` bytes of a buffer, in place; the text keeps
// its length.
void PutInNecSelectedForms(char* text, std::size_t size);
// Whether a character of this first byte can have a NecSelectedForm other
// than its own code (87, EE, FA-FC): a text without such a byte stays as
// it is.
bool LeadOfOtherForms(unsigned char lead);

}  // namespace tomel
