/*
 * Lets the user pick one of the 256 keyword slots from a paged pop-up. PickKeyword saves the
 * screen below, then runs two nested loops: the outer one draws a page, the inner one moves the
 * highlight until a key turns the page or ends the dialogue. Slot indexes count through the whole
 * table, and the small page helpers turn them into page limits, rows and columns.
 */
#include "keywords/keyword_picker.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "console/codec.h"
#include "console/sjis.h"

namespace tomel {
namespace {

// The picker's pop-up: the saved rectangle, the frame, and the page area.
constexpr int SAVE_LEFT = 3, SAVE_TOP = 5, SAVE_RIGHT = 68, SAVE_BOTTOM = 17;
constexpr int FRAME_LEFT = 4, FRAME_TOP = 5, FRAME_RIGHT = 66, FRAME_BOTTOM = 16;
constexpr int PAGE_X = 6, PAGE_Y = 6;
constexpr int LABEL_COLUMN = 45, LABEL_ROW = 5;
constexpr int ENTRY_TEXT_OFFSET = 4;  // the text stands behind "%3d "
constexpr int HELP_WIDTH = 75;

// The number shown is index + 1, at most 256, so "%3d " takes four cells, which ENTRY_TEXT_OFFSET
// relies on.
std::string EntryText(const KeywordTable& keywords, int index) {
  char number[16];
  std::snprintf(number, sizeof number, "%3d ", index + 1);
  return number + std::string(keywords.Text(index));
}

void DrawEntry(Console& console, const KeywordTable& keywords, int index, int page,
               uint16_t color) {
  int column = SlotColumn(index, PAGE_X), row = SlotRow(index, page, PAGE_Y);
  console.BlankCells(column + ENTRY_TEXT_OFFSET, row, KEYWORD_TEXT_WIDTH);
  if (color == COLOR_NORMAL) {
    console.PutText(column, row, EntryText(keywords, index));
  } else {
    console.PutColorText(column, row, color, EntryText(keywords, index));
  }
}

// A move of the highlight inside the page, wrapping at both ends.
int MoveInPage(int index, int key, int page) {
  int step = 0;
  switch (key) {
    case KEY_TAB:
    case KEY_RIGHT: step = 1; break;
    case KEY_LEFT: step = -1; break;
    case KEY_UP: step = -2; break;
    case KEY_DOWN: step = 2; break;
    default: return index;
  }
  return StepInPage(index, step, page);
}

}  // namespace

int FirstSlotOfPage(int page) { return KEYWORDS_PER_PAGE * page; }
// The last page is cut short: page 12 starts at slot 240 and would end at 259, so the minimum
// gives 255.
int LastSlotOfPage(int page) {
  return std::min(FirstSlotOfPage(page) + KEYWORDS_PER_PAGE - 1, KEYWORD_SLOTS - 1);
}

int SlotColumn(int index, int x) { return index % 2 == 0 ? x : x + 30; }
// Slot 47 on page 2 is the eighth from slot 40: (47 - 40) / 2 = 3, the fourth row.
int SlotRow(int index, int page, int y) { return y + (index - FirstSlotOfPage(page)) / 2; }

int TurnPage(int page, int key) {
  if (key == KEY_ROLLUP) return page == 0 ? LAST_KEYWORD_PAGE : page - 1;
  if (key == KEY_ROLLDOWN) return page == LAST_KEYWORD_PAGE ? 0 : page + 1;
  return page;
}

// A wrap goes to the page's first or last slot and does not keep the column: on page 0, two up
// from slot 1 gives -1 and so slot 19.
int StepInPage(int index, int step, int page) {
  index += step;
  if (index < FirstSlotOfPage(page)) return LastSlotOfPage(page);
  if (index > LastSlotOfPage(page)) return FirstSlotOfPage(page);
  return index;
}

void DrawKeywordPage(Console& console, const KeywordTable& keywords, int page, int last_page,
                     int x, int y, int label_column, int label_row) {
  char label[32];
  std::snprintf(label, sizeof label, "Page %3d/%3d", page + 1, last_page + 1);
  console.PutText(label_column, label_row, label);
  // All ten rows are blanked because the last page fills only eight and would leave entries of the
  // page before.
  for (int row = y; row < y + KEYWORDS_PER_PAGE / 2; ++row) {
    console.PutText(x, row, std::string(60, ' '));
  }
  for (int i = FirstSlotOfPage(page); i <= LastSlotOfPage(page); ++i) {
    console.PutText(SlotColumn(i, x), SlotRow(i, page, y), EntryText(keywords, i));
  }
}

int PickKeyword(RunState& state, unsigned char& keyword) {
  Console& console = state.console;
  console.SaveScreenRect(SAVE_LEFT, SAVE_TOP, SAVE_RIGHT, SAVE_BOTTOM);
  console.DrawFrame(FRAME_LEFT, FRAME_TOP, FRAME_RIGHT, FRAME_BOTTOM);
  console.PutColorText(15, 5, COLOR_TITLE, "キーワード入力"_sj);
  console.BlankCells(1, MESSAGE_ROW, HELP_WIDTH);
  console.PutText(1, MESSAGE_ROW,
                  "ROLL UP／ROLL DOWN: ページ切換　リターン: 決定　ESC: 中止"_sj);

  int index = keyword;
  int page = 0;  // the picker always opens on page 1
  for (;;) {
    DrawKeywordPage(console, state.keywords, page, LAST_KEYWORD_PAGE, PAGE_X, PAGE_Y,
                    LABEL_COLUMN, LABEL_ROW);
    // A slot outside the page moves to the page's first. As the picker opens on page 0, an
    // incoming keyword above 19 starts at slot 0.
    if (index < FirstSlotOfPage(page) || index > LastSlotOfPage(page)) {
      index = FirstSlotOfPage(page);
    }
    int key;
    for (;;) {
      DrawEntry(console, state.keywords, index, page, COLOR_SELECTED);
      key = console.WaitKey();
      // The old slot is remembered, since its highlight must be taken off after index has moved
      // on.
      int highlighted = index;
      index = MoveInPage(index, key, page);
      DrawEntry(console, state.keywords, highlighted, page, COLOR_NORMAL);
      // MoveInPage leaves index alone for these four keys, so on KEY_CR it is still the
      // highlighted slot.
      if (key == KEY_CR || key == KEY_ESC || key == KEY_ROLLUP || key == KEY_ROLLDOWN) break;
    }
    state.fep.FepOff();
    if (key == KEY_ROLLUP || key == KEY_ROLLDOWN) {
      page = TurnPage(page, key);
    } else {
      console.RestoreScreenRect(SAVE_LEFT, SAVE_TOP, SAVE_RIGHT, SAVE_BOTTOM);
      // The index stays within 0 to 255 and fits the byte.
      if (key == KEY_CR) keyword = static_cast<unsigned char>(index);
      return key;
    }
  }
}

}  // namespace tomel
