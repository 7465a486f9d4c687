/*
 * Replays terminal output into a grid of cells, then compares grid and cursor with what the
 * console should show. Feed sorts the bytes into control characters, sequences and UTF-8
 * characters; Escape and ControlSequence return the index where reading goes on, and Put writes a
 * character in the current pen. Columns and rows count from 1, but column_ may rest at columns_ +
 * 1 while a wrap waits, so relative moves, erases and edits first pull it back. What is not
 * understood goes to problems_, which CellMismatch reports before any cell.
 */
#include "support/terminal_model.h"

#include <algorithm>
#include <cstdio>

#include "console/cell_renderer.h"
#include "console/char_width.h"
#include "console/terminal_backend.h"

namespace tomel::testing {
namespace {

constexpr const char* kSuiteTerminals[] = {
    "xterm-256color", "screen", "screen-256color", "tmux-256color", "linux", "ansi",
    "vt100",          "vt220",  "mlterm",          "rxvt-unicode",  "putty", "st"};

// The range of bytes that can end a control sequence. A byte above 0x7F fails whether char is
// signed or not.
bool IsFinal(char c) { return c >= 0x40 && c <= 0x7E; }

}  // namespace

std::vector<TerminalType> InstalledTerminalTypes() {
  std::vector<TerminalType> types;
  for (const char* term : kSuiteTerminals) {
    TerminalType type;
    // A TERM without an installed description is left out, so the list may be short or even empty.
    if (ReadTerminalType(term, type)) types.push_back(type);
  }
  return types;
}

TerminalModel::TerminalModel(const TerminalType& type, int columns, int rows)
    : type_(type),
      columns_(columns),
      rows_(rows),
      cells_(static_cast<std::size_t>(columns * rows)) {}

ModelCell& TerminalModel::Cell(int column, int row) {
  // Row by row: with 80 columns, column 3 of row 2 is index 80 + 2 = 82. Nothing checks the range,
  // and column 81 would be the first cell of the next row.
  return cells_[static_cast<std::size_t>((row - 1) * columns_ + column - 1)];
}

const ModelCell& TerminalModel::At(int column, int row) const {
  return cells_[static_cast<std::size_t>((row - 1) * columns_ + column - 1)];
}

void TerminalModel::Problem(std::string_view what) { problems_.emplace_back(what); }

void TerminalModel::Resize(int columns, int rows) {
  std::vector<ModelCell> cells(static_cast<std::size_t>(columns * rows));
  for (int r = 1; r <= std::min(rows, rows_); ++r) {
    for (int c = 1; c <= std::min(columns, columns_); ++c) {
      // At still reckons with the old width here, so columns_ and cells_ may change only after the
      // copy.
      cells[static_cast<std::size_t>((r - 1) * columns + c - 1)] = At(c, r);
    }
  }
  cells_ = std::move(cells);
  saved_screen_.clear();
  columns_ = columns;
  rows_ = rows;
  // The scrolling region is the whole screen again, whatever the new height.
  top_ = 1;
  bottom_ = 0;
  column_ = std::min(column_, columns_);
  row_ = std::min(row_, rows_);
}

// Nothing is carried over between calls: a sequence or a UTF-8 character must lie whole within one
// call.
void TerminalModel::Feed(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    auto b = static_cast<unsigned char>(bytes[i]);
    if (b == 0x1B) {
      i = Escape(bytes, i);
      continue;
    }
    ++i;
    switch (b) {
      case '\r':
        column_ = 1;
        continue;
      case '\n':
        LineFeed();
        continue;
      case '\b':
        // With the wrap waiting at 81 of 80 columns, a backspace goes to 79.
        column_ = std::max(1, std::min(column_, columns_) - 1);
        continue;
      case '\t':
        // Tab stops are at 1, 9, 17 and so on: column 8 gives 7 / 8 * 8 + 9 = 9, column 9 gives
        // 17, and column 80 of 80 stays.
        column_ = std::min(columns_, (column_ - 1) / 8 * 8 + 9);
        continue;
      case 0x0E:
        shifted_ = true;
        line_drawing_ = g1_line_drawing_;
        continue;
      case 0x0F:
        shifted_ = false;
        line_drawing_ = false;
        continue;
      case 0x00:
      case 0x07:
        continue;  // padding, the bell
      default:
        break;
    }
    if (b < 0x20 || b == 0x7F) {
      Problem("control " + std::to_string(b));
      continue;
    }
    // The first byte tells the length, and the mask keeps its payload bits. E7 8C AB has length 3
    // and mask 0x0F: 7, then 0x1CC, then U+732B.
    std::size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t ch = length == 1 ? b : b & (0x3F >> (length - 1));
    for (std::size_t k = 1; k < length && i < bytes.size(); ++k, ++i) {
      ch = ch << 6 | (static_cast<unsigned char>(bytes[i]) & 0x3F);
    }
    Put(ch);
  }
}

