#include "console/number_entry.h"

#include <cstdio>
#include <limits>

#include "console/keys.h"
#include "console/line_editor.h"

namespace tomel {
namespace {

// Edits value in a field of `width` digits; shared by both entries. The
// value changes only when the entry ends with KEY_CR on a field of digits
// whose number the type can hold (an empty field is 0).
template <typename Number>
int EnterDecimal(Console& console, Number& value, int column, int row, int width, int widest) {
  if (width < 1 || width > widest) return KEY_CR;

  // Room for any 32-bit value in decimal ("-2147483648") and its NUL, and
  // for the widest field and its NUL.
  char field[16] = {};
  if (value != 0) std::snprintf(field, sizeof field, "%ld", static_cast<long>(value));

  int key = EditLine(console, field, column, row, width);
  if (key == KEY_TAB || key == KEY_ESC) return key;

  // A field that is not all digits, or spells a number too large for the
  // value, is not stored: the caller keeps its old value.
  long long number = 0;
  for (const char* p = field; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return KEY_CR;
    number = number * 10 + (*p - '0');
    if (number > std::numeric_limits<Number>::max()) return KEY_CR;
  }
  if (key == KEY_CR) value = static_cast<Number>(number);
  return key;
}

}  // namespace

int EnterNumber(Console& console, int16_t& value, int column, int row, int width) {
  return EnterDecimal(console, value, column, row, width, 6);
}

int EnterLongNumber(Console& console, int32_t& value, int column, int row, int width) {
  return EnterDecimal(console, value, column, row, width, 10);
}

}  // namespace tomel
