// The result screen of a search, seventeen books a page, the listing of all
// books from a registration number, and the lookup of one book.
#pragma once

#include <cstdint>
#include <string_view>

#include "shell/run_state.h"

namespace tomel {

inline constexpr int BOOKS_PER_PAGE = 17;
inline constexpr int LIST_TITLE_WIDTH = 34;

// The length of a title as a list line shows it: at most 34 bytes, never
// ending in the first half of a double-byte character.
std::size_t ListTitleLength(std::string_view title);

// ERR_NOT_FOUND, ERR_TOO_MANY, or the result pages of the HitList.
void ShowHits(RunState& state, int kind, std::string_view label);
// The result screen without the page indicator and the list rows; count
// is the number shown as "データ数".
void DrawResultHeader(Console& console, int kind, std::string_view label, int32_t count);
// The HitList's records page by page until ESC. 0, or -3 after
// ERR_FILE_OPEN.
int ShowHitList(RunState& state);
// Records first .. RecordCount - 1 page by page until ESC. As ShowHitList.
int ListRecords(RunState& state, int32_t first);

// Search menu items 5 and 6.
void LookUpNumber(RunState& state);
void ListFromNumber(RunState& state);

}  // namespace tomel
