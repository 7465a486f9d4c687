// The record readers and LoadBook on any six files (odd lengths, NULs,
// bytes that are no Shift-JIS), and the start-up recovery on any journal:
// nothing may crash, every text comes out NUL-terminated, and a record the
// files do not hold reads as empty fields.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "console/backend.h"
#include "console/front_end.h"
#include "console/keys.h"
#include "shell/run_state.h"
#include "store/clock.h"
#include "store/record_files.h"
#include "store/save_journal.h"

namespace {

// Answers every key read at once, so that each message goes by.
class AnswerAll : public tomel::Backend {
 public:
  int ReadKey(const tomel::Console&, bool) override { return tomel::KEY_CR; }
};

const std::string& WorkDirectory() {
  static const std::string directory = [] {
    std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    pattern += "/record-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    return pattern + "/";
  }();
  return directory;
}

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
}

bool AllZero(const char* bytes, size_t size) {
  return std::all_of(bytes, bytes + size, [](char c) { return c == 0; });
}

void CheckTerminated(const tomel::BookRecord& b) {
  Check(b.title[tomel::TITLE_WIDTH] == 0);
  for (const auto& a : b.authors) Check(a[tomel::AUTHOR_WIDTH] == 0);
  Check(b.publisher[tomel::PUBLISHER_WIDTH] == 0);
  Check(b.isbn[tomel::ISBN_WIDTH] == 0);
  for (const auto& n : b.notes) Check(n[tomel::NOTE_WIDTH] == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first seven bytes cut the rest into the six record files and a
  // journal; the eighth says which record files are missing.
  constexpr size_t kHead = 8;
  uint8_t head[kHead] = {};
  std::memcpy(head, data, std::min(size, kHead));
  const uint8_t* rest = data + std::min(size, kHead);
  const size_t rest_size = size - std::min(size, kHead);
  size_t cuts[8] = {0};
  for (int i = 0; i < 7; ++i) cuts[i + 1] = rest_size * head[i] / 255;
  std::sort(cuts + 1, cuts + 8);
  cuts[7] = rest_size;

  tomel::DataPaths paths = tomel::BuildDataPaths(WorkDirectory());
  for (int i = 0; i < tomel::RECORD_FILES; ++i) {
    if (head[7] & (1u << i)) {
      unlink(paths.record_files[i].c_str());
    } else {
      WriteFile(paths.record_files[i], rest + cuts[i], cuts[i + 1] - cuts[i]);
    }
  }
  const std::string journal = tomel::JournalPath(paths);
  if (head[7] & 0x40) {
    WriteFile(journal, rest + cuts[6], cuts[7] - cuts[6]);
    if (tomel::RecoverInterruptedSave(paths)) Check(access(journal.c_str(), F_OK) != 0);
  }

  AnswerAll backend;
  tomel::Console console(backend);
  tomel::FrontEnd fep;
  tomel::FixedClock clock{tomel::Date{2026, 12, 20}};
  tomel::RunState state(console, fep, clock);
  state.paths = paths;

  const int32_t beyond = static_cast<int32_t>(rest_size / 6 + 1);
  for (int32_t n : {0, 1, 2, beyond, 1000, INT32_MAX - 1, INT32_MAX}) {
    std::memset(&state.book, 0x5A, sizeof state.book);
    if (tomel::LoadBook(state, n) == 0) CheckTerminated(state.book);
  }

  // The readers alone, at and beyond the end of the title and note files.
  std::FILE* titles = std::fopen(paths.record_files[tomel::FILE_TITLE].c_str(), "rb");
  std::FILE* notes = std::fopen(paths.record_files[tomel::FILE_NOTES].c_str(), "rb");
  std::FILE* keys = std::fopen(paths.record_files[tomel::FILE_KEYWORDS].c_str(), "rb");
  for (int32_t n : {-1, 0, beyond, INT32_MAX}) {
    tomel::BookRecord& b = state.book;
    std::memset(&b, 0x5A, sizeof b);
    if (titles != nullptr) tomel::ReadTitle(titles, n, b.title);
    if (notes != nullptr) tomel::ReadNotes(notes, n, b.notes);
    if (keys != nullptr) tomel::ReadKeywords(keys, n, b.keywords);
    if (n == INT32_MAX || n < 0) {
      if (titles != nullptr) Check(AllZero(b.title, sizeof b.title));
      if (notes != nullptr) Check(AllZero(&b.notes[0][0], sizeof b.notes));
      if (keys != nullptr)
        Check(std::all_of(b.keywords, b.keywords + 6, [](unsigned char k) { return k == 255; }));
    }
    if (titles != nullptr) Check(b.title[tomel::TITLE_WIDTH] == 0);
  }
  for (std::FILE* f : {titles, notes, keys})
    if (f != nullptr) std::fclose(f);
  return 0;
}
