/*
 * Asks for one two-way option on a screen of its own and stores the answer in the Settings. Each
 * of the three dialogues hands its texts and a reference to its option byte to OptionDialog, which
 * draws the screen and leaves the key handling to ChooseYesNo.
 */
#include "keywords/option_screens.h"

#include "console/codec.h"
#include "shell/main_menu.h"

namespace tomel {
namespace {

constexpr int SPACE_BAR = 0x20;

void DrawChoices(Console& console, unsigned char value, std::string_view first,
                 std::string_view second, int column, int row) {
  // The length counts bytes, one per screen cell: the six Shift-JIS bytes of the padded first
  // choice at column 30 put the second at 30 + 6 + 4 = 40.
  const int second_column = column + static_cast<int>(first.size()) + 4;
  console.PutColorText(column, row, value == 0 ? COLOR_SELECTED : COLOR_NORMAL, first);
  console.PutColorText(second_column, row, value == 0 ? COLOR_NORMAL : COLOR_SELECTED, second);
}

}  // namespace

// The keys change only the working copy, so ESC needs no undo.
int ChooseYesNo(Console& console, unsigned char& value, std::string_view first,
                std::string_view second, int column, int row) {
  // A value other than 0 or 1 (from a hand-made file) stays as it is until
  // a key chooses.
  unsigned char working = value;
  DrawChoices(console, working, first, second, column, row);
  for (;;) {
    int key = console.WaitKey();
    if (key == KEY_LEFT || key == KEY_DOWN) {
      working = 0;
    } else if (key == KEY_RIGHT || key == KEY_UP) {
      working = 1;
    } else if (key == SPACE_BAR) {
      // Every value other than 0 swaps to 0, so an odd value such as 7 becomes 0 and then 1.
      working = working == 0 ? 1 : 0;
    }
    DrawChoices(console, working, first, second, column, row);
    if (key == KEY_CR) {
      value = working;
      return key;
    }
    if (key == KEY_ESC) return key;
  }
}

void OptionDialog(RunState& state, std::string_view title, std::string_view question,
                  unsigned char& option) {
  Console& console = state.console;
  ShowScreenFrame(console);
  console.PutColorText(30, 4, COLOR_TITLE, title);
  console.PutText(30, 10, question);
  console.PutText(1, MESSAGE_ROW, "カーソルキー：項目移動　リターン：設定　ＥＳＣ：中止"_sj);
  // "する" is padded to the width of "しない".
  if (ChooseYesNo(console, option, "する　"_sj, "しない"_sj, 30, 12) == KEY_CR) {
    // SaveSettings returns early while unchanged is 1, so without this the choice would not reach
    // the file.
    state.settings.unchanged = 0;
  }
}

void DateOptionDialog(RunState& state) {
  OptionDialog(state, "登録日設定"_sj, "登録日を備考に追加"_sj, state.settings.date_option);
}

void CaseOptionDialog(RunState& state) {
  OptionDialog(state, "検索大小文字区別設定"_sj, "検索時に大小文字を区別"_sj,
               state.settings.case_option);
}

void WidthOptionDialog(RunState& state) {
  OptionDialog(state, "検索全角半角区別設定"_sj,
               "検索時に全角と半角を区別（数字、アルファベット)"_sj, state.settings.width_option);
}

}  // namespace tomel
