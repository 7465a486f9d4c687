// The terminal backend on a pseudo-terminal whose other end the test plays:
// how start-up finds out whether the terminal draws ambiguous-width
// characters wide, and what it sends to set the terminal up.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/char_width.h"
#include "console/keys.h"
#include "console/screen.h"
#include "console/terminal_backend.h"
#include "support/fake_terminal.h"

namespace tomel {
namespace {

using testing::FakeTerminal;

TEST(TerminalProbeTest, StartUpAsksHowWideTheTerminalDrawsAmbiguousCharacters) {
  FakeTerminal::UseXterm();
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
      // Bracketed paste off is among the last bytes of the end.
      EXPECT_TRUE(terminal.WaitForOutput("\033[?2004l")) << c.answer;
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
  }
}

}  // namespace
}  // namespace tomel
