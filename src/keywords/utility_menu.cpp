#include "keywords/utility_menu.h"

#include "console/codec.h"
#include "console/menu_selector.h"
#include "keywords/keyword_editor.h"
#include "keywords/option_screens.h"
#include "shell/main_menu.h"

namespace tomel {

const UtilityMenuItem* UtilityMenuItems() {
  // Labels and descriptions filled up to their widths with full-width
  // blanks, and one ordinary blank for an odd byte.
  static const UtilityMenuItem items[UTILITY_MENU_ITEMS] = {
      {" キーワード編集　 "_sj, "キーワードの編集を行います　　　　　　　"_sj, KeywordEditor},
      {" 登録日書込設定　 "_sj, "備考に登録日を付けるかどうか設定します　"_sj, DateOptionDialog},
      {" 検索大小文字区別 "_sj, "検索時に大小文字を区別するか設定します　"_sj, CaseOptionDialog},
      {" 検索全角半角区別 "_sj, "検索時に全角と半角を区別するか設定します"_sj, WidthOptionDialog},
      {" 終  了　　　　　 "_sj, "メインメニューに戻ります　　　　　　　　"_sj, nullptr},
  };
  return items;
}

void UtilityMenu(RunState& state) {
  const UtilityMenuItem* items = UtilityMenuItems();
  const MenuLayout menu = LayoutOfItems(items, UTILITY_MENU_ITEMS, 29, 8);
  for (;;) {
    ShowScreenFrame(state.console);
    state.console.PutText(28, 6, "ユーティリティメニュー"_sj);
    int index = SelectMenuItem(state.console, menu);
    if (items[index].open == nullptr) return;
    items[index].open(state);
  }
}

}  // namespace tomel
