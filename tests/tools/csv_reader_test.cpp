// The CSV stream reads a field the same wherever it stands against the
// edge of the blocks it reads the file in.
#include "tools/csv_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "tools/catalogue_fixture.h"

namespace tomel {
namespace {

using testing::TempDir;

TEST(CsvStreamTest, FieldsAcrossTheBlockEdgeReadWhole) {
  constexpr std::size_t kBlock = 1 << 18;  // the stream's read size
  // A plain field long enough to pass eight bytes at a time, a quoted one
  // with a doubled quote and a separator, a spreadsheet's ="...", an
  // empty one and one of a byte.
  const std::string row = "plain text of a title,\"say \"\"yes\"\", then\",=\"0123\",,x\r\n";
  const std::vector<std::string> fields = {"plain text of a title", "say \"yes\", then",
                                           "=\"0123\"", "", "x"};
  TempDir dir;
  // Each start of the row from 40 bytes before the edge to the edge: every
  // byte of it falls on the edge once.
  for (std::size_t before = 0; before <= 40; ++before) {
    const std::size_t pad = kBlock - row.size() - 1 + before;
    const std::string bytes = std::string(pad, 'p') + "\n" + row + row;
    dir.Write("f.csv", bytes);
    const int fd = open(dir.File("f.csv").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    CsvStream csv(fd, 0, ',', 4096);
    ASSERT_EQ(csv.Next(), CsvStream::RECORD);
    EXPECT_EQ(csv.length(0), pad);
    for (int n = 0; n < 2; ++n) {
      ASSERT_EQ(csv.Next(), CsvStream::RECORD) << before;
      EXPECT_EQ(csv.error(), "") << before;
      ASSERT_EQ(csv.size(), fields.size()) << before;
      for (std::size_t i = 0; i < fields.size(); ++i)
        EXPECT_EQ(csv.field(i), fields[i]) << before << " field " << i;
      EXPECT_EQ(csv.line(), 2 + n);
    }
    EXPECT_EQ(csv.Next(), CsvStream::END);
    close(fd);
  }
}

}  // namespace
}  // namespace tomel
