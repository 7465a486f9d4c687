// A scan over part of the records finds exactly what the scan of them all
// finds there: across the blocks' edges, at the ends of the file and beyond.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "search/keyword_search.h"
#include "search/record_blocks.h"
#include "search/search_fixture.h"
#include "search/text_search.h"

namespace tomel {
namespace {

using testing::Sj;
using testing::TestBook;

class ScanRangeTest : public ::testing::Test, public testing::SearchFixture {
 protected:
  // The ranges looked at for a file of `records` records of `size` bytes.
  static std::vector<std::pair<int32_t, int32_t>> Ranges(int32_t records, int size) {
    // Whole records per block. The ranges are half-open, first included and end not, so {block -
    // 1, block + 2} takes the last record of one block and two of the next, and {7, 7} is empty.
    const int32_t block = SCAN_BLOCK_BYTES / size;
    return {{0, records},
            {0, 1},
            {block - 1, block + 2},
            {block, 2 * block},
            {1, records - 1},
            {records - 1, records},
            {records, records},
            {records - 3, records + 50},
            {records + 5, records + 9},
            {7, 7}};
  }
  // Keeps the order of the whole scan, so the comparisons also demand that a range reports its
  // records in that order.
  static std::vector<int32_t> Within(const std::vector<int32_t>& all, int32_t first, int32_t end) {
    std::vector<int32_t> out;
    for (int32_t r : all)
      if (r >= first && r < end) out.push_back(r);
    return out;
  }
};

TEST_F(ScanRangeTest, TextScanOfARangeFindsWhatTheWholeScanFindsThere) {
  std::mt19937 random(7);
  // 髙 in its NEC-selected and its IBM code.
  const std::vector<std::string> pieces = {
      Sj("猫"), Sj("ｎｅｋｏ"), "Neko", Sj("髙橋"), "\xFB\xFC" + Sj("橋"), "x", Sj("全集")};
  std::vector<TestBook> books(9000);
  for (TestBook& b : books) {
    for (int k = 0; k < 3; ++k) b.title += pieces[random() % pieces.size()];
    // One random author slot and one random note line per book, so that a match may stand anywhere
    // in a record and not just at its start.
    b.authors[random() % AUTHOR_COUNT] = pieces[random() % pieces.size()];
    b.notes[random() % NOTE_LINES] = pieces[random() % pieces.size()];
  }
  Write(books);
  Settings both_off;
  both_off.case_option = OPTION_OFF;
  both_off.width_option = OPTION_OFF;
  const Settings as_set;
  struct Case {
    TextField field;
    // Bytes of one whole record in the field's file, from which Ranges() works out where a block
    // ends; for authors and notes that is all their slots together.
    int record_size;
    std::string key;
    Settings settings;
  } cases[] = {
      {TextField::Title, TITLE_WIDTH, Sj("猫"), as_set},
      {TextField::Title, TITLE_WIDTH, "neko", both_off},
      {TextField::Author, AUTHOR_COUNT * AUTHOR_WIDTH, Sj("髙橋"), as_set},
      {TextField::Note, NOTE_LINES * NOTE_WIDTH, Sj("全集"), both_off},
      {TextField::Note, NOTE_LINES * NOTE_WIDTH, "", as_set},
  };
  for (const Case& c : cases) {
    std::vector<int32_t> all;
    ASSERT_EQ(ForEachTextMatch(state.paths, c.field, c.key, c.settings, state.record_count,
                               [&](int32_t r) {
                                 all.push_back(r);
                                 return true;
                               }),
              0);
    // An empty result would let the comparisons below pass without proving anything.
    ASSERT_GT(all.size(), 100u) << c.key;
    for (const auto& [first, end] : Ranges(state.record_count, c.record_size)) {
      std::vector<int32_t> part;
      // The end is cut to the record count but first is not. Of 9000 records the range 9005..9009
      // is therefore passed as 9005..9000, and the scan must find nothing and still return 0.
      ASSERT_EQ(ForEachTextMatch(state.paths, c.field, c.key, c.settings, first,
                                 std::min(end, state.record_count),
                                 [&](int32_t r) {
                                   part.push_back(r);
                                   return true;
                                 }),
                0);
      EXPECT_EQ(part, Within(all, first, end)) << c.key << " " << first << ".." << end;
    }
  }
}

TEST_F(ScanRangeTest, KeywordScanOfARangeFindsWhatTheWholeScanFindsThere) {
  // Only the keyword file: more records than two of its blocks hold.
  const int32_t records = 2 * (SCAN_BLOCK_BYTES / KEYWORD_COUNT) + 1000;
  std::mt19937 random(11);
  std::string file;
  // A slot gets one of the keywords 0 to 3 about once in three times, so keywords 1 and 2 each
  // fill about one slot in twelve.
  for (int32_t r = 0; r < records; ++r)
    for (int k = 0; k < KEYWORD_COUNT; ++k)
      file.push_back(static_cast<char>(random() % 3 == 0 ? random() % 4 : NO_KEYWORD));
  dir.Write("BK_KEY.DAT", file);
  const unsigned char wanted[2] = {1, 2};
  std::vector<int32_t> all;
  ASSERT_EQ(ForEachKeywordMatch(state.paths, wanted, 2, records,
                                [&](int32_t r) {
                                  all.push_back(r);
                                  return true;
                                }),
            0);
  ASSERT_GT(all.size(), 1000u);
  // The file is two blocks and 1000 records long, so {block, 2 * block} is exactly its middle
  // block and the ranges around its end fall in the short third one.
  for (const auto& [first, end] : Ranges(records, KEYWORD_COUNT)) {
    std::vector<int32_t> part;
    ASSERT_EQ(ForEachKeywordMatch(state.paths, wanted, 2, first, std::min(end, records),
                                  [&](int32_t r) {
                                    part.push_back(r);
                                    return true;
                                  }),
              0);
    EXPECT_EQ(part, Within(all, first, end)) << first << ".." << end;
  }
}

}  // namespace
}  // namespace tomel