std::size_t TerminalModel::Escape(std::string_view s, std::size_t i) {
  if (i + 1 >= s.size()) {
    Problem("a lone ESC at the end");
    return s.size();
  }
  char next = s[i + 1];
  if (next == '[') return ControlSequence(s, i + 2);
  if (next == ']') {  // an operating system command, up to BEL or ST
    // BEL is one byte and ST two (ESC and a backslash), hence the different steps past the end.
    std::size_t end = s.find_first_of("\007\033", i + 2);
    if (end == std::string_view::npos) return s.size();
    return end + (s[end] == '\007' ? 1 : 2);
  }
  if ((next == '(' || next == ')') && i + 2 < s.size()) {
    bool drawing = s[i + 2] == '0';
    if (next == '(') {
      line_drawing_ = !shifted_ && drawing;
    } else {
      // Noted even while G1 is not in use, since a later shift out (0x0E) takes line_drawing_ from
      // here.
      g1_line_drawing_ = drawing;
      if (shifted_) line_drawing_ = drawing;
    }
    return i + 3;
  }
  switch (next) {
    case '=':
    case '>':
      break;  // keypad modes
    // Mode 1049 keeps its cursor in the same two fields, so a save on the alternate screen
    // replaces the position that leaving it goes back to.
    case '7':
      saved_column_ = column_;
      saved_row_ = row_;
      break;
    case '8':
      column_ = saved_column_;
      row_ = saved_row_;
      break;
    case 'D':
      LineFeed();
      break;
    case 'E':
      column_ = 1;
      LineFeed();
      break;
    default:
      Problem(std::string("ESC ") + next);
  }
  return i + 2;
}

