#include "console/text_line.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tomel {
namespace {

// Reads the whole of bytes line by line: each result with the buffer's text.
std::vector<std::pair<int, std::string>> ReadAll(const std::string& bytes) {
  std::FILE* file = std::tmpfile();
  EXPECT_NE(file, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::rewind(file);
  std::vector<std::pair<int, std::string>> lines;
  char buffer[TEXT_LINE_BUFFER];
  for (int guard = 0; guard < 100; ++guard) {
    std::fill(std::begin(buffer), std::end(buffer), '#');
    int result = ReadTextLine(buffer, file);
    std::size_t length = 0;
    while (length < sizeof buffer && buffer[length] != '\0') ++length;
    EXPECT_LT(length, sizeof buffer) << "no NUL in the buffer";
    lines.emplace_back(result, std::string(buffer, length));
    if (result == -1) break;
  }
  std::fclose(file);
  return lines;
}

using Lines = std::vector<std::pair<int, std::string>>;

TEST(ReadTextLineTest, LinesLineEndsAndTheEndOfTheFile) {
  EXPECT_EQ(ReadAll("first\nsecond\n"), (Lines{{0, "first"}, {0, "second"}, {-1, ""}}));
  EXPECT_EQ(ReadAll("first\nno end"), (Lines{{0, "first"}, {-1, "no end"}}));
  EXPECT_EQ(ReadAll(""), (Lines{{-1, ""}}));
  EXPECT_EQ(ReadAll("\n\n"), (Lines{{0, ""}, {0, ""}, {-1, ""}}));
}

TEST(ReadTextLineTest, LongLinesAreCutAt255BytesAndLoseTheir256th) {
  const std::string a255(255, 'a');
  EXPECT_EQ(ReadAll(a255 + "\n"), (Lines{{0, a255}, {-1, ""}}));

  std::string line300;
  for (int i = 0; i < 300; ++i) line300 += static_cast<char>('A' + i % 26);
  EXPECT_EQ(ReadAll(line300 + "\n"),
            (Lines{{-3, line300.substr(0, 255)}, {0, line300.substr(256)}, {-1, ""}}));
  EXPECT_EQ(line300.substr(256).size(), 44u);

  // 256 bytes, then the end: the cut comes first, the end on the next call.
  EXPECT_EQ(ReadAll(std::string(256, 'b')), (Lines{{-3, std::string(255, 'b')}, {-1, ""}}));
}

TEST(ReadTextLineTest, EveryByteValueButTheLineFeedIsData) {
  // 0xFF is no end of file, Ctrl-Z no end of file, CR no line end.
  std::string bytes = "a\xff\x1a\rb\n\xff\n";
  EXPECT_EQ(ReadAll(bytes), (Lines{{0, "a\xff\x1a\rb"}, {0, "\xff"}, {-1, ""}}));

  // A NUL is stored as it comes; the text ends there.
  std::FILE* file = std::tmpfile();
  std::fwrite("ab\0cd\nef\n", 1, 9, file);
  std::rewind(file);
  char buffer[TEXT_LINE_BUFFER];
  EXPECT_EQ(ReadTextLine(buffer, file), 0);
  EXPECT_EQ(std::string(buffer, 6), std::string("ab\0cd\0", 6));
  EXPECT_EQ(ReadTextLine(buffer, file), 0);
  EXPECT_STREQ(buffer, "ef");
  std::fclose(file);
}

}  // namespace
}  // namespace tomel
