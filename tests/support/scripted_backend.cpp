/*
 * Plays a queue of steps to the program: key bytes, screen checks and hang-ups, in the order the
 * test added them. The builder methods append and return the object, so a script can be written as
 * one chain. A key read first works off the steps without a key at the front of the queue, then
 * hands out one byte; a refresh takes nothing from it.
 */
#include "support/scripted_backend.h"

#include "console/codec.h"
#include "support/screen_text.h"

namespace tomel::testing {

ScriptedBackend& ScriptedBackend::Keys(std::string_view bytes) {
  // The cast keeps bytes from 0x80 up positive: as a signed char 0x93 would be -109, and a
  // negative key marks a step without a key.
  for (char ch : bytes) script_.push_back(Step{static_cast<unsigned char>(ch), {}, false});
  return *this;
}

ScriptedBackend& ScriptedBackend::Key(int code) {
  script_.push_back(Step{code & 0xFF, {}, false});
  return *this;
}

ScriptedBackend& ScriptedBackend::Type(std::string_view utf8) {
  return Keys(Utf8ToSjis(utf8));
}

ScriptedBackend& ScriptedBackend::Then(std::function<void(const Console&)> check) {
  script_.push_back(Step{-1, std::move(check), false});
  return *this;
}

ScriptedBackend& ScriptedBackend::HangUp() {
  script_.push_back(Step{-1, {}, true});
  return *this;
}

std::size_t ScriptedBackend::KeysLeft() const {
  std::size_t n = 0;
  for (const auto& s : script_) n += s.key >= 0;
  return n;
}

int ScriptedBackend::ReadKey(const Console& console, bool wait) {
  // Once the hang-up has been thrown, every further read gives a carriage return and leaves the
  // rest of the script untouched.
  if (terminating_) return 0x0D;
  while (!script_.empty() && script_.front().key < 0) {
    // The step leaves the queue before its check runs, so a check that throws is not met again by
    // a later read.
    Step step = std::move(script_.front());
    script_.pop_front();
    if (step.hang_up) {
      terminating_ = true;
      throw TerminationRequested{};
    }
    if (step.check) step.check(console);
  }
  if (script_.empty()) {
    // A read that does not wait still takes a scripted key when there is one; 0 means the script
    // is empty.
    if (!wait) return 0;
    throw ScriptExhausted("the key script ran out; the screen was:\n" + DumpScreen(console));
  }
  ++waits_;
  int key = script_.front().key;
  script_.pop_front();
  return key;
}

void ScriptedBackend::Refresh(const Console& console) {
  ++refreshes_;
  if (on_refresh_) on_refresh_(console);
}

ScriptedBackend& ScriptedBackend::OnRefresh(std::function<void(const Console&)> check) {
  on_refresh_ = std::move(check);
  return *this;
}

std::string DumpScreen(const Console& console) {
  std::string out;
  for (int row = 1; row <= SCREEN_ROWS; ++row) {
    char label[8];
    std::snprintf(label, sizeof label, "%2d|", row);
    out += label + RowText(console, row) + "|\n";
  }
  return out;
}

}  // namespace tomel::testing
