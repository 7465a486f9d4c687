// The bytes the screen writer sends, read back by a small terminal of the
// test's own: whatever changes, the terminal ends up showing the console's
// cells in their colours, and a menu move or a typed character costs few
// bytes.
#include "console/screen_writer.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "console/char_width.h"
#include "console/codec.h"
#include "console/screen.h"
#include "support/scripted_backend.h"

namespace tomel {
namespace {

std::vector<std::string> Numbered(const char* before, int first, int last, const char* after) {
  std::vector<std::string> out(static_cast<std::size_t>(first), "");
  for (int n = first; n <= last; ++n) out.push_back(before + std::to_string(n) + after);
  return out;
}

// The control strings of tmux's description (no back-colour erase: a clear
// leaves the terminal's default background), of xterm's (with it), and of a
// vt100 (no colours, no column moves).
TerminalControls TmuxControls() {
  TerminalControls c;
  for (int row = 1; row <= SCREEN_ROWS; ++row) {
    for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
      c.move_to.push_back("\033[" + std::to_string(row) + ";" + std::to_string(column) + "H");
    }
  }
  c.to_column = Numbered("\033[", 1, SCREEN_COLUMNS, "G");
  c.to_column.erase(c.to_column.begin());
  c.right = Numbered("\033[", 1, SCREEN_COLUMNS - 1, "C");
  c.down = Numbered("\033[", 1, SCREEN_ROWS - 1, "B");
  c.to_line_start = "\r";
  c.clear_all = "\033[H\033[J";
  c.clear_to_end = "\033[K";
  c.normal = "\033[m\017";
  c.reverse = "\033[7m";
  c.reverse_off = "\033[27m";
  c.bold = "\033[1m";
  for (int n = 0; n < 8; ++n) {
    // The console's colour numbers are not ANSI's: blue 1 is ANSI 4.
    static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    c.foreground[static_cast<std::size_t>(n)] = "\033[3" + std::to_string(kAnsi[n]) + "m";
    c.background[static_cast<std::size_t>(n)] = "\033[4" + std::to_string(kAnsi[n]) + "m";
  }
  c.cursor_shown = "\033[?25h";
  c.cursor_hidden = "\033[?25l";
  return c;
}

TerminalControls XtermControls() {
  TerminalControls c = TmuxControls();
  c.clears_in_color = true;
  c.normal = "\033(B\033[m";
  return c;
}

// A terminal without a clear: every cell is written.
TerminalControls NoClearControls() {
  TerminalControls c = TmuxControls();
  c.clear_all.clear();
  c.clear_to_end.clear();
  return c;
}

TerminalControls Vt100Controls() {
  TerminalControls c = TmuxControls();
  c.to_column.clear();
  c.foreground = {};
  c.background = {};
  c.reverse_off.clear();
  c.cursor_shown.clear();
  c.cursor_hidden.clear();
  return c;
}

// A terminal that understands what the controls above send, and nothing
// else (anything unknown fails the test).
class TestTerminal {
 public:
  struct Shown {
    char32_t glyph = U' ';
    bool covered = false;
    int foreground = -1, background = -1;  // -1: the terminal's default
    bool reverse = false, bold = false;
  };

