// The pauses in the terminal's input, on a pseudo-terminal whose other end
// the test plays and on a clock the test drives: a kana waits kHoldMs for a
// combining mark in a write of its own, and a paste ends by itself only
// after kPasteEndMs without a byte.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "console/codec.h"
#include "console/input_clock.h"
#include "console/keys.h"
#include "console/screen.h"
#include "console/terminal_backend.h"
#include "support/fake_terminal.h"

namespace tomel {
namespace {

using testing::FakeTerminal;

class DrivenClock : public InputClock {
 public:
  long long NowMs() const override { return now_; }
  void Advance(long long ms) { now_ += ms; }

 private:
  std::atomic<long long> now_{1'000'000};
};

class InputTimingTest : public ::testing::Test {
 protected:
  InputTimingTest() {
    FakeTerminal::UseXterm();
    terminal_ = std::make_unique<FakeTerminal>("\033[1;2R");
    backend_ = std::make_unique<TerminalBackend>(terminal_->screen(), terminal_->input(), "UTF-8",
                                                 &clock_);
    console_ = std::make_unique<Console>(*backend_);
    EXPECT_EQ(console_->PollKey(), 0);  // takes the terminal over
  }
  ~InputTimingTest() override { backend_->Finish(); }

  // The key bytes ready now, without waiting.
  std::string Keys() {
    std::string keys;
    for (int key; (key = console_->PollKey()) != 0;) keys += static_cast<char>(key);
    return keys;
  }
  // Types `bytes` and reads what is ready at once.
  std::string Type(const std::string& bytes) {
    terminal_->Type(bytes);
    return Keys();
  }
  // Lets `ms` pass without a byte (the program looks at the input once).
  std::string Pause(long long ms) {
    clock_.Advance(ms);
    return Keys();
  }

  DrivenClock clock_;
  std::unique_ptr<FakeTerminal> terminal_;
  std::unique_ptr<TerminalBackend> backend_;
  std::unique_ptr<Console> console_;
};

const std::string kCr(1, KEY_CR);

TEST_F(InputTimingTest, AKanaWaitsForItsMarkAsLongAsTheHoldAndNoLonger) {
  // The mark in a write of its own within the hold: one character.
  EXPECT_EQ(Type("か"), "");
  EXPECT_EQ(Pause(KeyDecoder::kHoldMs - 1), "");
  EXPECT_EQ(Type("\u3099"), "が"_sj);
  // A kana alone shows by itself once the hold is over; a mark after that
  // is a spacing one.
  EXPECT_EQ(Type("ｶ"), "");
  EXPECT_EQ(Pause(KeyDecoder::kHoldMs - 1), "");
  EXPECT_EQ(Pause(1), "ｶ"_sj);
  EXPECT_EQ(Type("\u309a"), "゜"_sj);
}

TEST_F(InputTimingTest, AWaitForAKeyEndsWhenTheHoldIsOver) {
  // The wait itself must wake for the held kana: nothing else comes. Should
  // it sleep on, a key typed after half a minute ends it, too late.
  std::atomic<bool> woken{false};
  std::atomic<bool> late{false};
  std::thread watchdog([&] {
    for (int i = 0; i < 30000 && !woken; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!woken) {
      late = true;
      terminal_->Send("!");
    }
  });
  EXPECT_EQ(Type("は"), "");
  clock_.Advance(KeyDecoder::kHoldMs - 1);
  std::thread ticker([&] {
    // The hold runs out while the program waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    clock_.Advance(1);
  });
  const int first = console_->WaitKey();
  woken = true;
  ticker.join();
  watchdog.join();
  EXPECT_FALSE(late) << "the kana waited for the next key";
  EXPECT_EQ(first, static_cast<unsigned char>("は"_sj[0]));
}

TEST_F(InputTimingTest, APasteEndsOnlyAfterASecondWithoutAByte) {
  // A paste in several writes with pauses shorter than a second is one
  // paste: its return is text (dropped), not a key.
  EXPECT_EQ(Type("\033[200~ab"), "ab");
  EXPECT_EQ(Pause(300), "");
  EXPECT_EQ(Type("c\r"), "c");
  EXPECT_EQ(Pause(KeyDecoder::kPasteEndMs - 1), "");
  EXPECT_EQ(Type("d\r\033[201~\r"), "d" + kCr);
  // Without its end mark: the next return is a key once a second passed.
  EXPECT_EQ(Type("\033[200~e"), "e");
  EXPECT_EQ(Pause(KeyDecoder::kPasteEndMs - 1), "");
  EXPECT_EQ(Type("\r"), "");
  EXPECT_EQ(Pause(KeyDecoder::kPasteEndMs), "");
  EXPECT_EQ(Type("\r"), kCr);
}

}  // namespace
}  // namespace tomel
