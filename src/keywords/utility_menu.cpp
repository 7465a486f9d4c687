#include "keywords/utility_menu.h"

#include "console/codec.h"
#include "keywords/keyword_editor.h"
#include "keywords/option_screens.h"
#include "shell/menu_loop.h"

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
  RunMenuLoop(state, UtilityMenuItems(), UTILITY_MENU_ITEMS, "ユーティリティメニュー"_sj, 28, 29, 8);
}

}  // namespace tomel
