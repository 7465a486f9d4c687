// One line of a text file.
#pragma once

#include <cstdio>

namespace tomel {

inline constexpr int TEXT_LINE_BUFFER = 256;

// Reads up to a line feed, the end of the file or 256 bytes; keeps at most
// 255 bytes and a NUL in buffer. Returns 0, -1 at the end of the file, or -3
// when 256 bytes came without a line feed (the 256th is dropped).
int ReadTextLine(char (&buffer)[TEXT_LINE_BUFFER], std::FILE* file);

}  // namespace tomel