  void Feed(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      auto b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1B) {
        i = Escape(bytes, i);
      } else if (b == '\r') {
        column_ = 1;
        ++i;
      } else if (b == 0x0F) {
        ++i;  // shift in: the character set is the usual one already
      } else {
        ASSERT_GE(b, 0x20) << "control " << int(b);
        std::size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t ch = length == 1 ? b : b & (0x3F >> (length - 1));
        for (std::size_t k = 1; k < length; ++k) ch = ch << 6 | (bytes[i + k] & 0x3F);
        Put(ch);
        i += length;
      }
    }
  }

  const Shown& At(int column, int row) const { return cells_[row - 1][column - 1]; }
  int column() const { return column_; }
  int row() const { return row_; }
  bool cursor_visible() const { return cursor_visible_; }

 private:
  std::size_t Escape(const std::string& s, std::size_t i) {
    if (s.compare(i, 3, "\033(B") == 0) return i + 3;
    EXPECT_EQ(s[i + 1], '[') << "escape at " << i;
    std::size_t j = i + 2;
    bool query = j < s.size() && s[j] == '?';
    if (query) ++j;
    std::vector<int> params{0};
    bool any = false;
    for (; j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';'); ++j) {
      if (s[j] == ';') {
        params.push_back(0);
      } else {
        params.back() = params.back() * 10 + (s[j] - '0');
        any = true;
      }
    }
    char final_byte = s[j];
    int n = std::max(params[0], 1);
    if (query) {
      EXPECT_EQ(params[0], 25);
      cursor_visible_ = final_byte == 'h';
    } else if (final_byte == 'H') {
      row_ = any ? params[0] : 1;
      column_ = params.size() > 1 ? params[1] : 1;
    } else if (final_byte == 'G') {
      column_ = n;
    } else if (final_byte == 'C') {
      column_ += n;
    } else if (final_byte == 'B') {
      row_ += n;
    } else if (final_byte == 'J') {
      for (int r = row_; r <= SCREEN_ROWS; ++r) Erase(r, r == row_ ? column_ : 1);
    } else if (final_byte == 'K') {
      Erase(row_, column_);
    } else if (final_byte == 'm') {
      for (int p : params) Rendition(any ? p : 0);
    } else {
      ADD_FAILURE() << "unknown sequence ending in " << final_byte;
    }
    EXPECT_TRUE(row_ >= 1 && row_ <= SCREEN_ROWS && column_ >= 1 && column_ <= SCREEN_COLUMNS + 1);
    return j + 1;
  }

  void Rendition(int p) {
    if (p == 0) {
      attributes_ = Shown{};
    } else if (p == 1) {
      attributes_.bold = true;
    } else if (p == 7) {
      attributes_.reverse = true;
    } else if (p == 27) {
      attributes_.reverse = false;
    } else if (p >= 30 && p <= 37) {
      attributes_.foreground = p - 30;
    } else if (p >= 40 && p <= 47) {
      attributes_.background = p - 40;
    } else {
      ADD_FAILURE() << "rendition " << p;
    }
  }

  // What a clear leaves: blanks in the background set when the terminal
  // clears in colour, else in its default colours.
  void Erase(int row, int from) {
    for (int c = from; c <= SCREEN_COLUMNS; ++c) {
      Shown blank;
      if (clears_in_color) blank.background = attributes_.background;
      cells_[row - 1][c - 1] = blank;
    }
  }

  void Put(char32_t ch) {
    ASSERT_LE(column_, SCREEN_COLUMNS) << "written past the last column";
    int width = TerminalWidth(ch) == 2 ? 2 : 1;
    ASSERT_LE(column_ + width - 1, SCREEN_COLUMNS);
    Shown* row = cells_[row_ - 1];
    // Half of a wide character overwritten: the other half goes blank.
    for (int c = column_; c < column_ + width; ++c) {
      if (row[c - 1].covered) row[c - 2].glyph = U' ';
      if (c < SCREEN_COLUMNS && row[c].covered) row[c] = Shown{};
    }
    Shown cell = attributes_;
    cell.glyph = ch;
    row[column_ - 1] = cell;
    if (width == 2) {
      cell.covered = true;
      row[column_] = cell;
    }
    column_ += width;
  }

 public:
  bool clears_in_color = false;

 private:
  Shown cells_[SCREEN_ROWS][SCREEN_COLUMNS];
  Shown attributes_;
  int row_ = 1, column_ = 1;
  bool cursor_visible_ = true;
};

class ScreenWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_locale_ = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  }
  void TearDown() override { std::setlocale(LC_CTYPE, old_locale_.c_str()); }

  // The bytes that bring the terminal up to the console now.
  std::string Update(ScreenWriter& writer) {
    ScreenRows rows;
    for (int r = 1; r <= SCREEN_ROWS; ++r)
      rows[static_cast<std::size_t>(r - 1)] = RenderRow(console, r);
    std::string out;
    writer.Update(rows, console.CursorColumn(), console.CursorRow(), console.CursorVisible(), out);
    return out;
  }

  // Whether the terminal shows every cell of the console as the renderer
  // draws it, in its colours, with the cursor in its place.
  void ExpectShown(const TestTerminal& terminal, bool colors, const std::string& step,
                   bool hides_cursor = true) {
    for (int r = 1; r <= SCREEN_ROWS; ++r) {
      RenderedRow want = RenderRow(console, r);
      for (int c = 1; c <= SCREEN_COLUMNS; ++c) {
        if (r == SCREEN_ROWS && c == SCREEN_COLUMNS) continue;
        const RenderedCell& w = want[static_cast<std::size_t>(c - 1)];
        const TestTerminal::Shown& s = terminal.At(c, r);
        bool reverse = (w.color >> 8) & 2;
        ASSERT_EQ(s.covered, w.covered) << step << " at " << c << "," << r;
        if (!w.covered) {
          ASSERT_EQ(s.glyph, w.glyph) << step << " at " << c << "," << r;
        }
        ASSERT_EQ(s.reverse, reverse) << step << " at " << c << "," << r;
        if (colors) {
          static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
          // A blank shows no foreground (but reversed, its background).
          if (w.glyph != U' ' || reverse) {
            ASSERT_EQ(s.foreground, kAnsi[w.color & 7]) << step << " at " << c << "," << r;
          }
          ASSERT_EQ(s.background, 0) << step << " at " << c << "," << r;
        } else {
          ASSERT_EQ(s.bold, !reverse && (w.color & 7) != 7) << step << " at " << c << "," << r;
        }
      }
    }
    if (hides_cursor) {
      ASSERT_EQ(terminal.cursor_visible(), console.CursorVisible()) << step;
    }
    if (console.CursorVisible()) {
      ASSERT_EQ(terminal.column(), console.CursorColumn()) << step;
      ASSERT_EQ(terminal.row(), console.CursorRow()) << step;
    }
  }

  // The main menu's items and the description of the one chosen.
  void DrawMenu(int chosen) {
    static const char* const kLabels[] = {" 検　索 ", " 登　録 ", " 修　正 ",
                                          " 廃　棄 ", " 設  定 ", " 終  了 "};
    static const char* const kDescriptions[] = {" 書名、著者名などから検索を行います",
                                                " 本を登録します",
                                                " 入力データを修正します",
                                                " 本の廃棄処理を行います",
                                                " キーワード編集などを行います",
                                                " ＭＳ－ＤＯＳに戻ります"};
    for (int i = 0; i < 6; ++i) {
      console.PutColorText(33, 8 + 2 * i, i == chosen ? COLOR_SELECTED : COLOR_NORMAL,
                           ProgramText(kLabels[i]));
    }
    console.BlankCells(1, MESSAGE_ROW, 79);
    console.PutText(1, MESSAGE_ROW, ProgramText(kDescriptions[chosen]));
  }

  std::string old_locale_;
  testing::ScriptedBackend keys;
  Console console{keys};
};

