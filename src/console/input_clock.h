// The time the terminal's input is measured by (how long a kana waits for a
// combining mark, how long a paste may bring nothing), behind an interface
// so that tests drive it.
#pragma once

#include <chrono>

namespace tomel {

class InputClock {
 public:
  virtual ~InputClock() = default;
  // Milliseconds since some fixed point; never goes back.
  virtual long long NowMs() const = 0;
};

// The system's steady clock.
class SteadyInputClock : public InputClock {
 public:
  long long NowMs() const override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
};

}  // namespace tomel
