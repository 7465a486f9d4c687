// ISBN check and display, and the date stamps of the last note line.
#pragma once

#include <string>
#include <string_view>

#include "shell/run_state.h"

namespace tomel {

inline constexpr int ISBN_COLUMN = 62;
inline constexpr int ISBN_ROW = 9;

// 1 for a valid ISBN-10, -3 otherwise.
int CheckIsbn(const char* isbn);
void ShowIsbn(Console& console, const char* isbn);
inline constexpr int ISBN13_WIDTH = 13;
inline constexpr int ISBN13_979 = -4;

// Thirteen characters: 1 for a valid ISBN-13 beginning 978, ISBN13_979 for
// a valid one beginning 979 (it has no ISBN-10), -3 otherwise.
int CheckIsbn13(const char* isbn13);
// The ten characters of the ISBN-10 of a valid 978 ISBN-13.
void Isbn10OfIsbn13(const char* isbn13, char* isbn10);

// Edits the BookRecord's ISBN; KEY_CR, KEY_TAB, KEY_UP, KEY_DOWN or KEY_ESC
// (KEY_DOWN after a refused ISBN). An ISBN-13 beginning 978, typed from the
// first place (hyphens are ignored), is taken as its ISBN-10; one beginning
// 979 is refused with its own message and the entry goes on with it.
int EnterIsbn(RunState& state);
void StartNewBook(RunState& state);

// Writes a stamp into the last note line from its first byte, with its NUL;
// the bytes of the line behind the NUL stay as they were.
void StampLastNoteLine(BookRecord& book, std::string_view stamp);

// "登録日 %4d年 %2d月 %2d日" and "廃棄処理日 %4d年 %2d月 %2d日" in Shift-JIS.
std::string RegistrationStamp(const Date& date);
std::string DiscardStamp(const Date& date);

}  // namespace tomel
