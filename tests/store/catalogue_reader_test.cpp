// The records of a list of books read in one go: the bytes that reading
// them one at a time gives, whatever the list's order and gaps, and where
// the files are shorter than the catalogue.
#include "store/catalogue_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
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

constexpr int32_t kBooks = 12000;

// The titles hold every book; the authors stop in the middle of a record,
// the notes short of the end, and there is no keyword file.
DataPaths UnevenCatalogue(const testing::TempDir& dir) {
  const int32_t held[RECORD_FILES] = {kBooks, 9000, kBooks, kBooks, 0, 11000};
  for (int file = 0; file < RECORD_FILES; ++file) {
    if (file == FILE_KEYWORDS) continue;
    std::string bytes;
    for (int32_t n = 0; n < held[file]; ++n) bytes += RecordImage(file, n);
    if (file == FILE_AUTHORS) bytes += RecordImage(file, held[file]).substr(0, 50);
    dir.Write(testing::kRecordFiles[file], bytes);
  }
  return BuildDataPaths(dir.path() + "/");
}

TEST(CatalogueReaderTest, RecordsOfAnyListOfBooksAreThoseReadOneAtATime) {
  testing::TempDir dir;
  const DataPaths paths = UnevenCatalogue(dir);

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

// Mapped blocks give what copied blocks give: across the ends of blocks
// (which lie anywhere within the pages), over a torn record, behind a short
// file and without a file.
TEST(CatalogueReaderTest, MappedBlocksHoldTheBytesOfCopiedOnes) {
  testing::TempDir dir;
  const DataPaths paths = UnevenCatalogue(dir);
  for (int32_t block : {1, 7, 1000, 4096, 20000}) {
    CatalogueReader mapped(block, CatalogueReader::Blocks::kMapped), copied;
    std::string error;
    ASSERT_TRUE(mapped.Open(paths, error)) << error;
    ASSERT_TRUE(copied.Open(paths, error)) << error;
    for (int file = 0; file < RECORD_FILES; ++file) {
      const auto size = static_cast<std::size_t>(RECORD_SIZES[file]);
      for (int32_t n = 0; n < kBooks;) {
        std::string_view run, record;
        ASSERT_TRUE(mapped.Run(file, n, run));
        ASSERT_GE(run.size(), size);
        ASSERT_EQ(run.size() % size, 0u);
        // Each record of the run, then its last record again, from the
        // same block.
        std::size_t at = 0;
        for (; at < run.size() && n < kBooks; at += size, ++n) {
          ASSERT_TRUE(copied.Record(file, n, record));
          ASSERT_EQ(run.substr(at, size), record) << "block " << block << ", file " << file
                                                  << ", book " << n;
        }
        std::string_view again;
        ASSERT_TRUE(mapped.Run(file, n - 1, again));
        ASSERT_EQ(again.data(), run.data() + at - size) << "block " << block;
      }
    }
    EXPECT_TRUE(mapped.Intact());
  }
}

// Readers past the mappings the guard keeps read their files instead.
TEST(CatalogueReaderTest, ReadersBeyondTheGuardedMappingsReadTheirFiles) {
  testing::TempDir dir;
  const DataPaths paths = UnevenCatalogue(dir);
  std::vector<std::unique_ptr<CatalogueReader>> readers;
  for (int i = 0; i < 14; ++i) {  // five mappings each (no keyword file)
    readers.push_back(std::make_unique<CatalogueReader>(100, CatalogueReader::Blocks::kMapped));
    std::string error;
    ASSERT_TRUE(readers.back()->Open(paths, error)) << error;
    for (int file = 0; file < RECORD_FILES; ++file) {
      std::string_view run;
      ASSERT_TRUE(readers.back()->Run(file, 150, run));
      if (file != FILE_KEYWORDS) {  // the keyword file is missing: read in blocks of its own
        ASSERT_EQ(run.size(), 50u * RECORD_SIZES[file]) << "reader " << i << ", file " << file;
      }
      EXPECT_EQ(run.substr(0, RECORD_SIZES[file]),
                file == FILE_KEYWORDS ? std::string(6, static_cast<char>(NO_KEYWORD))
                                      : RecordImage(file, 150))
          << "reader " << i << ", file " << file;
    }
    EXPECT_TRUE(readers.back()->Intact());
  }
}

// A file cut short by someone else while it is mapped: its lost pages read
// as zeros, and the reader no longer vouches for what it gave; the program
// goes on.
TEST(CatalogueReaderTest, AFileCutShortWhileMappedReadsAsZerosAndIsReported) {
  testing::TempDir dir;
  const DataPaths paths = UnevenCatalogue(dir);
  CatalogueReader mapped(kBooks, CatalogueReader::Blocks::kMapped);
  std::string error;
  ASSERT_TRUE(mapped.Open(paths, error)) << error;
  std::string_view run;
  ASSERT_TRUE(mapped.Run(FILE_TITLE, 0, run));
  ASSERT_EQ(run.size(), std::size_t{kBooks} * RECORD_SIZES[FILE_TITLE]);
  EXPECT_EQ(run.substr(0, RECORD_SIZES[FILE_TITLE]), RecordImage(FILE_TITLE, 0));
  EXPECT_TRUE(mapped.Intact());

  ASSERT_EQ(::truncate(paths.record_files[FILE_TITLE].c_str(), 100), 0);
  const std::string_view far = run.substr(run.size() - RECORD_SIZES[FILE_TITLE]);
  EXPECT_EQ(far, std::string(RECORD_SIZES[FILE_TITLE], '\0'));
  EXPECT_FALSE(mapped.Intact());
  // What the file still holds reads as before.
  EXPECT_EQ(run.substr(0, RECORD_SIZES[FILE_TITLE]), RecordImage(FILE_TITLE, 0));

  // A reader of its own starts out intact.
  CatalogueReader other(kBooks, CatalogueReader::Blocks::kMapped);
  ASSERT_TRUE(other.Open(paths, error)) << error;
  ASSERT_TRUE(other.Run(FILE_NOTES, 0, run));
  EXPECT_EQ(run.substr(0, RECORD_SIZES[FILE_NOTES]), RecordImage(FILE_NOTES, 0));
  EXPECT_TRUE(other.Intact());
}

}  // namespace
}  // namespace tomel
