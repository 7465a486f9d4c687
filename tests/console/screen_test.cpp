#include <gtest/gtest.h>

#include "console/codec.h"
#include "console/screen.h"
#include "support/scripted_backend.h"
#include "support/screen_text.h"

namespace tomel {
namespace {

using testing::ColorAt;
using testing::ScriptedBackend;
using testing::SpanBytes;
using testing::SpanText;
using testing::TrimmedRow;

class ScreenTest : public ::testing::Test {
 protected:
  ScriptedBackend keys;
  Console console{keys};
};

TEST_F(ScreenTest, BlankCellsWithNoCountOnlyMovesTheCursor) {
  console.PutText(1, 1, "abc");
  for (int n : {0, -3}) {
    console.BlankCells(2, 1, n);
    EXPECT_EQ(TrimmedRow(console, 1), "abc");
    EXPECT_EQ(console.CursorColumn(), 2);
  }
  console.BlankCells(2, 1, 1);
  EXPECT_EQ(TrimmedRow(console, 1), "a c");
  EXPECT_EQ(console.CursorColumn(), 3);
}

TEST_F(ScreenTest, PutColorTextAlwaysReturnsToNormal) {
  console.SetTextColor(COLOR_TITLE);
  console.PutColorText(5, 2, COLOR_ERROR, "x");
  EXPECT_EQ(ColorAt(console, 5, 2), COLOR_ERROR);
  EXPECT_EQ(console.TextColor(), COLOR_NORMAL);
  console.PutText(6, 2, "y");
  EXPECT_EQ(ColorAt(console, 6, 2), COLOR_NORMAL);
}

TEST_F(ScreenTest, TextStopsAtNulAndIsClippedAtTheEdge) {
  console.PutText(78, 25, std::string_view("abcdef", 6));
  EXPECT_EQ(SpanText(console, 78, 25, 3), "abc");
  console.PutText(1, 1, std::string_view("ab\0cd", 5));
  EXPECT_EQ(SpanText(console, 1, 1, 5), "ab   ");
  // Far outside the screen nothing is written and nothing breaks.
  console.PutText(-5, 30, "zzz");
  console.BlankCells(200, 200, 5);
  console.PutText(-1, 1, "xyz");
  EXPECT_EQ(SpanText(console, 1, 1, 2), "zb");
}

TEST_F(ScreenTest, FramePiecesStandWhereTheirColumnsSay) {
  console.DrawFrame(4, 5, 66, 16);
  const std::string h = CodeText(LINE_HORIZONTAL);
  for (int c = 6; c < 66; c += 2) {
    EXPECT_EQ(SpanBytes(console, c, 5, 2), h) << c;
    EXPECT_EQ(SpanBytes(console, c, 16, 2), h) << c;
  }
  for (int r = 6; r <= 15; ++r) {
    EXPECT_EQ(SpanBytes(console, 4, r, 2), CodeText(LINE_VERTICAL));
    EXPECT_EQ(SpanBytes(console, 66, r, 2), CodeText(LINE_VERTICAL));
  }
  EXPECT_EQ(SpanBytes(console, 4, 5, 2), CodeText(LINE_TOP_LEFT));
  EXPECT_EQ(SpanBytes(console, 66, 5, 2), CodeText(LINE_TOP_RIGHT));
  EXPECT_EQ(SpanBytes(console, 4, 16, 2), CodeText(LINE_BOTTOM_LEFT));
  EXPECT_EQ(SpanBytes(console, 66, 16, 2), CodeText(LINE_BOTTOM_RIGHT));
  EXPECT_EQ(console.CellAt(68, 5).ch, ' ');  // the frame reaches column 67
}

TEST_F(ScreenTest, RestoreGivesBackTheRectangleAndBlanksOrphanedHalves) {
  // "漢字" at columns 1-4, "かな" at 10-13: the rectangle 2..10 cuts 漢 and か.
  console.PutText(1, 3, "漢字"_sj);
  console.PutText(10, 3, "かな"_sj);
  console.SaveScreenRect(2, 3, 10, 3);
  console.PutText(1, 3, "AAAAAAAAAAAA");
  console.RestoreScreenRect(2, 3, 10, 3);
  // Column 2 held the second half of 漢, column 10 the first half of か;
  // their partners outside are now 'A', so the halves show as blanks.
  EXPECT_EQ(SpanText(console, 1, 3, 12), "A 字      AA");
}

TEST_F(ScreenTest, RestoreBlanksTheOutsideHalfOfACutCharacter) {
  console.PutText(1, 4, "ABCDEFGH");
  console.SaveScreenRect(3, 4, 6, 4);
  console.PutText(2, 4, "漢"_sj);  // columns 2-3: its second half is inside
  console.PutText(6, 4, "字"_sj);  // columns 6-7: its first half is inside
  console.RestoreScreenRect(3, 4, 6, 4);
  EXPECT_EQ(SpanText(console, 1, 4, 8), "A CDEF H");
}

TEST_F(ScreenTest, WritingOverHalfACharacterBlanksItsOtherHalf) {
  // A title written into a frame's rule at an odd column cuts two pieces.
  console.DrawFrame(4, 5, 66, 16);
  console.PutText(15, 5, "AB");
  EXPECT_EQ(console.CellAt(14, 5).ch, ' ');
  EXPECT_EQ(SpanText(console, 12, 5, 7), "─ AB ─");
  console.PutText(1, 7, "漢字"_sj);
  console.BlankCells(2, 7, 2);  // the second half of 漢, the first of 字
  EXPECT_EQ(SpanBytes(console, 1, 7, 4), "    ");
}

TEST_F(ScreenTest, PollKeyDoesNotWaitAndGivesBothBytesOfACharacter) {
  EXPECT_EQ(console.PollKey(), 0);
  keys.Type("漢");
  EXPECT_EQ(console.PollKey(), 0x8A);
  EXPECT_EQ(console.PollKey(), 0xBF);
  EXPECT_EQ(console.PollKey(), 0);
}

TEST_F(ScreenTest, KeyAssignmentIsInstalledAndPutBack) {
  const KeyAssignment before = console.ActiveKeyAssignment();
  console.InstallKeyAssignment();
  const KeyAssignment& table = console.ActiveKeyAssignment();
  EXPECT_EQ(table[0], ' ');
  EXPECT_EQ(table[5], ' ');
  EXPECT_EQ(table[6], 0);
  EXPECT_EQ(table[320], KEY_ROLLUP);
  EXPECT_EQ(table[320 + 6 * 10], 0x0B);
  EXPECT_EQ(table[321], 0);
  console.RestoreKeyAssignment();
  EXPECT_EQ(console.ActiveKeyAssignment(), before);
}

TEST_F(ScreenTest, TeletypeScrollsAtTheFoot) {
  for (int i = 1; i <= 26; ++i) console.Teletype("line " + std::to_string(i) + "\n");
  EXPECT_EQ(TrimmedRow(console, 1), "line 3");
  EXPECT_EQ(TrimmedRow(console, 24), "line 26");
  EXPECT_EQ(console.CursorRow(), 25);
}

}  // namespace
}  // namespace tomel
