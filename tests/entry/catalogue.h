// A small catalogue of stored books for the modification and discard tests,
// written into the six record files as a run of the program leaves them, with
// bytes behind the texts' NULs, so that a rewrite that touches more than it
// should shows.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "console/keys.h"
#include "shell/data_paths.h"
#include "store/book_record.h"
#include "store/store_fixture.h"
#include "support/screen_text.h"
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

inline const std::string kEsc(1, KEY_ESC), kTab(1, KEY_TAB), kHome(1, KEY_HOME), kCr(1, KEY_CR),
    kUp(1, KEY_UP);

// The sample catalogue's files in a directory of their own, with a run state
// pointing at it.
class CatalogueTest : public ::testing::Test, public StoreFixture {
 protected:
  void SetUp() override {
    PutText(state.keywords.slots[0].data(), "小説");
    PutText(state.keywords.slots[2].data(), "文学");
  }
  void Write(const Catalogue& books) {
    books.WriteTo(dir);
    state.record_count = static_cast<int32_t>(books.books.size());
  }
  // Leaves the form of the modification for saving: to the cancel button,
  // up to the register button, return and yes.
  void SaveForm() { keys.Key(KEY_ESC).Key(KEY_UP).Key(KEY_CR).Keys("y"); }
  std::string Row(int row) const { return TrimmedRow(console, row); }

  Catalogue catalogue;
};

}  // namespace tomel::testing