std::size_t TerminalModel::ControlSequence(std::string_view s, std::size_t j) {
  char marker = 0;
  if (j < s.size() && (s[j] == '?' || s[j] == '>')) marker = s[j++];
  // There is at least one parameter, and one left out reads as 0: "5;10" gives {5, 10}, ";5" gives
  // {0, 5}, and none gives {0} with any still false.
  std::vector<int> p{0};
  bool any = false;
  for (; j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';'); ++j) {
    if (s[j] == ';') {
      p.push_back(0);
    } else {
      p.back() = p.back() * 10 + (s[j] - '0');
      any = true;
    }
  }
  std::string intermediate;
  while (j < s.size() && s[j] >= 0x20 && s[j] <= 0x2F) intermediate += s[j++];
  // The offending byte is not consumed, so an ESC in that place still starts a sequence of its
  // own.
  if (j >= s.size() || !IsFinal(s[j])) {
    Problem("an unfinished control sequence");
    return j;
  }
  const char final_byte = s[j];
  // A count left out or 0 means 1. J and K read p[0] itself, because 0 is a mode of its own there.
  const int n = std::max(p[0], 1);
  if (!intermediate.empty()) {
    Problem(std::string("CSI ") + intermediate + final_byte);
    return j + 1;
  }
  // Without this a marked sequence would act as the plain one with the same final byte, and a
  // marked 'm' would change the pen.
  if (marker != 0 && final_byte != 'h' && final_byte != 'l' && final_byte != 'c') {
    Problem(std::string("CSI ") + marker + final_byte);
    return j + 1;
  }
  switch (final_byte) {
    case 'H':
    case 'f':
      // Positions off the screen stop at its edge: 99;99 on 80 by 25 puts the cursor at column 80,
      // row 25.
      row_ = std::clamp(any ? std::max(p[0], 1) : 1, 1, rows_);
      column_ = std::clamp(p.size() > 1 ? std::max(p[1], 1) : 1, 1, columns_);
      break;
    case 'A':
      row_ = std::max(row_ - n, 1);
      column_ = std::min(column_, columns_);
      break;
    case 'B':
      row_ = std::min(row_ + n, rows_);
      column_ = std::min(column_, columns_);
      break;
    case 'C':
      column_ = std::min(std::min(column_, columns_) + n, columns_);
      break;
    case 'D':
      // The waiting wrap is dropped before counting: from 81 of 80 columns, 3 to the left is 77.
      column_ = std::max(std::min(column_, columns_) - n, 1);
      break;
    case 'G':
      column_ = std::clamp(n, 1, columns_);
      break;
    case 'd':
      row_ = std::clamp(n, 1, rows_);
      break;
    // Modes 0 and 1 both include the cursor's own cell. The cursor stays where it is in every
    // mode.
    case 'J': {
      const int mode = p[0];
      const int col = std::min(column_, columns_);
      if (mode == 0) {
        Erase(row_, col, columns_);
        for (int r = row_ + 1; r <= rows_; ++r) Erase(r, 1, columns_);
      } else if (mode == 1) {
        for (int r = 1; r < row_; ++r) Erase(r, 1, columns_);
        Erase(row_, 1, col);
      } else {
        for (int r = 1; r <= rows_; ++r) Erase(r, 1, columns_);
      }
      break;
    }
    case 'K': {
      const int col = std::min(column_, columns_);
      if (p[0] == 0)
        Erase(row_, col, columns_);
      else if (p[0] == 1)
        Erase(row_, 1, col);
      else
        Erase(row_, 1, columns_);
      break;
    }
    case 'X':
      // The cursor's cell counts as the first of the n: at column 5, n = 3 blanks 5 to 7.
      Erase(row_, std::min(column_, columns_), std::min(columns_, column_ + n - 1));
      break;
    case 'S':
      for (int k = 0; k < n; ++k) ScrollUp();
      break;
    case '@':
      Insert(n);
      break;
    case 'P':
      Delete(n);
      break;
    case 'm':
      Rendition(p);
      break;
    case 'r':
      top_ = any ? std::max(p[0], 1) : 1;
      // A bottom that is missing, the last row or beyond it is stored as 0: of 25 rows, 1;24 keeps
      // 24 and 1;25 gives 0. Setting the region also sends the cursor home.
      bottom_ = p.size() > 1 && p[1] > 0 && p[1] < rows_ ? p[1] : 0;
      row_ = 1;
      column_ = 1;
      break;
    case 'h':
    case 'l':
      for (int mode : p) Mode(marker == '?', mode, final_byte == 'h');
      break;
    case 'c':
    case 't':
    case 'n':
      break;  // cursor shape, window, reports: nothing shown
    default:
      Problem(std::string("CSI ") + final_byte);
  }
  return j + 1;
}