TEST_F(ScreenWriterTest, WhateverChangesTheTerminalShowsTheConsole) {
  struct Kind {
    const char* name;
    TerminalControls controls;
    bool colors;
  };
  const Kind kinds[] = {{"tmux", TmuxControls(), true},
                        {"xterm", XtermControls(), true},
                        {"vt100", Vt100Controls(), false},
                        {"no clear", NoClearControls(), true}};
  // Texts of every kind of width: ASCII, half-width kana, kanji, the
  // line-drawing codes, ambiguous characters, a lone lead byte.
  const std::vector<std::string> texts = {
      "abc",
      "ｶﾞｷ"_sj,
      "日本語"_sj,
      CodeText(LINE_HORIZONTAL) + CodeText(LINE_VERTICAL),
      "○→α"_sj,
      "\x81",
      "  ",
      "x日y"_sj,
      "データ数 27"_sj,
      "検　索"_sj,
  };
  const uint16_t colors[] = {COLOR_NORMAL, COLOR_TITLE, COLOR_ERROR, COLOR_SELECTED, 1, 2};
  for (bool ambiguous_wide : {false, true}) {
    SetAmbiguousWide(ambiguous_wide);
    for (const Kind& kind : kinds) {
      std::mt19937 random(7);
      auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
      TestTerminal terminal;
      terminal.clears_in_color = kind.controls.clears_in_color;
      ScreenWriter writer(kind.controls, AppendUtf8);
      console.ClearScreen();
      for (int step = 0; step < 300; ++step) {
        int changes = 1 + pick(6);
        for (int k = 0; k < changes; ++k) {
          int row = 1 + pick(SCREEN_ROWS - 1);
          int column = 1 + pick(SCREEN_COLUMNS - 4);
          switch (pick(5)) {
            case 0:
              console.BlankCells(column, row, pick(SCREEN_COLUMNS - column + 2));
              break;
            case 1:
              console.DrawFrame(1 + 2 * pick(5), 1 + pick(5), 61, 10 + pick(12));
              break;
            default: {
              std::string text;
              for (const std::string& t : texts) {
                if (pick(3) == 0) text += t;
              }
              if (text.empty()) text = texts[static_cast<std::size_t>(pick(10))];
              if (static_cast<int>(text.size()) > SCREEN_COLUMNS - column + 1) {
                text.resize(static_cast<std::size_t>(SCREEN_COLUMNS - column + 1));
              }
              console.PutColorText(column, row, colors[pick(6)], text);
            }
          }
        }
        if (pick(4) == 0) console.ShowCursor();
        if (pick(4) == 0) console.HideCursor();
        console.MoveCursor(1 + pick(SCREEN_COLUMNS), 1 + pick(SCREEN_ROWS - 1));
        if (step % 97 == 50) writer.Invalidate();  // a resize, a return from the shell
        terminal.Feed(Update(writer));
        std::string name = std::string(kind.name) + (ambiguous_wide ? " wide" : "") + " step " +
                           std::to_string(step);
        ExpectShown(terminal, kind.colors, name, !kind.controls.cursor_hidden.empty());
        if (HasFatalFailure()) return;
      }
      // Nothing changed: nothing is sent.
      EXPECT_EQ(Update(writer), "") << kind.name;
    }
  }
  SetAmbiguousWide(false);
}

TEST_F(ScreenWriterTest, AMenuMoveAndATypedCharacterCostFewBytes) {
  ScreenWriter writer(TmuxControls(), AppendUtf8);
  TestTerminal terminal;
  console.HideCursor();
  DrawMenu(0);
  terminal.Feed(Update(writer));
  // Every move through the menu, round and back again: the two labels and
  // the description, in at most 100 bytes. The first item's description
  // alone takes 51 (17 double-byte characters): a move onto or off it takes
  // the three cursor moves and one colour change on top, 103 at most.
  int chosen = 0;
  for (int step = 1; step <= 12; ++step) {
    int next = step <= 6 ? step % 6 : (12 - step) % 6;
    DrawMenu(next);
    std::string bytes = Update(writer);
    EXPECT_LE(bytes.size(), chosen == 0 || next == 0 ? 103u : 100u)
        << step << " " << ::testing::PrintToString(bytes);
    chosen = next;
    terminal.Feed(bytes);
    ExpectShown(terminal, true, "move " + std::to_string(step));
  }

  // A form field: the label chosen, the cursor in the field; each typed
  // character costs its own bytes and nothing more.
  console.ClearScreen();
  console.PutColorText(1, 3, COLOR_SELECTED, "書　名"_sj);
  console.PutText(1, MESSAGE_ROW, "書名を入力して下さい."_sj);
  console.MoveCursor(11, 3);
  console.ShowCursor();
  terminal.Feed(Update(writer));
  std::string typed;
  for (const std::string& ch : {std::string("a"), "猫"_sj, std::string("b")}) {
    typed += ch;
    console.PutText(11, 3, typed);
    std::string bytes = Update(writer);
    EXPECT_EQ(bytes, SjisToUtf8(ch));
    terminal.Feed(bytes);
    ExpectShown(terminal, true, "typed " + typed);
  }
  // A character rubbed out: a blank and the cursor back.
  console.BlankCells(14, 3, 1);
  console.MoveCursor(14, 3);
  std::string bytes = Update(writer);
  EXPECT_LE(bytes.size(), 12u) << bytes;
  terminal.Feed(bytes);
  ExpectShown(terminal, true, "rubbed out");
}

