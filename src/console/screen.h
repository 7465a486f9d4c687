// The virtual 80x25 text console every dialogue draws into: a byte and a
// colour per cell, the cursor, and the key reads.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "console/backend.h"
#include "console/keys.h"

namespace tomel {

struct Cell {
  unsigned char ch = ' ';
  uint16_t color = COLOR_NORMAL;
  bool operator==(const Cell&) const = default;
};

// The program's key assignment, in the 386-byte layout of the machine's
// key-assignment service: 20 function-key strings of 16 bytes, then 11
// editing keys of 6 bytes each.
inline constexpr int KEY_ASSIGNMENT_SIZE = 386;
using KeyAssignment = std::array<unsigned char, KEY_ASSIGNMENT_SIZE>;
const KeyAssignment& KeyAssignmentTable();

class Console {
 public:
  explicit Console(Backend& backend);

  void MoveCursor(int column, int row);
  void ClearScreen();
  void SetTextColor(uint16_t color);
  // Writes text up to its first NUL from (column, row); the cursor ends
  // behind it. Cells past the screen's edge are dropped.
  void PutText(int column, int row, std::string_view text);
  void PutColorText(int column, int row, uint16_t color, std::string_view text);
  void BlankCells(int column, int row, int n);
  void ShowCursor();
  void HideCursor();
  void SaveScreenRect(int left, int top, int right, int bottom);
  void RestoreScreenRect(int left, int top, int right, int bottom);
  void DrawFrame(int left, int top, int right, int bottom);
  int PollKey();
  int WaitKey();
  // Puts what the console holds on the device now.
  void Refresh();
  void InstallKeyAssignment();
  void RestoreKeyAssignment();

  // Writes text at the cursor, as the system's ordinary output does before
  // the screen is taken over: line feeds start a new line, the screen
  // scrolls at its foot.
  void Teletype(std::string_view text);

  // Inspection, for the backends and the tests.
  const Cell& CellAt(int column, int row) const;
  int CursorColumn() const { return cursor_column_; }
  int CursorRow() const { return cursor_row_; }
  bool CursorVisible() const { return cursor_visible_; }
  uint16_t TextColor() const { return color_; }
  bool KeyAssignmentInstalled() const { return assignment_installed_; }
  const KeyAssignment& ActiveKeyAssignment() const { return active_assignment_; }
  Backend& backend() { return backend_; }

 private:
  void PutByte(unsigned char b);
  void ScrollUp();
  Cell& At(int column, int row);

  Backend& backend_;
  std::array<Cell, SCREEN_COLUMNS * SCREEN_ROWS> cells_{};
  std::array<Cell, SCREEN_COLUMNS * SCREEN_ROWS> saved_{};
  int saved_left_ = 0, saved_top_ = 0, saved_right_ = -1, saved_bottom_ = -1;
  int cursor_column_ = 1;
  int cursor_row_ = 1;
  bool cursor_visible_ = true;
  uint16_t color_ = COLOR_NORMAL;
  bool assignment_installed_ = false;
  KeyAssignment active_assignment_{};
  KeyAssignment found_assignment_{};
};

}  // namespace tomel
