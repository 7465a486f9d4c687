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
  // TERM=xterm-256color, and the program's locale for it, as start-up sets
  // them: what the backends on a FakeTerminal take.
  static void UseXterm();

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
  // Waits (up to half a minute) until the program has written `text`;
  // false when it never came.
  bool WaitForOutput(const std::string& text);
  // Sends `bytes` as the terminal's keys, in one write, and waits until the
  // program's side can read all of them (once the program has taken the
  // terminal over: before, the line discipline holds back a line without
  // its end). The program must not be reading meanwhile.
  void Type(const std::string& bytes);
  // Sends `bytes` as the terminal's keys and returns at once.
  void Send(const std::string& bytes);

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
