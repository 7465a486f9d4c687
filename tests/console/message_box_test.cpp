/*
 * Checks the messages on MESSAGE_ROW and the yes/no question: what they draw, in which colours,
 * how many keys they take and what they leave behind. The calls block on keys, so the script is
 * queued first, and checks inside it see the message while it waits. Many scripts carry a spare
 * key at the end, which must still be there for the next read. Text goes to the screen as
 * Shift-JIS, two columns for a kana or kanji, and is compared as UTF-8.
 */
#include "console/message_box.h"

#include <gtest/gtest.h>

#include <string>

#include "console/codec.h"
#include "support/screen_text.h"
#include "support/scripted_backend.h"

namespace tomel {
namespace {

using testing::ColorAt;
using testing::ScriptedBackend;
using testing::SpanText;
using testing::TrimmedRow;

const char* const kPrompt = "何かキーを押して下さい";

class MessageBoxTest : public ::testing::Test {
 protected:
  ScriptedBackend keys;
  Console console{keys};
};

TEST_F(MessageBoxTest, ShowErrorWritesTheMessageWaitsForOneKeyAndClearsTheRow) {
  console.PutText(1, MESSAGE_ROW, "a description that stands on the row before");
  // Marks the last two columns: the message row is blanked through column 78 and these have to
  // survive, both during the message and after it.
  console.PutText(79, MESSAGE_ROW, "XY");
  console.HideCursor();
  const std::string message = "データが入力されていません。登録を中止します";  // 44 bytes
  keys.Then([&](const Console& c) {
        // The columns add up from the byte counts: the message takes 1 to 44, its full stop 45 and
        // 46, and the prompt of 11 characters 47 to 68. Blanks up to 78 replace the old text, and
        // the error colour ends with the full stop.
        EXPECT_EQ(SpanText(c, 1, MESSAGE_ROW, 44), message);
        EXPECT_EQ(SpanText(c, 45, MESSAGE_ROW, 2), "。");
        EXPECT_EQ(SpanText(c, 47, MESSAGE_ROW, 22), kPrompt);
        EXPECT_EQ(SpanText(c, 69, MESSAGE_ROW, 12), std::string(10, ' ') + "XY");
        for (int col = 1; col <= 46; ++col) EXPECT_EQ(ColorAt(c, col, MESSAGE_ROW), COLOR_ERROR);
        for (int col = 47; col <= 68; ++col) EXPECT_EQ(ColorAt(c, col, MESSAGE_ROW), COLOR_NORMAL);
      })
      .Keys("ab");
  ShowError(console, ERR_NOTHING_ENTERED);
  EXPECT_EQ(keys.KeysLeft(), 1u);  // the second key is still there for the caller
  EXPECT_EQ(console.WaitKey(), 'b');
  EXPECT_EQ(SpanText(console, 1, MESSAGE_ROW, 80), std::string(78, ' ') + "XY");
  for (int col = 1; col <= 78; ++col) EXPECT_EQ(ColorAt(console, col, MESSAGE_ROW), COLOR_NORMAL);
  EXPECT_EQ(console.TextColor(), COLOR_NORMAL);
  EXPECT_FALSE(console.CursorVisible());
}

TEST_F(MessageBoxTest, EveryMessageReadsExactly) {
  // The order is that of the ErrorCode values, since the index is cast to the code.
  const char* const messages[10] = {
      "キーワード定義ファイルのエラーです",
      "ファイルオープンエラー",
      "データは登録されていません",
      "メモリエラーです",
      "ＩＳＢＮ番号が間違っています",
      "出版年が古すぎます",
      "データが入力されていません。登録を中止します",
      "該当するデータがありません",
      "該当するデータが多すぎます",
      "すでに廃棄登録されています",
  };
  for (int code = 0; code < 10; ++code) {
    SCOPED_TRACE(code);
    EXPECT_EQ(SjisToUtf8(ErrorMessage(static_cast<ErrorCode>(code))), messages[code]);
    keys.Then([&, code](const Console& c) {
          EXPECT_EQ(TrimmedRow(c, MESSAGE_ROW), std::string(messages[code]) + "。" + kPrompt);
          // The last column in the error colour: the message's bytes plus two for the full stop.
          // メモリエラーです has 16 bytes, which gives 18, and the prompt starts in column 19.
          int red = static_cast<int>(Utf8ToSjis(messages[code]).size()) + 2;
          EXPECT_EQ(ColorAt(c, red, MESSAGE_ROW), COLOR_ERROR);
          EXPECT_EQ(ColorAt(c, red + 1, MESSAGE_ROW), COLOR_NORMAL);
        })
        .Key(KEY_CR);
    ShowError(console, static_cast<ErrorCode>(code));
    EXPECT_EQ(TrimmedRow(console, MESSAGE_ROW), "");
  }
  EXPECT_EQ(keys.KeysLeft(), 0u);
}

TEST_F(MessageBoxTest, ADoubleByteCharacterIsOneKey) {
  // "ペ" is 0x83 'y', "ハ" 0x83 'n': their second bytes are no answer and no
  // key of their own.
  keys.Type("ペ").Keys("N");
  EXPECT_EQ(AskYesNo(console), 0);
  keys.Type("ハ").Keys("Y");
  EXPECT_EQ(AskYesNo(console), 1);

  keys.Type("ペ").Keys("n");
  ShowError(console, ERR_NOT_FOUND);
  // The one key left is the "n". Had ShowError taken just the first byte of ペ, its 'y' would be
  // waiting too and would answer the question below with 1.
  EXPECT_EQ(keys.KeysLeft(), 1u);
  EXPECT_EQ(AskYesNo(console), 0);
  EXPECT_EQ(TrimmedRow(console, MESSAGE_ROW), "");
  EXPECT_EQ(keys.KeysLeft(), 0u);
}

TEST_F(MessageBoxTest, AskYesNoWaitsForYOrN) {
  const std::string others =
      std::string{KEY_CR, KEY_ESC, KEY_TAB, KEY_UP, ' '} + "1aXzeo" + Utf8ToSjis("日");
  struct Case {
    std::string keys;
    int answer;
  } cases[] = {
      {"Y", 1}, {"y", 1}, {"N", 0}, {"n", 0}, {others + "Y", 1}, {others + "n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    // The extra N shows that reading stops at the answer. It is taken out again below, so that it
    // cannot answer the next case.
    keys.Keys(c.keys).Keys("N");
    EXPECT_EQ(AskYesNo(console), c.answer);
    EXPECT_EQ(keys.KeysLeft(), 1u);  // the answer ends the wait
    EXPECT_EQ(console.WaitKey(), 'N');
  }
  EXPECT_EQ(TrimmedRow(console, MESSAGE_ROW), "");  // nothing echoed
  EXPECT_EQ(TrimmedRow(console, 1), "");
  EXPECT_EQ(console.TextColor(), COLOR_NORMAL);
}

TEST_F(MessageBoxTest, DoneMessageBlanksItsRowAndTakesADoubleByteKeyWhole) {
  console.PutText(1, MESSAGE_ROW, std::string(80, 'x'));
  const std::string done = "破棄登録終了しました.何かキーを押して下さい."_sj;
  keys.Then([&](const Console& c) {
        // The text has 44 bytes, so 79 - 44 = 35 blanks follow it and the x in column 80 stays.
        // This row is blanked one column further than an error's.
        EXPECT_EQ(SpanText(c, 1, MESSAGE_ROW, 80),
                  "破棄登録終了しました.何かキーを押して下さい." + std::string(79 - done.size(), ' ') + "x");
      })
      .Keys("ア"_sj + "z");
  ShowDoneMessage(console, done);
  // ア is two bytes, and taking one of them as the key would leave the other to be read here in
  // place of the z.
  EXPECT_EQ(console.WaitKey(), 'z');  // no second byte of the key left behind
}

}  // namespace
}  // namespace tomel
