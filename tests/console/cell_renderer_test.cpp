#include "console/cell_renderer.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <string>

#include "console/char_width.h"
#include "console/codec.h"
#include "console/screen.h"
#include "support/scripted_backend.h"

namespace tomel {
namespace {

// Widths come from the C library, as in the program, which runs with a
// UTF-8 character type.
class CellRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_locale_ = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  }
  void TearDown() override { std::setlocale(LC_CTYPE, old_locale_.c_str()); }

  // The glyphs of columns [from, to] of a row, covered columns left out.
  std::u32string Glyphs(int row, int from, int to) {
    RenderedRow cells = RenderRow(console, row);
    std::u32string out;
    for (int c = from; c <= to; ++c) {
      if (!cells[c - 1].covered) out += cells[c - 1].glyph;
    }
    return out;
  }

  std::string old_locale_;
  testing::ScriptedBackend keys;
  Console console{keys};
};

TEST_F(CellRendererTest, RuleReadsAsOneContinuousLineOfSeventyEightColumns) {
  std::string rule;
  for (int i = 0; i < 39; ++i) rule += CodeText(LINE_HORIZONTAL);
  console.PutText(1, 1, rule);
  EXPECT_EQ(Glyphs(1, 1, 80), std::u32string(78, U'─') + U"  ");
  for (const RenderedCell& cell : RenderRow(console, 1)) EXPECT_FALSE(cell.wide || cell.covered);
}

TEST_F(CellRendererTest, FramePiecesLineUp) {
  console.DrawFrame(4, 5, 66, 16);
  EXPECT_EQ(Glyphs(5, 4, 67), U"┌" + std::u32string(61, U'─') + U"┐ ");
  EXPECT_EQ(Glyphs(10, 4, 67), U"│ " + std::u32string(60, U' ') + U"│ ");
  EXPECT_EQ(Glyphs(16, 4, 67), U"└" + std::u32string(61, U'─') + U"┘ ");
  // The codes between the six follow the box-drawing order.
  char32_t left, right;
  ASSERT_TRUE(LineDrawingGlyphs(0x86A3, left, right));
  EXPECT_EQ(left, U'━');
  EXPECT_EQ(right, U'━');
  ASSERT_TRUE(LineDrawingGlyphs(0x86B1, left, right));
  EXPECT_EQ(left, U'┏');
  EXPECT_EQ(right, U'━');
  EXPECT_FALSE(LineDrawingGlyphs(0x86BB, left, right));
  EXPECT_FALSE(LineDrawingGlyphs(0x86A1, left, right));
}

TEST_F(CellRendererTest, EveryCharacterKeepsItsColumns) {
  // Wide characters span their two cells; narrow and ambiguous ones (the
  // arrows, the circled digits) are padded with a blank; half-width
  // katakana take one cell.
  console.PutText(1, 2, "↑↓:ページ移動 ①ｱｲ書"_sj);
  RenderedRow cells = RenderRow(console, 2);
  EXPECT_EQ(Glyphs(2, 1, 22), U"↑ ↓ :ページ移動 ① ｱｲ書");
  EXPECT_FALSE(cells[0].wide);
  EXPECT_EQ(cells[1].glyph, U' ');
  EXPECT_TRUE(cells[5].wide);  // ペ
  EXPECT_TRUE(cells[6].covered);
  EXPECT_EQ(cells[16].glyph, U'①');
  EXPECT_EQ(cells[17].glyph, U' ');
  EXPECT_EQ(cells[18].glyph, U'ｱ');
  EXPECT_EQ(cells[19].glyph, U'ｲ');
  EXPECT_TRUE(cells[20].wide);
  EXPECT_TRUE(cells[21].covered);
}

