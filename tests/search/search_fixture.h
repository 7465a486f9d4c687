// A catalogue directory written book by book, and a run state over it, for
// the tests of the searches.
#pragma once

#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "console/codec.h"
#include "shell/run_state.h"
#include "store/record_files.h"
#include "support/session.h"
#include "support/test_run.h"

namespace tomel::testing {

// A book as the files hold it: Shift-JIS bytes, each text cut or padded
// with NULs to its width.
struct TestBook {
  std::string title;
  std::array<std::string, AUTHOR_COUNT> authors{};
  std::array<std::string, NOTE_LINES> notes{};
  std::array<unsigned char, KEYWORD_COUNT> keywords{NO_KEYWORD, NO_KEYWORD, NO_KEYWORD,
                                                    NO_KEYWORD, NO_KEYWORD, NO_KEYWORD};
  int16_t year = 2001;
};

inline std::string Sj(std::string_view utf8) { return Utf8ToSjis(utf8); }

inline std::string Padded(const std::string& bytes, std::size_t width) {
  std::string out = bytes.substr(0, width);
  out.resize(width, '\0');
  return out;
}

// The six files of the books, in the record layout of the catalogue.
inline std::array<std::string, RECORD_FILES> CatalogueImages(const std::vector<TestBook>& books) {
  std::array<std::string, RECORD_FILES> files;
  for (const TestBook& b : books) {
    files[FILE_TITLE] += Padded(b.title, TITLE_WIDTH);
    for (const auto& a : b.authors) files[FILE_AUTHORS] += Padded(a, AUTHOR_WIDTH);
    files[FILE_PUBLISHER] += Padded("", PUBLISHER_WIDTH);
    files[FILE_PUBLISHER] += static_cast<char>(b.year & 0xFF);
    files[FILE_PUBLISHER] += static_cast<char>((b.year >> 8) & 0xFF);
    files[FILE_ISBN] += std::string(ISBN_WIDTH, '0');
    files[FILE_KEYWORDS].append(reinterpret_cast<const char*>(b.keywords.data()), KEYWORD_COUNT);
    for (const auto& n : b.notes) files[FILE_NOTES] += Padded(n, NOTE_WIDTH);
  }
  return files;
}

inline const char* const kCatalogueFiles[RECORD_FILES] = {
    "BK_TITL.DAT", "BK_AUTH.DAT", "BK_PUBL.DAT", "BK_ISBN.DAT", "BK_KEY.DAT", "BK_NOTE.DAT"};

inline void WriteCatalogue(const TempDir& dir, const std::vector<TestBook>& books) {
  auto files = CatalogueImages(books);
  for (int i = 0; i < RECORD_FILES; ++i) dir.Write(kCatalogueFiles[i], files[i]);
}

struct SearchFixture : TestRun {
  SearchFixture() { state.paths = BuildDataPaths(dir.path() + "/"); }

  void Write(const std::vector<TestBook>& books) {
    WriteCatalogue(dir, books);
    state.record_count = static_cast<int32_t>(books.size());
  }
  void NameKeyword(int slot, std::string_view utf8) {
    std::string sjis = Utf8ToSjis(utf8);
    std::memcpy(state.keywords.slots[static_cast<std::size_t>(slot)].data(), sjis.c_str(),
                sjis.size() + 1);
  }
  std::vector<int32_t> Hits() const {
    if (state.hits.count <= 0) return {};
    return {state.hits.records.begin(), state.hits.records.begin() + state.hits.count};
  }

  TempDir dir;
};

}  // namespace tomel::testing
