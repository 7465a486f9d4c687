// A small catalogue of stored books for the modification and discard tests,
// written into the six record files as a run of the program leaves them, with
// bytes behind the texts' NULs, so that a rewrite that touches more than it
// should shows.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "shell/data_paths.h"
#include "store/book_record.h"
#include "support/session.h"

namespace tomel::testing {

class Catalogue {
 public:
  // Four books; the fourth is discarded. Book 1 has a registration stamp in
  // note line 8, book 2 bytes behind the NULs of its title, second author
  // and note line 8.
  Catalogue();

  std::vector<BookRecord> books;

  // The six record files' bytes, in the order of the file table.
  std::array<std::string, RECORD_FILES> Files() const;
  void WriteTo(const TempDir& dir) const;
  // Checks that the six files of dir hold exactly this catalogue.
  void Expect(const TempDir& dir) const;
};

// Writes a text into a field from its first byte with its NUL, keeping what
// stands behind it, as the line editor does.
void PutText(char* field, std::string_view utf8);

}  // namespace tomel::testing
