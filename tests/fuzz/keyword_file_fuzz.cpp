// The dictionary loader on any file: it must never crash, every slot must
// come out as a text of at most 20 bytes without line-end bytes, and a table
// written back must read in again as the same table, without a message.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "console/backend.h"
#include "console/front_end.h"
#include "console/keys.h"
#include "keywords/keyword_file.h"
#include "shell/run_state.h"
#include "store/clock.h"

namespace {

// Answers every key read at once, so that each message goes by.
class AnswerAll : public tomel::Backend {
 public:
  int ReadKey(const tomel::Console&, bool) override {
    ++reads;
    return tomel::KEY_CR;
  }
  int reads = 0;
};

const std::string& WorkDirectory() {
  static const std::string directory = [] {
    std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    pattern += "/keyword-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    return pattern + "/";
  }();
  return directory;
}

void RemoveWorkDirectory() {
  for (const char* name : {"KEYWORD.DAT", "COPY.DAT", "KEYWORD.BAK"}) {
    unlink((WorkDirectory() + name).c_str());
  }
  rmdir(WorkDirectory().c_str());
}

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  WorkDirectory();
  std::atexit(RemoveWorkDirectory);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = WorkDirectory() + "KEYWORD.DAT";
  const std::string copy = WorkDirectory() + "COPY.DAT";
  std::FILE* file = std::fopen(input.c_str(), "wb");
  if (!file) return 0;
  if (size > 0) std::fwrite(data, 1, size, file);
  std::fclose(file);

  AnswerAll backend;
  tomel::Console console(backend);
  tomel::FrontEnd fep;
  tomel::FixedClock clock{tomel::Date{2026, 12, 20}};
  tomel::RunState state(console, fep, clock);

  tomel::LoadKeywordFile(state, input);
  Check(backend.reads <= 1);
  Check(state.keywords.unchanged == 1);
  Check(state.keywords.load_was_cut == (backend.reads == 1));
  for (const auto& slot : state.keywords.slots) {
    std::size_t length = strnlen(slot.data(), slot.size());
    Check(length <= tomel::KEYWORD_TEXT_WIDTH);
    Check(!std::memchr(slot.data(), '\r', length) && !std::memchr(slot.data(), '\n', length) &&
          !std::memchr(slot.data(), 0x1A, length));
  }

  // Written back and read in again: the same table.
  tomel::KeywordTable loaded = state.keywords;
  state.keywords.unchanged = 0;
  state.keywords.load_was_cut = false;
  tomel::SaveKeywordFile(state, copy);
  Check(backend.reads <= 1);
  int reads = backend.reads;
  tomel::LoadKeywordFile(state, copy);
  Check(backend.reads == reads);
  Check(state.keywords.slots == loaded.slots);
  return 0;
}
