/*
 * Puts messages on the message row through Console and reads the key that answers them. Each wait
 * goes through WaitKeyPress, so the callers see one key per character.
 */
#include "console/message_box.h"

#include <array>

#include "console/codec.h"
#include "console/sjis.h"

namespace tomel {

int WaitKeyPress(Console& console) {
  int key = console.WaitKey();
  // The range test precedes the cast, which would cut a value outside a byte to its low eight bits
  // and might make a lead byte of it.
  if (key >= 0 && key <= 0xFF && IsLeadByte(static_cast<unsigned char>(key))) console.PollKey();
  return key;
}

const std::string& ErrorMessage(ErrorCode code) {
  // The order is that of ErrorCode, whose value is the index: ERR_ISBN, 4, takes the fifth text.
  static const std::array<const std::string*, 12> messages = {
      &"キーワード定義ファイルのエラーです"_sj,
      &"ファイルオープンエラー"_sj,
      &"データは登録されていません"_sj,
      &"メモリエラーです"_sj,
      &"ＩＳＢＮ番号が間違っています"_sj,
      &"出版年が古すぎます"_sj,
      &"データが入力されていません。登録を中止します"_sj,
      &"該当するデータがありません"_sj,
      &"該当するデータが多すぎます"_sj,
      &"すでに廃棄登録されています"_sj,
      &"これ以上登録できません"_sj,
      &"979で始まるＩＳＢＮは登録できません"_sj,
  };
  int index = static_cast<int>(code);
  if (index < 0 || index >= static_cast<int>(messages.size())) index = ERR_MEMORY;
  return *messages[index];
}

void ShowError(Console& console, ErrorCode code) {
  console.BlankCells(1, MESSAGE_ROW, 78);
  console.SetTextColor(COLOR_ERROR);
  console.PutText(1, MESSAGE_ROW, ErrorMessage(code));
  // PutText leaves the cursor just behind the text, so each piece follows the last whatever the
  // message's length.
  console.PutText(console.CursorColumn(), MESSAGE_ROW, "。"_sj);
  console.SetTextColor(COLOR_NORMAL);
  console.PutText(console.CursorColumn(), MESSAGE_ROW, "何かキーを押して下さい"_sj);
  WaitKeyPress(console);
  console.BlankCells(1, MESSAGE_ROW, 78);
}

void ShowShutdownError(Console& console, ErrorCode code) {
  try {
    ShowError(console, code);
  } catch (const TerminationRequested&) {
  }
}

int AskYesNo(Console& console) {
  for (;;) {
    int key = WaitKeyPress(console);
    if (key == 'Y' || key == 'y') return 1;
    if (key == 'N' || key == 'n') return 0;
  }
}

void ShowDoneMessage(Console& console, const std::string& text) {
  console.BlankCells(1, MESSAGE_ROW, 79);
  console.PutText(1, MESSAGE_ROW, text);
  WaitKeyPress(console);
}

}  // namespace tomel
