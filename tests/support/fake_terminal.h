// A pseudo-terminal whose other end the test plays: it keeps everything the
// program writes and answers the program's questions (the cursor position,
// the cursor colour) the first time each is asked.
#pragma once

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tomel::testing {

class FakeTerminal {
 public:
  // Each answer: what the program sends, and the terminal's reply (nothing
  // when empty).
  explicit FakeTerminal(std::vector<std::pair<std::string, std::string>> answers);
  // The reply to the cursor position request alone.
  explicit FakeTerminal(std::string position_answer)
      : FakeTerminal({{"\033[6n", std::move(position_answer)}}) {}
  ~FakeTerminal();
  FakeTerminal(const FakeTerminal&) = delete;
  FakeTerminal& operator=(const FakeTerminal&) = delete;

  std::FILE* screen() { return screen_; }
  std::FILE* input() { return input_; }
  std::string Output();

 private:
  void Run();

  std::vector<std::pair<std::string, std::string>> answers_;
  int master_ = -1;
  int slave_ = -1;
  std::FILE* screen_ = nullptr;
  std::FILE* input_ = nullptr;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string output_;
};

}  // namespace tomel::testing
