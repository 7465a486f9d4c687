/*
 * Lets the user page through the keyword table and edit its slots in place. KeywordEditor draws a
 * page and hands it to EditPage, which goes from slot to slot until a key leaves the page; that
 * key then either ends the editor or picks the next page. Changes reach only the table in the
 * RunState, and clearing its unchanged flag is what lets SaveKeywordFile go on to write.
 */
#include "keywords/keyword_editor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "console/codec.h"
#include "console/line_editor.h"
#include "console/sjis.h"
#include "keywords/keyword_picker.h"
#include "shell/main_menu.h"

namespace tomel {
namespace {

constexpr int PAGE_X = 15, PAGE_Y = 6;
constexpr int LABEL_COLUMN = 60, LABEL_ROW = 4;
constexpr int TEXT_OFFSET = 4;  // the text stands behind "%3d "

struct SlotPosition {
  int column, row;
};

SlotPosition PositionOf(int index, int page) {
  return {SlotColumn(index, PAGE_X), SlotRow(index, page, PAGE_Y)};
}

void DrawNumber(Console& console, int index, SlotPosition at, uint16_t color) {
  char number[16];
  std::snprintf(number, sizeof number, "%3d", index + 1);
  console.PutColorText(at.column, at.row, color, number);
}

// The slot after a move, wrapping inside the page.
int MoveInPage(int index, int key, int page) {
  // Tab and return go one slot on, up and down move by two; any other key keeps the slot.
  int step = 0;
  switch (key) {
    case KEY_TAB:
    case KEY_CR:
      step = 1;
      break;
    case KEY_UP:
      step = -2;
      break;
    case KEY_DOWN:
      step = 2;
      break;
    default:
      return index;
  }
  return StepInPage(index, step, page);
}

// Edits the slots of one page until a key leaves it: KEY_ESC, KEY_ROLLUP or
// KEY_ROLLDOWN, which it returns. Every visit begins at the page's first slot.
int EditPage(RunState& state, int page) {
  Console& console = state.console;
  KeywordTable& keywords = state.keywords;
  int current = FirstSlotOfPage(page);
  state.fep.FepOn();
  for (;;) {
    const int edited = current;
    const SlotPosition at = PositionOf(edited, page);
    DrawNumber(console, edited, at, COLOR_SELECTED);

    char text[KEYWORD_TEXT_WIDTH + 1];
    // The line editor works on a copy, so leaving with a key other than return drops the edit.
    std::memcpy(text, keywords.slots[edited].data(), sizeof text);
    int key = EditLine(console, text, at.column + TEXT_OFFSET, at.row, KEYWORD_TEXT_WIDTH);
    if (key == KEY_CR) {
      StoreKeywordText(keywords, edited, BoundedText(text));
      // A confirmed slot counts as a change even when its text is the old one.
      keywords.unchanged = 0;
    }
    // Redrawn from the table: this wipes a dropped edit and shows a stored text without the
    // control bytes that StoreKeywordText left out.
    console.BlankCells(at.column + TEXT_OFFSET, at.row, KEYWORD_TEXT_WIDTH);
    console.PutText(at.column + TEXT_OFFSET, at.row, keywords.Text(edited));
    current = MoveInPage(edited, key, page);
    DrawNumber(console, edited, at, COLOR_NORMAL);

    if (key == KEY_ESC || key == KEY_ROLLUP || key == KEY_ROLLDOWN) {
      state.fep.FepOff();
      return key;
    }
  }
}

}  // namespace

void StoreKeywordText(KeywordTable& keywords, int index, std::string_view text) {
  // Masking keeps the index within 0 to 255; 256 would land on slot 0.
  auto& slot = keywords.slots[index & 0xFF];
  std::size_t length = 0;
  for (char c : text) {
    if (length == KEYWORD_TEXT_WIDTH) break;
    if (!IsControlByte(static_cast<unsigned char>(c))) slot[length++] = c;
  }
  // Clears the rest of the slot, so that no tail of a longer old text remains: with "ab" stored
  // over "abcd", bytes 2 and 3 become NUL.
  std::fill(slot.begin() + static_cast<std::ptrdiff_t>(length), slot.end(), '\0');
}

void KeywordEditor(RunState& state) {
  Console& console = state.console;
  ShowScreenFrame(console);
  console.PutColorText(30, 4, COLOR_TITLE, "キーワード編集"_sj);
  console.PutText(1, MESSAGE_ROW, "ROLL UP, ROLL DOWN:PAGE移動  TAB:移動  ESC:終了"_sj);
  int page = 0;
  for (;;) {
    DrawKeywordPage(console, state.keywords, page, LAST_KEYWORD_PAGE, PAGE_X, PAGE_Y, LABEL_COLUMN,
                    LABEL_ROW);
    int key = EditPage(state, page);
    if (key == KEY_ESC) return;
    page = TurnPage(page, key);
  }
}

}  // namespace tomel
