// A terminal of the tests' own: it reads the bytes the program sends as a
// terminal of the ANSI family does (cursor moves, erases, renditions, modes,
// wrapping at the margin) into a grid of cells that each hold a character,
// its attributes and its colours. How it erases and wraps comes from the
// terminal description of the TERM it stands for, so the same bytes show as
// they would on that terminal. Whatever it does not know is noted as a
// problem, never skipped in silence.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/screen.h"
#include "console/screen_writer.h"

namespace tomel::testing {

// What the writer and the model take from one terminal description.
struct TerminalType {
  std::string name;
  TerminalControls controls;     // as the program reads them
  bool erases_in_color = false;  // bce
  bool wraps = false;            // am
  bool wrap_waits = false;       // xenl: the wrap comes with the next character
  int colors = 0;
};

// Reads the installed description of `term`; false when there is none.
// Curses' own terminal stays the one it had.
bool ReadTerminalType(const std::string& term, TerminalType& type);

// The TERMs the terminal tests go through, those of them installed.
std::vector<TerminalType> InstalledTerminalTypes();

struct ModelCell {
  char32_t glyph = U' ';
  bool covered = false;  // the right half of a double-width character
  int foreground = -1;   // a palette number; -1 the terminal's default
  int background = -1;
  bool reverse = false;
  bool bold = false;
  bool operator==(const ModelCell&) const = default;
};

class TerminalModel {
 public:
  TerminalModel(const TerminalType& type, int columns, int rows);

  void Feed(std::string_view bytes);
  // The window made smaller or larger: what fits stays, as terminals keep it.
  void Resize(int columns, int rows);

  const ModelCell& At(int column, int row) const;  // both from 1
  int columns() const { return columns_; }
  int rows() const { return rows_; }
  int column() const { return column_; }  // may be columns + 1: the wrap waits
  int row() const { return row_; }
  bool cursor_visible() const { return cursor_visible_; }
  // The attributes and colours the next character is written in.
  const ModelCell& pen() const { return pen_; }
  // The sequences it did not understand, in order.
  const std::vector<std::string>& problems() const { return problems_; }

 private:
  std::size_t Escape(std::string_view s, std::size_t i);
  std::size_t ControlSequence(std::string_view s, std::size_t i);
  void Mode(bool is_private, int mode, bool set);
  void Rendition(const std::vector<int>& parameters);
  void Erase(int row, int from, int to);
  void Insert(int n);
  void Delete(int n);
  void LineFeed();
  void ScrollUp();
  void Put(char32_t ch);
  ModelCell& Cell(int column, int row);
  void Problem(std::string_view what);

  TerminalType type_;
  int columns_, rows_;
  std::vector<ModelCell> cells_;
  std::vector<ModelCell> saved_screen_;  // the main screen while the alternate one shows
  ModelCell pen_;
  int column_ = 1, row_ = 1;
  int saved_column_ = 1, saved_row_ = 1;
  int top_ = 1, bottom_ = 0;  // scrolling region; bottom 0: the last row
  bool cursor_visible_ = true;
  bool line_drawing_ = false;  // a character set the model does not draw is on
  bool g1_line_drawing_ = false;
  bool shifted_ = false;
  bool insert_ = false;
  std::vector<std::string> problems_;
};

// What the console shows at one moment, as the renderer draws it.
struct ScreenPicture {
  ScreenRows rows{};
  int column = 1, row = 1;
  bool cursor_visible = false;
};
ScreenPicture PictureOf(const Console& console);

// Where the model's cells do not show the picture: the console's colours
// in the writer's palette on a terminal with colours (on a black
// background), bold for titles and errors without. Empty when they agree.
std::string CellMismatch(const TerminalModel& model, const ScreenPicture& picture, bool colors);

// Where the model's cursor is not the picture's: shown or hidden as the
// picture has it, and where the picture has it when shown, or always on a
// terminal that cannot hide it. Empty when they agree.
std::string CursorMismatch(const TerminalModel& model, const ScreenPicture& picture,
                           bool cannot_hide);

// The ANSI palette number of a console colour number (blue 1 is ANSI 4).
int AnsiColor(int console_color);

}  // namespace tomel::testing
