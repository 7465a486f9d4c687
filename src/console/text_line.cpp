// STUB: replaced by the text line reader.
#include "console/text_line.h"
namespace tomel {
int ReadTextLine(char (&buffer)[TEXT_LINE_BUFFER], std::FILE*) { buffer[0] = 0; return -1; }
}  // namespace tomel
