// The bytes that bring a terminal from what it shows to what the console
// holds: only the cells that changed, a colour only where it differs from
// the one the terminal holds, the cheapest cursor move the terminal offers,
// and a clear to the end of the line where that is shorter than blanks and
// the terminal clears in the colour set. Knows no terminal: the control
// strings come from its description (or from a test).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/cell_renderer.h"
#include "console/keys.h"

namespace tomel {

// The control strings of one terminal, without padding. An empty string is
// a capability the terminal lacks.
struct TerminalControls {
  // Cursor address of (column, row), both from 1: element (row - 1) * 80 +
  // column - 1. Always there (a terminal without it is refused).
  std::vector<std::string> move_to;
  // The column of the row the cursor is on (hpa), element column - 1; empty
  // without.
  std::vector<std::string> to_column;
  // n columns right on the same row (cuf), element n; empty without.
  std::vector<std::string> right;
  // n rows down (cud), element n; empty without. With the carriage return
  // it reaches the start of a row below.
  std::vector<std::string> down;
  std::string to_line_start;       // cr
  std::string clear_all;           // clears the screen and homes the cursor
  std::string clear_to_end;        // el
  bool clears_in_color = false;    // bce: a clear fills with the background set
  bool last_cell_scrolls = false;  // am without xenl: the bottom-right cell is not written
  std::string normal;              // sgr0
  std::string original_colors;     // op: the terminal's own colours
  std::string reverse;             // rev
  std::string reverse_off;         // rmso where standout is reverse video; else empty
  std::string bold;
  // setaf / setab for the colour numbers 0..7; all empty on a terminal
  // without colours (titles and errors are then bold).
  std::array<std::string, 8> foreground;
  std::array<std::string, 8> background;
  std::string cursor_shown;   // cnorm
  std::string cursor_hidden;  // civis
};

using ScreenRows = std::array<RenderedRow, SCREEN_ROWS>;

class ScreenWriter {
 public:
  // encode appends the bytes of a glyph in the terminal's character set.
  ScreenWriter(TerminalControls controls, std::function<void(char32_t, std::string&)> encode);

  // The terminal's screen, cursor and colours are unknown (at the start,
  // after a resize or a return from the shell): the next Update clears the
  // screen and draws everything.
  void Invalidate();

  // Appends to out what brings the terminal to `rows`, with the cursor at
  // (column, row) and shown when `cursor_visible`. A hidden cursor is left
  // where the drawing ended, except on a terminal that cannot hide it: the
  // cursor it shows rests at (column, row) all the same.
  void Update(const ScreenRows& rows, int column, int row, bool cursor_visible, std::string& out);

  // Gives the terminal to someone who takes it to hold what a fresh one
  // holds (curses, drawing the size notice): attributes off, the terminal's
  // own colours, the cursor at home. After it the writer knows nothing of
  // the terminal: the next Update draws everything.
  void Release(std::string& out);

  // The cursor shown and the colours the terminal's own (for the shell).
  void Leave(std::string& out);

  const TerminalControls& Controls() const { return controls_; }

 private:
  struct Attributes {
    int foreground = -1;  // -1: the terminal's default
    int background = -1;
    bool reverse = false;
    bool bold = false;
    bool operator==(const Attributes&) const = default;
  };

  Attributes AttributesOf(const RenderedCell& cell) const;
  void ResetAttributes(std::string& out) const;
  void SetAttributes(const Attributes& want, std::string& out);
  const std::string& CheapestMove(int column, int row) const;
  void MoveTo(int column, int row, std::string& out);
  std::size_t Approach(const RenderedRow& cells, int row, int first, int& start,
                       std::string& move) const;
  void WriteRun(const RenderedRow& cells, int row, int first, int end, std::string& out);

  TerminalControls controls_;
  std::function<void(char32_t, std::string&)> encode_;
  bool colors_ = false;
  // The end of reverse video ends every attribute and the colours too (an
  // rmso of ESC [ m).
  bool reverse_off_resets_ = false;
  // The end of all attributes does not give the terminal's colours back.
  bool normal_keeps_colors_ = false;
  bool valid_ = false;
  ScreenRows shown_{};
  Attributes attributes_{};
  bool attributes_known_ = false;
  int cursor_column_ = 0;  // 0: not known
  int cursor_row_ = 0;
  int cursor_visible_ = -1;  // -1: not known
};

// Whether a control string ends every attribute, the colours included: it
// holds a select-graphic-rendition sequence with a parameter 0 (ESC [ m,
// ESC [ 0 m, ESC [ 0 ; 1 0 m).
bool EndsAllAttributes(std::string_view control);

// The UTF-8 bytes of a code point.
void AppendUtf8(char32_t ch, std::string& out);

}  // namespace tomel
