// Catalogues written byte by byte, as another program (or an old disk)
// would leave them, for the tests of the command-line tools.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "console/codec.h"
#include "store/store_fixture.h"
#include "support/session.h"

namespace tomel::testing {

struct RawBook {
  std::string title;                     // UTF-8
  std::array<std::string, 3> authors{};  // UTF-8
  std::string publisher;                 // UTF-8
  int16_t year = 1992;
  std::string isbn = std::string(10, '\0');  // the ten stored bytes
  std::array<unsigned char, 6> keywords{255, 255, 255, 255, 255, 255};
  std::array<std::string, 8> notes{};  // UTF-8
};

// A book of a title, a first author, a publisher and a year (the rest
// empty).
inline RawBook BookOf(const std::string& title, const std::string& author,
                      const std::string& publisher = "", int16_t year = 1992) {
  RawBook b;
  b.title = title;
  b.authors[0] = author;
  b.publisher = publisher;
  b.year = year;
  return b;
}

// The six record images of a book.
inline std::array<std::string, 6> RawImages(const RawBook& b) {
  std::array<std::string, 6> r;
  r[0] = Field(b.title, 60);
  for (const auto& a : b.authors) r[1] += Field(a, 32);
  r[2] = Field(b.publisher, 24);
  r[2].push_back(static_cast<char>(static_cast<uint16_t>(b.year) & 0xFF));
  r[2].push_back(static_cast<char>(static_cast<uint16_t>(b.year) >> 8));
  r[3] = b.isbn;
  r[4].assign(b.keywords.begin(), b.keywords.end());
  for (const auto& n : b.notes) r[5] += Field(n, 60);
  return r;
}

inline void WriteCatalogue(const TempDir& dir, const std::vector<RawBook>& books) {
  std::array<std::string, 6> files;
  for (const RawBook& b : books) {
    auto images = RawImages(b);
    for (int i = 0; i < 6; ++i) files[i] += images[i];
  }
  for (int i = 0; i < 6; ++i) dir.Write(kRecordFiles[i], files[i]);
}

// KEYWORD.DAT with the given texts (UTF-8) in slots 0, 1, ...
inline void WriteDictionary(const TempDir& dir, const std::vector<std::string>& words) {
  std::string text;
  for (int i = 0; i < 256; ++i)
    text += (i < static_cast<int>(words.size()) ? Utf8ToSjis(words[i]) : "") + "\r\n";
  dir.Write("KEYWORD.DAT", text);
}

}  // namespace tomel::testing
