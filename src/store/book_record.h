// The one book the program holds in memory, and the catalogue's constants.
#pragma once

#include <cstdint>

namespace tomel {

inline constexpr int32_t APPEND_RECORD = -1;
inline constexpr int16_t YEAR_DISCARDED = -1;
inline constexpr unsigned char NO_KEYWORD = 255;
inline constexpr int NOTE_LINES = 8;

inline constexpr int TITLE_WIDTH = 60;
inline constexpr int AUTHOR_WIDTH = 32;
inline constexpr int AUTHOR_COUNT = 3;
inline constexpr int PUBLISHER_WIDTH = 24;
inline constexpr int ISBN_WIDTH = 10;
inline constexpr int KEYWORD_COUNT = 6;
inline constexpr int NOTE_WIDTH = 60;

// Every text has one byte more storage than its width, so that a text of
// full width still ends with a NUL. Bytes behind a text's NUL are kept as
// they stand and go to the files with it.
struct BookRecord {
  char title[TITLE_WIDTH + 1];
  char authors[AUTHOR_COUNT][AUTHOR_WIDTH + 1];
  char publisher[PUBLISHER_WIDTH + 1];
  int16_t year;
  char isbn[ISBN_WIDTH + 1];
  unsigned char keywords[KEYWORD_COUNT];
  char notes[NOTE_LINES][NOTE_WIDTH + 1];
};

}  // namespace tomel
