// The terminal backend on a pseudo-terminal whose other end the test plays:
// how start-up finds out whether the terminal draws ambiguous-width
// characters wide, and what it sends to set the terminal up.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "console/char_width.h"
#include "console/keys.h"
#include "console/screen.h"
#include "console/terminal_backend.h"

namespace tomel {
namespace {

// The terminal's side: reads everything the program writes and, once the
// program has asked where the cursor is, gives `answer` (nothing when
// empty).
class FakeTerminal {
 public:
  explicit FakeTerminal(std::string answer) : answer_(std::move(answer)) {
    winsize size{};
    size.ws_row = SCREEN_ROWS;
    size.ws_col = SCREEN_COLUMNS;
    EXPECT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
    screen_ = fdopen(dup(slave_), "w");
    input_ = fdopen(slave_, "r");
    reader_ = std::thread([this] { Run(); });
  }
  ~FakeTerminal() {
    stop_ = true;
    reader_.join();
    std::fclose(screen_);
    std::fclose(input_);
    close(master_);
  }

  std::FILE* screen() { return screen_; }
  std::FILE* input() { return input_; }
  std::string Output() {
    std::lock_guard<std::mutex> lock(mutex_);
    return output_;
  }

 private:
  void Run() {
    bool answered = false;
    while (!stop_) {
      pollfd fd = {master_, POLLIN, 0};
      if (poll(&fd, 1, 10) <= 0) continue;
      char buffer[4096];
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) continue;
      std::lock_guard<std::mutex> lock(mutex_);
      output_.append(buffer, static_cast<std::size_t>(n));
      if (!answered && output_.find("\033[6n") != std::string::npos) {
        answered = true;
        if (!answer_.empty() && write(master_, answer_.data(), answer_.size()) < 0) ADD_FAILURE();
      }
    }
  }

  std::string answer_;
  int master_ = -1;
  int slave_ = -1;
  std::FILE* screen_ = nullptr;
  std::FILE* input_ = nullptr;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string output_;
};

TEST(TerminalProbeTest, StartUpAsksHowWideTheTerminalDrawsAmbiguousCharacters) {
  setenv("TERM", "xterm-256color", 1);
  std::string codeset, problem;
  UseTerminalLocale(codeset, problem);
  struct Case {
    const char* answer;  // the terminal's reply to the position request
    bool wide;
    std::string typed;  // key bytes typed around the reply, in order
  };
  const Case cases[] = {
      {"\033[1;3R", true, ""},
      {"\033[1;2R", false, ""},
      {"", false, ""},  // no reply: narrow, after a short wait
      // Keys typed at start-up, before and after the reply, are kept.
      {"a\033[A\033[12;3Rb", true, std::string{'a', KEY_UP, 'b'}},
  };
  for (const Case& c : cases) {
    std::string output;
    {
      FakeTerminal terminal(c.answer);
      TerminalBackend backend(terminal.screen(), terminal.input());
      Console console(backend);
      std::string typed;
      for (int key; (key = console.PollKey()) != 0;) typed += static_cast<char>(key);
      EXPECT_EQ(AmbiguousWide(), c.wide) << c.answer;
      EXPECT_EQ(typed, c.typed) << c.answer;
      backend.Finish();
      usleep(50 * 1000);  // the last bytes reach the terminal's side
      output = terminal.Output();
    }
    SetAmbiguousWide(false);
    // The probe: a character of ambiguous width at the start of a row,
    // then the question; the keypad left numeric and bracketed paste on,
    // both given back at the end.
    EXPECT_NE(output.find("\r\u2500\033[6n"), std::string::npos) << c.answer;
    std::size_t keypad = output.find("\033[?1h\033=");
    std::size_t numeric = output.find("\033>\033[?2004h");
    EXPECT_TRUE(keypad != std::string::npos && numeric != std::string::npos && keypad < numeric)
        << c.answer;
    EXPECT_NE(output.rfind("\033[?2004l"), std::string::npos) << c.answer;
  }
}

}  // namespace
}  // namespace tomel
