// The search menu and the input screen its six dialogues share.
#pragma once

#include <array>

#include "shell/run_state.h"

namespace tomel {

// What a dialogue searches for; selects the titles of its screens.
enum SearchKind {
  SEARCH_TITLE = 0,
  SEARCH_AUTHOR = 1,
  SEARCH_KEYWORD = 2,
  SEARCH_NOTE = 3,
  SEARCH_NUMBER = 4,
  SEARCH_LISTING = 5,
};
inline constexpr int SEARCH_KINDS = 6;

// A screen title: 14 bytes used of its field, and where the input screen
// shows it.
struct SearchTitle {
  char text[20];
  int column;
  int row;
};
const std::array<SearchTitle, SEARCH_KINDS>& SearchTitles();

// The common head and the kind's title, then "登録数 %ld" on the message
// row. 0 when there are books to search; -3 after ERR_NO_RECORDS when
// there are none.
int DrawSearchScreen(RunState& state, int kind);

// "検索中" at (12, 14), put on the terminal before a scan begins.
void ShowSearching(Console& console);

// Main menu item 1: runs until its last item is chosen.
void SearchMenu(RunState& state);

}  // namespace tomel