TEST_F(CellRendererTest, OnATerminalThatDrawsAmbiguousCharactersWideEachStillTakesTwoColumns) {
  struct Wide {
    Wide() { SetAmbiguousWide(true); }
    ~Wide() { SetAmbiguousWide(false); }
  };
  std::string rule;
  for (int i = 0; i < 39; ++i) rule += CodeText(LINE_HORIZONTAL);
  console.PutText(1, 1, rule);
  console.PutText(1, 2, "↑α:ペ①ｱ§"_sj);
  {
    Wide wide;
    EXPECT_EQ(Glyphs(1, 1, 80), std::u32string(39, U'─') + U"  ");
    RenderedRow rule_cells = RenderRow(console, 1);
    for (int i = 0; i < 78; i += 2)
      EXPECT_TRUE(rule_cells[i].wide && rule_cells[i + 1].covered) << i;
    EXPECT_EQ(Glyphs(2, 1, 12), U"↑α:ペ①ｱ§");
    RenderedRow cells = RenderRow(console, 2);
    for (int i : {0, 2, 5, 7, 10}) EXPECT_TRUE(cells[i].wide && cells[i + 1].covered) << i;
    EXPECT_FALSE(cells[4].wide || cells[9].wide);  // ':' and ｱ
    // What the curses layer measures with.
    EXPECT_EQ(::wcwidth(L'─'), 2);
    EXPECT_EQ(::wcwidth(L'α'), 2);
    EXPECT_EQ(::wcwidth(L'a'), 1);
    EXPECT_EQ(::wcwidth(L'ｱ'), 1);
    EXPECT_EQ(::wcwidth(L'書'), 2);
  }
  // Narrow again: the glyph and a blank.
  EXPECT_EQ(::wcwidth(L'α'), 1);
  EXPECT_EQ(Glyphs(2, 1, 4), U"↑ α ");
}

TEST_F(CellRendererTest, ControlsAndBytesThatFormNoCharacterArePlaceholders) {
  // ESC, BEL, DEL, 0x80, 0xA0, 0xFD..0xFF, a lead byte without a trail byte,
  // an unassigned code, and a lead byte in the last column.
  console.PutText(1, 3, "\x1b[2J\x07\x7f\x80\xa0\xfd\xfe\xff\x81 \x85\x40Z");
  console.PutText(80, 3, "\x88");
  EXPECT_EQ(Glyphs(3, 1, 16), U"?[2J???????? ??Z");
  EXPECT_EQ(Glyphs(3, 80, 80), U"?");

  // Whatever the bytes, nothing but printable characters reaches the
  // terminal.
  for (int start = 0; start < 256; start += 80) {
    std::string bytes;
    for (int b = start; b < start + 80; ++b) bytes += static_cast<char>(b % 256 == 0 ? 1 : b % 256);
    console.PutText(1, 4, bytes);
    for (const RenderedCell& cell : RenderRow(console, 4)) {
      EXPECT_TRUE(cell.glyph >= 0x20 && !(cell.glyph >= 0x7F && cell.glyph < 0xA0)) << static_cast<uint32_t>(cell.glyph);
    }
  }
}

TEST_F(CellRendererTest, BytesPairUpAsTheRowReadsFromColumnOne) {
  // A lead byte takes the byte after it, even one that looks like ASCII.
  console.PutText(1, 5, "\x81" "AB");
  EXPECT_EQ(Glyphs(5, 1, 3), U"、B");
  console.PutText(1, 6, "X\x81\x81\x81" "A");
  EXPECT_EQ(Glyphs(6, 1, 5), U"X＝、");
}

TEST_F(CellRendererTest, CellsKeepTheirColours) {
  console.PutColorText(1, 7, COLOR_SELECTED, "検"_sj);
  console.PutColorText(3, 7, COLOR_ERROR, "↑"_sj);
  RenderedRow cells = RenderRow(console, 7);
  EXPECT_EQ(cells[0].color, COLOR_SELECTED);
  EXPECT_EQ(cells[1].color, COLOR_SELECTED);
  EXPECT_EQ(cells[2].color, COLOR_ERROR);
  EXPECT_EQ(cells[3].color, COLOR_ERROR);
  EXPECT_EQ(cells[4].color, COLOR_NORMAL);
}

}  // namespace
}  // namespace tomel
