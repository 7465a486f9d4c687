#include "console/line_editor.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "console/keys.h"
#include "console/sjis.h"

namespace tomel {
namespace {

// The longest text a field can hold; the working copy has room for it, its
// NUL and one spare byte.
constexpr int LONGEST_TEXT = 80;
constexpr int WORK_SIZE = 82;

bool IsEndingKey(int key) {
  return key == KEY_CR || key == KEY_UP || key == KEY_DOWN || key == KEY_TAB || key == KEY_ESC ||
         key == KEY_ROLLUP || key == KEY_ROLLDOWN;
}

// The text being edited and where it stands on the screen.
class Field {
 public:
  Field(Console& console, const char* text, int length, int column, int row, int max)
      : console_(console), column_(column), row_(row), max_(max), length_(length) {
    std::memcpy(work_, text, static_cast<std::size_t>(length));
    work_[length_] = '\0';
    cursor_ = length_;
  }

  void Draw() {
    console_.BlankCells(column_, row_, max_);
    console_.PutText(column_, row_, Text());
  }

  void PlaceCursor() { console_.MoveCursor(column_ + cursor_, row_); }

  void Clear() {
    console_.BlankCells(column_, row_, max_);
    length_ = 0;
    cursor_ = 0;
    work_[0] = '\0';
  }

  void Right() {
    if (cursor_ >= length_) return;
    ++cursor_;
    if (TypeAt(cursor_) == CharType::kSecond) ++cursor_;
  }

  void Left() {
    if (cursor_ <= 0) return;
    --cursor_;
    if (TypeAt(cursor_) == CharType::kSecond) --cursor_;
  }

  void Delete() {
    if (cursor_ >= length_) return;
    // A lead byte without its trail byte (it can only come with the
    // caller's text) is a character of its own.
    int removed = static_cast<int>(CharLengthAt(Text(), static_cast<std::size_t>(cursor_)));
    std::memmove(work_ + cursor_, work_ + cursor_ + removed,
                 static_cast<std::size_t>(length_ - cursor_ - removed + 1));
    length_ -= removed;
    console_.PutText(column_ + cursor_, row_, Text().substr(static_cast<std::size_t>(cursor_)));
    console_.BlankCells(column_ + length_, row_, removed);
  }

  // Types the character of `bytes` (1 or 2 bytes) at the cursor, in
  // overwrite mode; a character that does not fit is refused whole.
  void Type(const unsigned char* bytes, int k) {
    int past_end = std::max(0, cursor_ + k - length_);
    if (length_ + past_end > max_) return;
    for (int i = 0; i < k; ++i) {
      int at = cursor_ + i;
      // Overwriting the first byte of a double-byte character leaves its
      // second byte behind: it becomes a blank.
      if (at < length_ && CharLengthAt(Text(), static_cast<std::size_t>(at)) == 2) {
        work_[at + 1] = ' ';
      }
      work_[at] = static_cast<char>(bytes[i]);
    }
    cursor_ += k;
    length_ += past_end;
    work_[length_] = '\0';
    int start = cursor_ - k;
    console_.PutText(column_ + start, row_, Text().substr(static_cast<std::size_t>(start)));
  }

  void CopyTo(char* text) const { std::memcpy(text, work_, static_cast<std::size_t>(length_) + 1); }

 private:
  std::string_view Text() const {
    return std::string_view(work_, static_cast<std::size_t>(length_));
  }
  CharType TypeAt(int index) const { return CharTypeAt(Text(), static_cast<std::size_t>(index)); }

  Console& console_;
  int column_, row_, max_;
  char work_[WORK_SIZE] = {};
  int length_ = 0;
  int cursor_ = 0;
};

}  // namespace

int EditLine(Console& console, char* text, int column, int row, int max) {
  // No field is wider than the longest text; a text that does not fit its
  // field (or has no NUL within it) ends the edit before anything is drawn.
  if (max < 0) return KEY_CR;
  max = std::min(max, LONGEST_TEXT);
  std::size_t length = BoundedLength(text, static_cast<std::size_t>(max) + 1);
  if (length > static_cast<std::size_t>(max)) return KEY_CR;

  Field field(console, text, static_cast<int>(length), column, row, max);
  field.Draw();
  console.ShowCursor();

  int key = 0;
  int pending = 0;  // a byte read in place of a missing second byte
  do {
    field.PlaceCursor();
    if (pending != 0) {
      key = pending;
      pending = 0;
    } else {
      key = console.WaitKey() & 0xFF;
    }
    auto b = static_cast<unsigned char>(key);
    if (key == KEY_HOME) {
      field.Clear();
    } else if (key == KEY_RIGHT) {
      field.Right();
    } else if (key == KEY_LEFT) {
      field.Left();
    } else if (key == KEY_BS) {
      field.Left();
      field.Delete();
    } else if (key == KEY_DEL) {
      field.Delete();
    } else if (IsControlByte(b)) {
      // Every other control byte, the ending keys among them, does nothing.
    } else if (IsLeadByte(b)) {
      // Both bytes of a double-byte character arrive together. Without a
      // second byte the lead byte is dropped; a byte that cannot be one is
      // taken as a key of its own.
      int second = console.PollKey() & 0xFF;
      auto t = static_cast<unsigned char>(second);
      if (second != 0 && IsTrailByte(t)) {
        const unsigned char bytes[2] = {b, t};
        field.Type(bytes, 2);
      } else {
        pending = second;
      }
    } else {
      field.Type(&b, 1);
    }
  } while (!IsEndingKey(key));

  if (key == KEY_CR) field.CopyTo(text);
  console.HideCursor();
  return key;
}

}  // namespace tomel
