#include "console/text_line.h"

namespace tomel {

int ReadTextLine(char (&buffer)[TEXT_LINE_BUFFER], std::FILE* file) {
  int kept = 0;
  for (int read = 1;; ++read) {
    int c = std::getc(file);
    if (c == EOF) {
      buffer[kept] = '\0';
      return -1;
    }
    if (c == '\n') {
      buffer[kept] = '\0';
      return 0;
    }
    if (read == TEXT_LINE_BUFFER) {
      // The 256th byte of a line without a line feed is lost.
      buffer[kept] = '\0';
      return -3;
    }
    buffer[kept++] = static_cast<char>(c);
  }
}

}  // namespace tomel
