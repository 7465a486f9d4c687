// Keys in, screen out: the backend of the tests.
#pragma once

#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "console/backend.h"
#include "console/screen.h"

namespace tomel::testing {

// Thrown when a dialogue waits for a key the script does not have; the
// message holds the screen as it stood.
struct ScriptExhausted : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class ScriptedBackend : public Backend {
 public:
  // Raw key bytes (program key codes or Shift-JIS bytes).
  ScriptedBackend& Keys(std::string_view bytes);
  ScriptedBackend& Key(int code);
  // UTF-8 text, typed as its Shift-JIS bytes.
  ScriptedBackend& Type(std::string_view utf8);
  // Called when the script reaches this point, before the next key is read
  // (for checks of the screen in the middle of a run).
  ScriptedBackend& Then(std::function<void(const Console&)> check);
  // From this point on, a key wait ends the program as a hang-up does.
  ScriptedBackend& HangUp();

  int ReadKey(const Console& console, bool wait) override;
  void Refresh(const Console& console) override;
  void Finish() override { finished_ = true; }

  // Called with the screen at every refresh outside a key read.
  ScriptedBackend& OnRefresh(std::function<void(const Console&)> check);
  int Refreshes() const { return refreshes_; }

  bool Finished() const { return finished_; }
  std::size_t KeysLeft() const;
  int KeyWaits() const { return waits_; }

 private:
  struct Step {
    int key = 0;  // >= 0: a key byte
    std::function<void(const Console&)> check;
    bool hang_up = false;
  };
  std::deque<Step> script_;
  bool finished_ = false;
  bool terminating_ = false;
  int waits_ = 0;
  int refreshes_ = 0;
  std::function<void(const Console&)> on_refresh_;
};

// The whole screen as UTF-8 text, one line per row, for failure messages.
std::string DumpScreen(const Console& console);

}  // namespace tomel::testing
