// The discard on the virtual screen: the page of the chosen book, the two
// questions, and the mark written back.
#include "entry/discard.h"

#include <gtest/gtest.h>

#include <string>

#include "console/codec.h"
#include "entry/catalogue.h"
#include "support/screen_text.h"

namespace tomel {
namespace {

using testing::ColorAt;
using testing::SpanText;
using testing::TrimmedRow;

using DiscardTest = testing::CatalogueTest;

TEST_F(DiscardTest, DiscardAsksTwiceOnThePageAndMarksTheBook) {
  Write(catalogue);
  keys.Keys("2").Key(KEY_CR).Then([](const Console& s) {
    EXPECT_EQ(SpanText(s, 1, 1, 14), "書籍データ廃棄");
    EXPECT_EQ(ColorAt(s, 1, 1), COLOR_TITLE);
    EXPECT_EQ(ColorAt(s, 13, 1), COLOR_TITLE);
    EXPECT_EQ(SpanText(s, 40, 1, 16), "登録番号       2");
    EXPECT_EQ(TrimmedRow(s, 23), "");  // a page: no buttons
    EXPECT_EQ(TrimmedRow(s, 3), "書　名    吾輩は猫である");
    EXPECT_EQ(TrimmedRow(s, 24), "この本を破棄しますか.(Y/N)");
  });
  // Nothing but Y, y, N and n answers.
  keys.Key(KEY_CR).Key(KEY_ESC).Keys("a").Type("Ｙ").Keys("y");
  keys.Then(
      [](const Console& s) { EXPECT_EQ(TrimmedRow(s, 24), "この本を本当に破棄しますか.(Y/N)"); });
  keys.Key(KEY_CR).Keys("Y");
  keys.Then([](const Console& s) {
    EXPECT_EQ(TrimmedRow(s, 24), "破棄登録終了しました.何かキーを押して下さい.");
    // The page still shows the book as it was before the discard.
    EXPECT_EQ(SpanText(s, 37, 9, 11), "出版年 1905");
    EXPECT_EQ(TrimmedRow(s, 21), "          note eight");
    EXPECT_EQ(SpanText(s, 60, 1, 4), "    ");
  });
  keys.Key(' ');
  DiscardBook(state);
  EXPECT_EQ(keys.KeysLeft(), 0u);
  EXPECT_EQ(state.record_count, 4);
  catalogue.books[1].year = YEAR_DISCARDED;
  testing::PutText(catalogue.books[1].notes[NOTE_LINES - 1], "廃棄処理日 2026年 12月 20日");
  catalogue.Expect(dir);
  // The stamp went over "note eight" and the filler behind it: only its
  // own 27 bytes and its NUL.
  const std::string notes = dir.Read("BK_NOTE.DAT").substr(480 + 7 * 60, 60);
  EXPECT_EQ(notes.substr(27), std::string(1, '\0') + std::string(32, 'N'));
}

TEST_F(DiscardTest, NoToEitherQuestionLeavesTheBook) {
  for (const char* answers : {"n", "N", "yn", "YN"}) {
    SCOPED_TRACE(answers);
    Write(catalogue);
    keys.Keys("1").Key(KEY_CR).Keys(answers);
    DiscardBook(state);
    EXPECT_EQ(keys.KeysLeft(), 0u);
    catalogue.Expect(dir);
  }
}

TEST_F(DiscardTest, DiscardedBookIsNotShownAgain) {
  Write(catalogue);
  keys.Keys("4").Key(KEY_CR).Then([](const Console& s) {
    EXPECT_EQ(TrimmedRow(s, 24), "すでに廃棄登録されています。何かキーを押して下さい");
    EXPECT_EQ(ColorAt(s, 1, 24), COLOR_ERROR);
    EXPECT_EQ(SpanText(s, 32, 6, 6), "廃　棄");
    EXPECT_EQ(SpanText(s, 22, 12, 2), ">4");
  });
  keys.Key(' ');
  DiscardBook(state);
  EXPECT_EQ(keys.KeysLeft(), 0u);
  catalogue.Expect(dir);
}

}  // namespace
}  // namespace tomel
