// The records of a list of books read in one go: the bytes that reading
// them one at a time gives, whatever the list's order and gaps, and where
// the files are shorter than the catalogue.
#include "store/catalogue_reader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "store/record_files.h"
#include "store/store_fixture.h"

namespace tomel {
namespace {

// Record n of a file: bytes that differ from those of every other record.
std::string RecordImage(int file, int32_t n) {
  std::string r(static_cast<std::size_t>(RECORD_SIZES[file]), '\0');
  for (std::size_t i = 0; i < r.size(); ++i)
    r[i] = static_cast<char>((n * 131 + static_cast<int32_t>(i) * 7 + file) % 251 + 1);
  return r;
}

TEST(CatalogueReaderTest, RecordsOfAnyListOfBooksAreThoseReadOneAtATime) {
  testing::TempDir dir;
  constexpr int32_t kBooks = 12000;
  // The titles hold every book; the authors stop in the middle of a record,
  // the notes short of the end, and there is no keyword file.
  const int32_t held[RECORD_FILES] = {kBooks, 9000, kBooks, kBooks, 0, 11000};
  for (int file = 0; file < RECORD_FILES; ++file) {
    if (file == FILE_KEYWORDS) continue;
    std::string bytes;
    for (int32_t n = 0; n < held[file]; ++n) bytes += RecordImage(file, n);
    if (file == FILE_AUTHORS) bytes += RecordImage(file, held[file]).substr(0, 50);
    dir.Write(testing::kRecordFiles[file], bytes);
  }
  const DataPaths paths = BuildDataPaths(dir.path() + "/");

  std::vector<std::pair<const char*, std::vector<int32_t>>> lists;
  auto every = [](int32_t step, int32_t from = 0) {
    std::vector<int32_t> v;
    for (int32_t n = from; n < kBooks; n += step) v.push_back(n);
    return v;
  };
  lists.push_back({"every book (reads at their longest)", every(1)});
  // 68 titles between two books are read through, 69 skipped (4 KB).
  lists.push_back({"gaps of 68 titles", every(69)});
  lists.push_back({"gaps of 69 titles", every(70)});
  lists.push_back({"gaps of 42 and 43 authors", every(43)});
  lists.push_back({"only the last book", {kBooks - 1}});
  lists.push_back({"across the end of the authors", {8998, 8999, 9000, 9001, 11999}});
  lists.push_back({"descending (a sorted list)", {11999, 9000, 8999, 500, 499, 0}});
  lists.push_back({"a book twice", {7, 7, 8, 7}});
  std::vector<int32_t> random_list;
  std::mt19937 random(3);
  for (int i = 0; i < 3000; ++i) random_list.push_back(static_cast<int32_t>(random() % kBooks));
  lists.push_back({"random", random_list});

  CatalogueReader reader, single;
  std::string error;
  ASSERT_TRUE(reader.Open(paths, error)) << error;
  ASSERT_TRUE(single.Open(paths, error)) << error;
  for (const auto& [name, numbers] : lists)
    for (int file = 0; file < RECORD_FILES; ++file) {
      const auto size = static_cast<std::size_t>(RECORD_SIZES[file]);
      std::string got(numbers.size() * size, '?'), expected;
      ASSERT_TRUE(reader.Records(file, numbers.data(), numbers.size(), got.data()));
      for (int32_t n : numbers) {
        std::string_view r;
        ASSERT_TRUE(single.Record(file, n, r));
        expected += r;
      }
      EXPECT_EQ(got, expected) << name << ", file " << file;
    }
  // The fill: zeros behind the authors' torn record, NO_KEYWORD without a file.
  std::string record(RECORD_SIZES[FILE_AUTHORS], '?');
  const int32_t torn = 9000;
  ASSERT_TRUE(reader.Records(FILE_AUTHORS, &torn, 1, record.data()));
  EXPECT_EQ(record, RecordImage(FILE_AUTHORS, torn).substr(0, 50) + std::string(46, '\0'));
  std::string keywords(RECORD_SIZES[FILE_KEYWORDS], '?');
  ASSERT_TRUE(reader.Records(FILE_KEYWORDS, &torn, 1, keywords.data()));
  EXPECT_EQ(keywords, std::string(6, static_cast<char>(NO_KEYWORD)));
}

}  // namespace
}  // namespace tomel
