// The keyword picker: a framed pop-up over the current screen that shows the
// dictionary twenty slots a page and hands back the chosen slot's index.
#pragma once

#include "keywords/keyword_table.h"
#include "shell/run_state.h"

namespace tomel {

inline constexpr int KEYWORDS_PER_PAGE = 20;
inline constexpr int LAST_KEYWORD_PAGE = 12;  // 13 pages, shown as 1 to 13

// The first and last slot of a page; the last page ends at slot 255.
int FirstSlotOfPage(int page);
int LastSlotOfPage(int page);
// Where slot `index` of page `page` stands, for a page area at (x, y): even
// slots at x, odd ones at x + 30, two to a row.
int SlotColumn(int index, int x);
int SlotRow(int index, int page, int y);
// The page after KEY_ROLLUP (one back) or KEY_ROLLDOWN (one on), wrapping
// between the first and the last page; any other key keeps the page.
int TurnPage(int page, int key);
// index + step; a step past either end of the page wraps to its other end.
int StepInPage(int index, int step, int page);

// Draws page `page` of the dictionary: "Page %3d/%3d" at the label, the ten
// rows of the page area (left column x, top row y) blanked over 60 columns,
// then every slot of the page as "%3d %s": even slots at x, odd ones at
// x + 30, two to a row.
void DrawKeywordPage(Console& console, const KeywordTable& keywords, int page, int last_page,
                     int x, int y, int label_column, int label_row);

// Lets the user choose a slot. KEY_CR: `keyword` holds the chosen index;
// KEY_ESC: `keyword` is unchanged. The screen under the pop-up is given back
// as it was; the message row keeps the picker's help line.
int PickKeyword(RunState& state, unsigned char& keyword);

}  // namespace tomel
