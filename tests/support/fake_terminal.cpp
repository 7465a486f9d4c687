/*
 * Opens a pseudo-terminal pair and runs a thread on the master side that collects what is written
 * to the slave side and replies to the questions it knows. The program's two streams sit on the
 * slave; keys go in through the master. The collected output is shared by the thread and the test
 * under one mutex, and waits look again every millisecond until a deadline.
 */
#include "support/fake_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "console/keys.h"
#include "console/terminal_codeset.h"

namespace tomel::testing {

FakeTerminal::FakeTerminal(std::vector<std::pair<std::string, std::string>> answers)
    : answers_(std::move(answers)) {
  winsize size{};
  size.ws_row = SCREEN_ROWS;
  size.ws_col = SCREEN_COLUMNS;
  EXPECT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
  // The dup gives each stream a descriptor of its own, so the destructor can fclose both without
  // closing one twice.
  screen_ = fdopen(dup(slave_), "w");
  input_ = fdopen(slave_, "r");
  reader_ = std::thread([this] { Run(); });
}

FakeTerminal::~FakeTerminal() {
  // The thread must be joined before the master it polls and reads is closed.
  stop_ = true;
  reader_.join();
  std::fclose(screen_);
  std::fclose(input_);
  close(master_);
}

std::string FakeTerminal::Output() {
  std::lock_guard<std::mutex> lock(mutex_);
  return output_;
}

void FakeTerminal::UseXterm() {
  setenv("TERM", "xterm-256color", 1);
  std::string codeset, problem;
  UseTerminalLocale(codeset, problem);
}

namespace {
constexpr auto kDeadline = std::chrono::seconds(30);
}  // namespace

bool FakeTerminal::WaitForOutput(const std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  while (Output().find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void FakeTerminal::Send(const std::string& bytes) {
  ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

void FakeTerminal::Type(const std::string& bytes) {
  // Bytes already waiting are added to the goal: with 2 queued and 3 sent, the loop below ends
  // once 5 are readable.
  int queued = 0;
  ioctl(slave_, FIONREAD, &queued);
  Send(bytes);
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  for (int now = 0;
       ioctl(slave_, FIONREAD, &now) == 0 && now < queued + static_cast<int>(bytes.size());) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the keys did not arrive";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void FakeTerminal::Run() {
  std::vector<bool> answered(answers_.size(), false);
  while (!stop_) {
    pollfd fd = {master_, POLLIN, 0};
    // The 10 ms limit brings the loop back to stop_ even when nothing is written, so the
    // destructor's join does not hang.
    if (poll(&fd, 1, 10) <= 0) continue;
    char buffer[4096];
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) continue;
    std::lock_guard<std::mutex> lock(mutex_);
    // The search below covers all the output so far, not just this chunk, so a question split over
    // two reads is still found.
    output_.append(buffer, static_cast<std::size_t>(n));
    // Answered in the order asked, as a terminal does.
    for (std::size_t found = 0; found != std::string::npos;) {
      found = std::string::npos;
      // Among the unanswered questions, the one that starts earliest in the output wins. With one
      // found at 40 and another at 12, the one at 12 is answered first, then the outer loop
      // searches again and takes the one at 40.
      std::size_t first = std::string::npos;
      for (std::size_t k = 0; k < answers_.size(); ++k) {
        std::size_t at = answered[k] ? std::string::npos : output_.find(answers_[k].first);
        if (at != std::string::npos && (first == std::string::npos || at < first)) {
          first = at;
          found = k;
        }
      }
      if (found == std::string::npos) break;
      answered[found] = true;
      const std::string& reply = answers_[found].second;
      if (!reply.empty() && write(master_, reply.data(), reply.size()) < 0) ADD_FAILURE();
    }
  }
}

}  // namespace tomel::testing
