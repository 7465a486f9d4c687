/*
 * Puts the search dialogues behind one menu: a fixed table pairs each label with the function that
 * opens its dialogue, and the shared menu loop runs over that table. The text dialogues call back
 * into this code on each round, first to redraw the frame, title and record count, then to show a
 * notice before the scan. Both tables are built on first use and kept until the program ends.
 */
#include "search/search_menu.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "console/codec.h"
#include "console/message_box.h"
#include "console/sjis.h"
#include "search/keyword_search.h"
#include "search/result_pages.h"
#include "search/text_search.h"
#include "shell/menu_loop.h"

namespace tomel {
namespace {

constexpr int SEARCH_MENU_ITEMS = 7;

struct SearchMenuItem {
  const std::string& label;
  const std::string& description;
  void (*open)(RunState&);  // nullptr: leave the menu
};

const SearchMenuItem* SearchMenuItems() {
  static const SearchMenuItem items[SEARCH_MENU_ITEMS] = {
      {" 書　名　　 "_sj, "書名から検索します　　　     "_sj, SearchByTitle},
      {" 著　者　　 "_sj, "著者から検索します           "_sj, SearchByAuthor},
      {" キーワード "_sj, "キーワードから検索します     "_sj, SearchByKeyword},
      {" 備　考　　 "_sj, "備考から検索します           "_sj, SearchByNote},
      {" 登録番号   "_sj, "指定した登録番号を検索します "_sj, LookUpNumber},
      {" 一覧表示   "_sj, "一覧表示します　　　　　　　 "_sj, ListFromNumber},
      {" 終  了　   "_sj, "メインメニューに戻ります     "_sj, nullptr},
  };
  return items;
}

SearchTitle MakeTitle(const std::string& text) {
  SearchTitle title{};
  // The field starts zeroed and at most 19 of its 20 bytes are copied, so a NUL always follows the
  // text.
  std::memcpy(title.text, text.data(), std::min(text.size(), sizeof title.text - 1));
  title.column = 32;
  title.row = 6;
  return title;
}

}  // namespace

const std::array<SearchTitle, SEARCH_KINDS>& SearchTitles() {
  // Listed in SearchKind order, because the kind is the index: SEARCH_NOTE (3) picks the fourth
  // title.
  static const std::array<SearchTitle, SEARCH_KINDS> titles = {
      MakeTitle("書名検索      "_sj),       MakeTitle("著者検索      "_sj),
      MakeTitle("キーワード検索"_sj),     MakeTitle("備考検索　　　"_sj),
      MakeTitle("登録番号検索  "_sj),     MakeTitle("リスト表示　  "_sj),
  };
  return titles;
}

int DrawSearchScreen(RunState& state, int kind) {
  Console& console = state.console;
  // kind must lie between 0 and SEARCH_KINDS - 1, as it indexes the array directly.
  const SearchTitle& title = SearchTitles()[static_cast<std::size_t>(kind)];
  ShowScreenFrame(console);
  console.PutColorText(title.column, title.row, COLOR_TITLE, BoundedText(title.text));
  console.SetTextColor(COLOR_NORMAL);
  char count[32];
  std::snprintf(count, sizeof count, " %ld", static_cast<long>(state.record_count));
  console.MoveCursor(1, MESSAGE_ROW);
  console.PutText(1, MESSAGE_ROW, "登録数"_sj + count);
  // The count is drawn before this test, so a count of 0 is written before the error;
  // RunTextDialogue ends on the non-zero result without prompting.
  if (state.record_count > 0) return 0;
  ShowError(console, ERR_NO_RECORDS);
  return -3;
}

void ShowSearching(Console& console) {
  console.PutText(12, 14, "検索中"_sj);
  console.Refresh();
}

void SearchMenu(RunState& state) {
  RunMenuLoop(state, SearchMenuItems(), SEARCH_MENU_ITEMS, "検索メニュー"_sj, 32, 33, 8);
}

}  // namespace tomel