void TerminalModel::Mode(bool is_private, int mode, bool set) {
  if (!is_private) {
    if (mode == 4) {
      insert_ = set;
    } else if (mode != 34) {
      Problem("mode " + std::to_string(mode));
    }
    return;
  }
  switch (mode) {
    case 25:
      cursor_visible_ = set;
      break;
    case 1049:
      // An empty saved_screen_ means the main screen is showing. A second set therefore cannot
      // save the alternate screen over the main one, and a reset without a set changes nothing.
      if (set && saved_screen_.empty()) {
        saved_screen_ = cells_;
        std::fill(cells_.begin(), cells_.end(), ModelCell{});
        saved_column_ = column_;
        saved_row_ = row_;
      } else if (!set && !saved_screen_.empty()) {
        cells_ = saved_screen_;
        saved_screen_.clear();
        column_ = saved_column_;
        row_ = saved_row_;
      }
      break;
    case 7:
      // Put wraps as type_ says and has no switch for it, so turning it off could not be followed.
      if (!set) Problem("auto-wrap off");
      break;
    // Accepted without effect: these change no cell and no cursor field.
    case 1:
    case 12:
    case 1034:
    case 2004:
    case 1000:
    case 1002:
    case 1006:
    case 0:
      break;
    default:
      Problem("private mode " + std::to_string(mode));
  }
}

void TerminalModel::Rendition(const std::vector<int>& p) {
  // 38 and 48 take a palette number as 5;n.
  auto color = [&](std::size_t& k, int& target) {
    // For {38, 5, 12} at k = 0 the target becomes 12 and k moves to 2, from where the loop steps
    // on. In any other form k jumps to the end, lest the colour's own numbers be read as
    // attributes.
    if (k + 2 < p.size() && p[k + 1] == 5) {
      target = p[k + 2];
      k += 2;
    } else {
      Problem("a colour that is no palette number");
      k = p.size();
    }
  };
  for (std::size_t k = 0; k < p.size(); ++k) {
    const int v = p[k];
    if (v == 0) {
      // A bare ESC [ m comes here too, since its parameters are {0}.
      pen_ = ModelCell{};
    } else if (v == 1) {
      pen_.bold = true;
    } else if (v == 7) {
      pen_.reverse = true;
    } else if (v == 22) {
      pen_.bold = false;
    } else if (v == 27) {
      pen_.reverse = false;
    } else if (v >= 30 && v <= 37) {
      pen_.foreground = v - 30;
    } else if (v == 39) {
      pen_.foreground = -1;
    } else if (v >= 40 && v <= 47) {
      pen_.background = v - 40;
    } else if (v == 49) {
      pen_.background = -1;
    } else if (v >= 90 && v <= 97) {
      // The bright colours are palette 8 to 15: 94 gives 12, the same number as 38;5;12.
      pen_.foreground = v - 90 + 8;
    } else if (v >= 100 && v <= 107) {
      pen_.background = v - 100 + 8;
    } else if (v == 38) {
      color(k, pen_.foreground);
    } else if (v == 48) {
      color(k, pen_.background);
    } else if (v == 10) {
      // the primary font: nothing changes
    } else {
      // Underline, blink, italics and the rest: the program never asks
      // for them, so their coming is a fault.
      Problem("rendition " + std::to_string(v));
    }
  }
}

// What an erase leaves: blanks in the background set on a terminal that
// erases in colour, else in its default colours.
void TerminalModel::Erase(int row, int from, int to) {
  for (int c = std::max(from, 1); c <= std::min(to, columns_); ++c) {
    ModelCell blank;
    // Only the background is taken from the pen; bold and reverse never stay on an erased cell.
    if (type_.erases_in_color) blank.background = pen_.background;
    Cell(c, row) = blank;
  }
  // Half of a double-width character erased: the other half goes too.
  if (to < columns_ && Cell(to + 1, row).covered) Cell(to + 1, row) = ModelCell{};
}

// n blanks at the cursor, the rest of the row pushed right (and off it).
void TerminalModel::Insert(int n) {
  const int from = std::min(column_, columns_);
  // From the right, as the row is shifted in place and each cell must be read before it is
  // overwritten. With the cursor at 3 and n = 2, column 5 takes 3, and 3 and 4 go blank.
  for (int c = columns_; c >= from; --c) {
    Cell(c, row_) = c - n >= from ? At(c - n, row_) : ModelCell{};
  }
  if (from > 1 && At(from, row_).covered) Cell(from, row_) = ModelCell{};
}

