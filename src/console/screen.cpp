/*
 * Keeps the screen as an array of cells, one byte and a colour each, that drawing changes in
 * memory; the backend is handed the console when a key is read or Refresh is called. Text and
 * blanks set the cursor and then pass through PutByte, which uses the current colour. A
 * double-byte character fills two cells, so writing and restoring both mend characters cut at
 * their edges. SaveScreenRect must come before RestoreScreenRect, and InstallKeyAssignment before
 * RestoreKeyAssignment.
 */
#include "console/screen.h"

#include <algorithm>

#include "console/sjis.h"

namespace tomel {
namespace {

bool OnScreen(int column, int row) {
  return column >= 1 && column <= SCREEN_COLUMNS && row >= 1 && row <= SCREEN_ROWS;
}

KeyAssignment BuildKeyAssignmentTable() {
  KeyAssignment table{};
  for (int entry = 0; entry < 20; ++entry) {
    for (int i = 0; i < 6; ++i) table[entry * 16 + i] = ' ';
  }
  const unsigned char codes[11] = {KEY_ROLLUP, KEY_ROLLDOWN, KEY_INS,  KEY_DEL,
                                   KEY_UP,     KEY_LEFT,     KEY_RIGHT, KEY_DOWN,
                                   KEY_HOME,   KEY_HELP,     KEY_SHIFT_HOME};
  // The 20 entries of 16 bytes end at 320, where entries of 6 bytes begin, each with its code
  // first. The place in codes decides the slot: KEY_SHIFT_HOME, the last, lands at 320 + 10 * 6 =
  // 380.
  for (int k = 0; k < 11; ++k) table[320 + k * 6] = codes[k];
  return table;
}

// Character types of one row of cells, walked from column 1.
std::array<CharType, SCREEN_COLUMNS + 2> RowTypes(const Cell* row) {
  std::string text(SCREEN_COLUMNS, ' ');
  for (int c = 0; c < SCREEN_COLUMNS; ++c) text[c] = static_cast<char>(row[c].ch);
  std::array<CharType, SCREEN_COLUMNS + 2> types{};
  for (int c = 1; c <= SCREEN_COLUMNS; ++c) types[c] = CharTypeAt(text, c - 1);
  return types;
}

// Before cells first..last of a row are overwritten: a double-byte character
// that the span cuts at either end loses its other half to a blank, so that
// no orphaned half is left on the screen.
void BlankCutHalves(Cell* row_cells, int first, int last) {
  if (first > last) return;
  auto types = RowTypes(row_cells);
  // Columns count from 1 and row_cells from 0. For a span of columns 5 to 8, a character on 4 and
  // 5 has column 4 blanked, row_cells[3]; one on 8 and 9 has column 9 blanked, row_cells[8].
  if (first >= 2 && first <= SCREEN_COLUMNS && types[first] == CharType::kSecond) {
    row_cells[first - 2].ch = ' ';
  }
  if (last >= 1 && last < SCREEN_COLUMNS && types[last] == CharType::kFirst) {
    row_cells[last].ch = ' ';
  }
}

}  // namespace

const KeyAssignment& KeyAssignmentTable() {
  static const KeyAssignment table = BuildKeyAssignmentTable();
  return table;
}

Console::Console(Backend& backend) : backend_(backend) {}

// Has no range check, so callers keep column and row on the screen; column 1 of row 2 is cell 80.
Cell& Console::At(int column, int row) {
  return cells_[(row - 1) * SCREEN_COLUMNS + (column - 1)];
}

const Cell& Console::CellAt(int column, int row) const {
  static const Cell outside{};
  if (!OnScreen(column, row)) return outside;
  return cells_[(row - 1) * SCREEN_COLUMNS + (column - 1)];
}

void Console::MoveCursor(int column, int row) {
  cursor_column_ = column;
  cursor_row_ = row;
}

void Console::ClearScreen() {
  cells_.fill(Cell{' ', color_});
  MoveCursor(1, 1);
}

void Console::SetTextColor(uint16_t color) { color_ = color; }

void Console::PutByte(unsigned char b) {
  // A byte off the screen is skipped but still moves the cursor, so text put at column -1 shows
  // from its third byte, and nothing wraps.
  if (OnScreen(cursor_column_, cursor_row_)) At(cursor_column_, cursor_row_) = Cell{b, color_};
  ++cursor_column_;
}

void Console::PutText(int column, int row, std::string_view text) {
  MoveCursor(column, row);
  std::string_view body = UntilNul(text);
  if (row >= 1 && row <= SCREEN_ROWS) {
    // Must run before the bytes are written, as it finds the cut characters from the old cells.
    BlankCutHalves(&At(1, row), column, column + static_cast<int>(body.size()) - 1);
  }
  for (char ch : body) PutByte(static_cast<unsigned char>(ch));
}

void Console::PutColorText(int column, int row, uint16_t color, std::string_view text) {
  SetTextColor(color);
  PutText(column, row, text);
  // The colour goes back to COLOR_NORMAL, not to the one set before the call.
  SetTextColor(COLOR_NORMAL);
}

void Console::BlankCells(int column, int row, int n) {
  MoveCursor(column, row);
  if (row >= 1 && row <= SCREEN_ROWS) BlankCutHalves(&At(1, row), column, column + n - 1);
  for (int i = 0; i < n; ++i) PutByte(' ');
}

void Console::ShowCursor() { cursor_visible_ = true; }
void Console::HideCursor() { cursor_visible_ = false; }

void Console::SaveScreenRect(int left, int top, int right, int bottom) {
  // The whole screen is copied and the rectangle only noted; a second save replaces the first.
  saved_ = cells_;
  saved_left_ = left;
  saved_top_ = top;
  saved_right_ = right;
  saved_bottom_ = bottom;
}

void Console::RestoreScreenRect(int left, int top, int right, int bottom) {
  int l = std::max(left, 1), r = std::min(right, SCREEN_COLUMNS);
  int t = std::max(top, 1), b = std::min(bottom, SCREEN_ROWS);
  for (int row = t; row <= b; ++row) {
    const Cell* before_row = &cells_[(row - 1) * SCREEN_COLUMNS];
    const Cell* saved_row = &saved_[(row - 1) * SCREEN_COLUMNS];
    auto before = RowTypes(before_row);
    auto saved = RowTypes(saved_row);
    std::array<Cell, SCREEN_COLUMNS> old_row;
    // The restore overwrites the cells before_row points to, and same() needs their earlier bytes.
    std::copy(before_row, before_row + SCREEN_COLUMNS, old_row.begin());
    for (int c = l; c <= r; ++c) At(c, row) = saved_[(row - 1) * SCREEN_COLUMNS + (c - 1)];
    auto same = [&](int c) { return old_row[c - 1].ch == saved_row[c - 1].ch; };
    auto blank = [&](int c) { At(c, row).ch = ' '; };
    // Left edge: the restored cell l and the outside cell l - 1.
    if (l > 1) {
      bool restored_is_second = saved[l] == CharType::kSecond;
      bool outside_was_first = before[l - 1] == CharType::kFirst;
      // With l = 10 and a saved character on columns 9 and 10, column 9 is not restored. If it
      // already held the saved byte the character is whole again; otherwise its second half is
      // blanked.
      if (restored_is_second && !same(l - 1)) blank(l);
      // The reverse case: a character on the screen lost its second half to the restore, unless
      // the saved byte is the same.
      if (outside_was_first && !same(l)) blank(l - 1);
    }
    // Right edge: the restored cell r and the outside cell r + 1.
    if (r < SCREEN_COLUMNS) {
      bool restored_is_first = saved[r] == CharType::kFirst;
      bool outside_was_second = before[r + 1] == CharType::kSecond;
      if (restored_is_first && !same(r + 1)) blank(r);
      if (outside_was_second && !same(r)) blank(r + 1);
    }
  }
}

void Console::DrawFrame(int left, int top, int right, int bottom) {
  const std::string horizontal = CodeText(LINE_HORIZONTAL);
  const std::string vertical = CodeText(LINE_VERTICAL);
  for (int c = left + 2; c <= right; c += 2) {
    PutText(c, top, horizontal);
    PutText(c, bottom, horizontal);
  }
  for (int r = top + 1; r <= bottom - 1; ++r) {
    PutText(left, r, vertical);
    PutText(right, r, vertical);
  }
  // Corners go last because the horizontal run can reach right: from 1 to 79 its last piece stands
  // at 79 and is replaced here.
  PutText(left, top, CodeText(LINE_TOP_LEFT));
  PutText(right, top, CodeText(LINE_TOP_RIGHT));
  PutText(left, bottom, CodeText(LINE_BOTTOM_LEFT));
  PutText(right, bottom, CodeText(LINE_BOTTOM_RIGHT));
}

int Console::PollKey() { return backend_.ReadKey(*this, false); }

int Console::WaitKey() { return backend_.ReadKey(*this, true); }

void Console::Refresh() { backend_.Refresh(*this); }

void Console::InstallKeyAssignment() {
  // A second install without a restore between would save the program's own table as the one to go
  // back to.
  found_assignment_ = active_assignment_;
  active_assignment_ = KeyAssignmentTable();
  assignment_installed_ = true;
}

void Console::RestoreKeyAssignment() {
  active_assignment_ = found_assignment_;
  assignment_installed_ = false;
}

void Console::ScrollUp() {
  std::move(cells_.begin() + SCREEN_COLUMNS, cells_.end(), cells_.begin());
  std::fill(cells_.end() - SCREEN_COLUMNS, cells_.end(), Cell{' ', color_});
}

void Console::Teletype(std::string_view text) {
  for (char ch : text) {
    // The wrap waits for the next byte, so 80 bytes fill the last row without scrolling, and a
    // newline after them moves down one row, not two.
    if (ch == '\n' || cursor_column_ > SCREEN_COLUMNS) {
      cursor_column_ = 1;
      if (++cursor_row_ > SCREEN_ROWS) {
        ScrollUp();
        cursor_row_ = SCREEN_ROWS;
      }
      if (ch == '\n') continue;
    }
    if (ch == '\r') {
      cursor_column_ = 1;
      continue;
    }
    PutByte(static_cast<unsigned char>(ch));
  }
}

}  // namespace tomel