// A terminal without a clear, its screen full of junk at the start: every
// cell is written, blanks too.
TEST_F(ScreenWriterTest, ATerminalThatCannotClearGetsEveryCellOverItsJunk) {
  TerminalControls plain = NoClearControls();
  plain.foreground = {};
  plain.background = {};
  struct Kind {
    const char* name;
    TerminalControls controls;
    bool colors;
  };
  const Kind kinds[] = {{"colours", NoClearControls(), true}, {"no colours", plain, false}};
  for (const Kind& kind : kinds) {
    TestTerminal terminal;
    std::string junk;
    for (int r = 1; r <= SCREEN_ROWS; ++r)
      junk += "\033[" + std::to_string(r) + ";1H" + std::string(80, '#');
    terminal.Feed(junk);
    ScreenWriter writer(kind.controls, AppendUtf8);
    console.ClearScreen();
    console.PutText(3, 2, "日本語"_sj);
    console.PutColorText(10, 12, COLOR_SELECTED, " 検　索 "_sj);
    terminal.Feed(Update(writer));
    ExpectShown(terminal, kind.colors, kind.name);
  }
}

// On a terminal whose bottom-right cell scrolls the screen when written
// (am without xenl), that cell is never written, nor a wide character
// ending in it.
TEST_F(ScreenWriterTest, TheLastCellIsNotWrittenWhereItScrolls) {
  TerminalControls controls = TmuxControls();
  controls.last_cell_scrolls = true;
  TestTerminal terminal;
  ScreenWriter writer(controls, AppendUtf8);
  console.HideCursor();
  console.PutText(77, SCREEN_ROWS, "abcd");
  terminal.Feed(Update(writer));
  EXPECT_EQ(terminal.At(79, SCREEN_ROWS).glyph, U'c');
  EXPECT_EQ(terminal.At(80, SCREEN_ROWS).glyph, U' ');
  console.PutText(77, SCREEN_ROWS, "ab猫"_sj);
  terminal.Feed(Update(writer));
  EXPECT_EQ(terminal.At(78, SCREEN_ROWS).glyph, U'b');
  EXPECT_EQ(terminal.At(79, SCREEN_ROWS).glyph, U'c');  // left as it was
  // Without that, the last cell is written like any other.
  TestTerminal other;
  ScreenWriter plain(TmuxControls(), AppendUtf8);
  console.PutText(77, SCREEN_ROWS, "abcd");
  other.Feed(Update(plain));
  EXPECT_EQ(other.At(80, SCREEN_ROWS).glyph, U'd');
}

// The bytes of small changes, exactly: a few unchanged cells between two
// changed ones are written again (cheaper than a move), more are moved
// over; a change in the last column alone is a move and the glyph.
TEST_F(ScreenWriterTest, SmallChangesCostTheirExactBytes) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, char>> changes;  // column of row 5, new character
    std::string bytes;
  };
  const Case cases[] = {
      {"three columns apart", {{3, 'X'}, {6, 'Y'}}, "\033[5;3HXdeY"},
      {"four columns apart", {{3, 'X'}, {7, 'Y'}}, "\033[5;3HXdefY"},
      {"six columns apart", {{3, 'X'}, {9, 'Y'}}, "\033[5;3HX\033[9GY"},
      {"column 80 only", {{80, 'Z'}}, "\033[5;80HZ"},
  };
  for (const Case& c : cases) {
    ScreenWriter writer(TmuxControls(), AppendUtf8);
    console.ClearScreen();
    console.HideCursor();
    console.PutText(1, 5, "abcdefghijklmnopqrstuvwxyz");
    console.PutText(80, 5, "z");
    console.PutText(1, 1, "x");
    console.MoveCursor(1, 1);
    Update(writer);
    for (const auto& [column, ch] : c.changes) console.PutText(column, 5, std::string(1, ch));
    EXPECT_EQ(Update(writer), c.bytes) << c.name;
  }
}

}  // namespace
}  // namespace tomel