// n cells at the cursor taken out, the rest of the row pulled left.
void TerminalModel::Delete(int n) {
  const int from = std::min(column_, columns_);
  // From the left for the same reason: of 80 columns with n = 2, column 10 takes 12, and 79 and 80
  // go blank.
  for (int c = from; c <= columns_; ++c) {
    Cell(c, row_) = c + n <= columns_ ? At(c + n, row_) : ModelCell{};
  }
  // The cell pulled to the cursor may be a right half whose left half was taken out.
  if (At(from, row_).covered) Cell(from, row_) = ModelCell{};
}

void TerminalModel::LineFeed() {
  const int bottom = bottom_ == 0 ? rows_ : bottom_;
  // Only the region's last row scrolls. Below the region the cursor moves down and then stays on
  // the screen's last row. The column is kept, a waiting wrap included.
  if (row_ != bottom) {
    row_ = std::min(row_ + 1, rows_);
    return;
  }
  ScrollUp();
}

// The scrolling region up by a row.
void TerminalModel::ScrollUp() {
  const int bottom = bottom_ == 0 ? rows_ : bottom_;
  // Downwards, so that each row is read before it is overwritten. Rows outside the region stay.
  for (int r = top_; r < bottom; ++r) {
    for (int c = 1; c <= columns_; ++c) Cell(c, r) = At(c, r + 1);
  }
  Erase(bottom, 1, columns_);
}

void TerminalModel::Put(char32_t ch) {
  if (line_drawing_) Problem("a character in the line-drawing set");
  const int width = TerminalWidth(ch) == 2 ? 2 : 1;
  if (insert_) Insert(width);
  // True for a waiting wrap (81 of 80 columns) and for a double-width character at column 80,
  // which never straddles two rows. Without auto-wrap it is written over the last cells instead,
  // at column 79.
  if (column_ + width - 1 > columns_) {
    if (!type_.wraps) {
      column_ = columns_ - width + 1;
    } else {
      column_ = 1;
      LineFeed();
    }
  }
  // Half of a double-width character overwritten: the other half goes blank.
  for (int c = column_; c < column_ + width; ++c) {
    if (Cell(c, row_).covered) Cell(c - 1, row_).glyph = U' ';
    if (c < columns_ && Cell(c + 1, row_).covered) Cell(c + 1, row_) = ModelCell{};
  }
  ModelCell cell = pen_;
  cell.covered = false;
  cell.glyph = ch;
  Cell(column_, row_) = cell;
  // The right half carries the same colours and attributes, so comparisons of them hold for both
  // cells.
  if (width == 2) {
    cell.covered = true;
    Cell(column_ + 1, row_) = cell;
  }
  column_ += width;
  // Without the waiting wrap the cursor goes to the next row at once.
  if (column_ > columns_ && type_.wraps && !type_.wrap_waits) {
    column_ = 1;
    LineFeed();
  }
}

int AnsiColor(int console_color) {
  // Red and blue trade places, bits 0 and 2 of the number. The mask drops the intensity bit: 12
  // becomes 4, which is ANSI 1.
  static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kAnsi[console_color & 7];
}

ScreenPicture PictureOf(const Console& console) {
  ScreenPicture picture;
  for (int r = 1; r <= SCREEN_ROWS; ++r)
    picture.rows[static_cast<std::size_t>(r - 1)] = RenderRow(console, r);
  // A console cursor beyond the margin counts as being on the last column.
  picture.column = std::clamp(console.CursorColumn(), 1, SCREEN_COLUMNS);
  picture.row = std::clamp(console.CursorRow(), 1, SCREEN_ROWS);
  picture.cursor_visible = console.CursorVisible();
  return picture;
}

