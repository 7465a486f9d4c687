/*
 * Runs the keyword search from dialogue to result pages. SearchByKeyword repeats drawing the
 * screen, filling the slots, scanning and showing the hits, until the dialogue gives -2 or
 * DrawSearchScreen returns nonzero. The scan reads the keyword file in blocks, lets
 * FindKeywordRecord jump to candidate records and passes each match to a callback. For the menu
 * search that callback stores into state.hits, so ScanKeywords has to run before ShowHits reads
 * the list.
 */
#include "search/keyword_search.h"

#include <cstring>
#include <string>

#include "console/codec.h"
#include "console/message_box.h"
#include "keywords/keyword_picker.h"
#include "search/byte_search.h"
#include "search/hit_list.h"
#include "search/record_blocks.h"
#include "search/result_pages.h"
#include "search/search_menu.h"

namespace tomel {
namespace {

// Rows count from the top of the dialogue. Rows 0 to 2 are the keyword slots and serve as indexes
// into slots, so the two buttons must come after them.
constexpr int START_ROW = 3, CANCEL_ROW = 4, DIALOGUE_ROWS = 5;
constexpr int LABEL_COLUMN = 20;
constexpr int SLOT_TEXT_WIDTH = 30;

bool Carries(const unsigned char* record, unsigned char keyword) {
  for (int i = 0; i < KEYWORD_COUNT; ++i)
    if (record[i] == keyword) return true;
  return false;
}

std::string RowLabel(int row) {
  if (row == START_ROW) return "検索開始"_sj;
  if (row == CANCEL_ROW) return "中　止　"_sj;
  return std::to_string(row + 1) + ":";
}

const std::string& RowHelp(int row) {
  if (row == START_ROW) return "検索を開始します."_sj;
  if (row == CANCEL_ROW) return "検索を中止します."_sj;
  return "キーワードを選択して下さい.リターンキーを押すと選択画面が表示されます."_sj;
}

}  // namespace

int ForEachKeywordMatch(const DataPaths& paths, const unsigned char* keywords, int keyword_count,
                        int32_t record_count, const std::function<bool(int32_t)>& on_match) {
  return ForEachKeywordMatch(paths, keywords, keyword_count, 0, record_count, on_match);
}

int ForEachKeywordMatch(const DataPaths& paths, const unsigned char* keywords, int keyword_count,
                        int32_t first_record, int32_t record_count,
                        const std::function<bool(int32_t)>& on_match) {
  // Bytes missing from a cut record read as NO_KEYWORD, which is never among the wanted numbers,
  // so they cannot make a match.
  RecordBlocks blocks(KEYWORD_COUNT, NO_KEYWORD);
  if (!blocks.Open(paths.record_files[FILE_KEYWORDS], first_record)) return -1;
  // The different numbers to look for, NO_KEYWORD left out; a record holds
  // six at most.
  unsigned char wanted[KEYWORD_COUNT];
  int n = 0;
  for (int i = 0; i < keyword_count; ++i) {
    const unsigned char k = keywords[i];
    // Duplicates are looked for in the first n entries alone, as the rest of wanted is not yet
    // set. Keywords 5, 5, 9 give wanted 5, 9 and n = 2.
    if (k == NO_KEYWORD || std::memchr(wanted, k, static_cast<std::size_t>(n)) != nullptr) continue;
    if (n == KEYWORD_COUNT) return 0;  // a seventh number: no record holds them all
    wanted[n++] = k;
  }
  // With nothing to look for, the call reports no match rather than every record.
  if (n == 0) return 0;

  for (;;) {
    const int32_t records = blocks.Next(record_count);
    if (records < 0) return -1;
    if (records == 0) return 0;
    const unsigned char* bytes = blocks.Data();
    const std::size_t count = static_cast<std::size_t>(records);
    // Up to three numbers at a time in the block; the rest record by record.
    const int first_numbers = n < 3 ? n : 3;
    // FindKeywordRecord takes three numbers at most: with five wanted it finds records holding the
    // first three, and Carries checks the other two. Going on from r + 1 keeps the order ascending
    // and hands out no record twice.
    for (std::size_t r = FindKeywordRecord(bytes, 0, count, wanted, first_numbers); r < count;
         r = FindKeywordRecord(bytes, r + 1, count, wanted, first_numbers)) {
      bool all = true;
      for (int i = first_numbers; i < n && all; ++i)
        all = Carries(bytes + r * KEYWORD_COUNT, wanted[i]);
      // r counts within the block: r = 10 in a block that begins at record 43690 is record 43700.
      // A stop asked for by on_match returns 0, just as a finished scan does.
      if (all && !on_match(blocks.FirstRecord() + static_cast<int32_t>(r))) return 0;
    }
  }
}

int ScanKeywords(RunState& state, const unsigned char* keywords, int keyword_count) {
  HitList& hits = state.hits;
  hits.count = 0;
  int result = ForEachKeywordMatch(state.paths, keywords, keyword_count, state.record_count,
                                   [&](int32_t record) { return AddHit(hits, record); });
  // An overflowing list also comes back as 0, with hits.count left at HITS_TOO_MANY for ShowHits.
  // After a failed open or read, matches already stored are dropped by resetting the count.
  if (result != 0) {
    hits.count = 0;
    ShowError(state.console, ERR_FILE_OPEN);
    return -3;
  }
  return 0;
}

int ChooseSearchKeywords(RunState& state, unsigned char* slots, int column, int row) {
  Console& console = state.console;
  console.PutText(1, MESSAGE_ROW, RowHelp(0));
  for (int i = 0; i < SEARCH_KEYWORD_SLOTS; ++i) slots[i] = NO_KEYWORD;
  int current = 0;
  int key = 0;
  for (;;) {
    // Remembers the highlighted row, because current may move before that row is painted back in
    // the normal colour.
    const int drawn = current;
    console.PutColorText(LABEL_COLUMN, row + drawn, COLOR_SELECTED, RowLabel(drawn));
    console.SetTextColor(COLOR_NORMAL);
    console.BlankCells(1, MESSAGE_ROW, 75);
    console.PutText(1, MESSAGE_ROW, RowHelp(current));
    key = console.WaitKey();
    // This test must precede the slot code: rows 3 and 4 have no entry in slots.
    if (key == KEY_CR && current >= START_ROW) break;
    if (key == KEY_CR) {
      unsigned char& slot = slots[current];
      // ESC in the picker clears key, so the cursor stays on this slot and the dialogue goes on.
      // Otherwise the cursor moves down one row, from the third slot to the start button.
      if (PickKeyword(state, slot) == KEY_ESC) key = 0;
      console.BlankCells(column, row + current, SLOT_TEXT_WIDTH);
      console.PutText(column, row + current, state.keywords.Text(slot));
    }
    if (key == KEY_CR || key == KEY_DOWN) current = current == DIALOGUE_ROWS - 1 ? 0 : current + 1;
    if (key == KEY_UP) current = current == 0 ? DIALOGUE_ROWS - 1 : current - 1;
    console.PutText(LABEL_COLUMN, row + drawn, RowLabel(drawn));
    if (key == KEY_ESC) break;
  }
  if (key == KEY_ESC || current == CANCEL_ROW) return -2;
  int chosen = 0;
  // Counts filled slots, not different keywords: 5, 5 and an empty slot give 2, and the scan drops
  // the duplicate.
  for (int i = 0; i < SEARCH_KEYWORD_SLOTS; ++i) chosen += slots[i] != NO_KEYWORD;
  return chosen == 0 ? -2 : chosen;
}

void SearchByKeyword(RunState& state) {
  Console& console = state.console;
  unsigned char slots[SEARCH_KEYWORD_SLOTS];
  for (;;) {
    for (unsigned char& slot : slots) slot = NO_KEYWORD;
    if (DrawSearchScreen(state, SEARCH_KEYWORD) != 0) return;
    console.PutText(12, 9, "キーを入力して下さい.(３個まで,ESC:中止)"_sj);
    for (int i = 0; i < DIALOGUE_ROWS; ++i) console.PutText(LABEL_COLUMN, 10 + i, RowLabel(i));
    if (ChooseSearchKeywords(state, slots, 23, 10) == -2) return;
    ShowSearching(console);
    unsigned char chosen[SEARCH_KEYWORD_SLOTS];
    int n = 0;
    std::string label;
    // Packs the filled slots to the front of chosen: slots 7, empty, 9 give 7, 9 and n = 2.
    for (unsigned char slot : slots) {
      if (slot == NO_KEYWORD) continue;
      if (n > 0) label += " and ";
      label += state.keywords.Text(slot);
      chosen[n++] = slot;
    }
    // The error has been shown by now, so the dialogue simply starts again with empty slots.
    if (ScanKeywords(state, chosen, n) != 0) continue;
    ShowHits(state, SEARCH_KEYWORD, label);
  }
}

}  // namespace tomel