// Gives the first difference, row by row from the top. The model must be at least SCREEN_COLUMNS
// by SCREEN_ROWS, as At checks no range.
std::string CellMismatch(const TerminalModel& model, const ScreenPicture& picture, bool colors) {
  if (!model.problems().empty()) return "not understood: " + model.problems().front();
  for (int r = 1; r <= SCREEN_ROWS; ++r) {
    const RenderedRow& want = picture.rows[static_cast<std::size_t>(r - 1)];
    for (int c = 1; c <= SCREEN_COLUMNS; ++c) {
      // The bottom-right cell stays unwritten where writing it would scroll.
      if (r == SCREEN_ROWS && c == SCREEN_COLUMNS) continue;
      const RenderedCell& w = want[static_cast<std::size_t>(c - 1)];
      const ModelCell& s = model.At(c, r);
      // Bit 1 of the byte above the low eight asks for reverse: 0x200 does, 0x100 does not.
      const bool reverse = ((w.color >> 8) & 2) != 0;
      const std::string at = " at " + std::to_string(c) + "," + std::to_string(r);
      if (s.covered != w.covered) return "half of a wide character" + at;
      if (!w.covered && s.glyph != w.glyph) {
        return "character U+" + std::to_string(static_cast<unsigned>(s.glyph)) + " for U+" +
               std::to_string(static_cast<unsigned>(w.glyph)) + at;
      }
      // The message tells what the model shows, so "not reversed" means that reverse was wanted.
      if (s.reverse != reverse) return std::string(reverse ? "not " : "") + "reversed" + at;
      if (colors) {
        // A blank shows no foreground (but reversed, its background).
        if ((w.glyph != U' ' || reverse) && s.foreground != AnsiColor(w.color)) {
          return "foreground " + std::to_string(s.foreground) + at;
        }
        // Black has to be set outright: the default background, -1, does not pass.
        if (s.background != 0) return "background " + std::to_string(s.background) + at;
      } else if (s.bold != (!reverse && (w.color & 7) != 7)) {
        // Bold stands for a colour whose low three bits are not 7, unless reversed: 14 wants bold,
        // 15 does not.
        return "bold " + std::to_string(s.bold) + at;
      }
    }
  }
  return "";
}

std::string CursorMismatch(const TerminalModel& model, const ScreenPicture& picture,
                           bool cannot_hide) {
  if (model.cursor_visible() != picture.cursor_visible && !cannot_hide) {
    return std::string("cursor ") + (picture.cursor_visible ? "hidden" : "shown");
  }
  if (cannot_hide || picture.cursor_visible) {
    // The model's column is compared as it is, so a wrap still waiting at columns + 1 is a
    // mismatch.
    if (model.column() != picture.column || model.row() != picture.row) {
      return "cursor at " + std::to_string(model.column()) + "," + std::to_string(model.row()) +
             " for " + std::to_string(picture.column) + "," + std::to_string(picture.row);
    }
  }
  return "";
}

}  // namespace tomel::testing

// The terminal description is read last: term.h's macros name every
// capability (columns, lines) and would rename the model's own.
#include <curses.h>
#include <term.h>

namespace tomel::testing {

bool ReadTerminalType(const std::string& term, TerminalType& type) {
  std::FILE* file = std::tmpfile();  // setupterm asks it for its size, a file answers nothing
  if (file == nullptr) return false;
  TERMINAL* before = cur_term;
  int status = 0;
  // With a status pointer, setupterm returns an error for an unknown terminal instead of ending
  // the program.
  bool found = setupterm(term.c_str(), fileno(file), &status) == OK;
  if (found) {
    type.name = term;
    type.controls = ReadTerminalControls();
    // These macros read cur_term, so they must come before the old terminal is put back.
    type.erases_in_color = back_color_erase;
    type.wraps = auto_right_margin;
    type.wrap_waits = eat_newline_glitch;
    // An absent number is negative in terminfo and counts as no colours.
    type.colors = std::max<int>(max_colors, 0);
    // set_curterm returns the terminal just loaded, which is freed once the earlier one is current
    // again.
    del_curterm(set_curterm(before));
  } else {
    set_curterm(before);
  }
  std::fclose(file);
  return found;
}

}  // namespace tomel::testing
