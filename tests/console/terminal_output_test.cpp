// What the terminal backend draws on a pseudo-terminal whose other end the
// test plays: every change of the console reaches the terminal.
#include <gtest/gtest.h>

#include <string>

#include "console/codec.h"
#include "console/screen.h"
#include "console/terminal_backend.h"
#include "support/fake_terminal.h"

namespace tomel {
namespace {

using testing::FakeTerminal;

TEST(TerminalOutputTest, AChangeInTheLastColumnAloneIsDrawn) {
  FakeTerminal::UseXterm();
  FakeTerminal terminal("\033[1;2R");
  TerminalBackend backend(terminal.screen(), terminal.input());
  Console console(backend);
  console.PutText(1, 3, "row");
  console.PutText(SCREEN_COLUMNS, 3, "ｱ"_sj);
  EXPECT_EQ(console.PollKey(), 0);  // takes the terminal over and draws
  ASSERT_TRUE(terminal.WaitForOutput("ｱ"));
  for (const char* now : {"ｲ", "ｳ"}) {
    console.PutText(SCREEN_COLUMNS, 3, Utf8ToSjis(now));
    backend.Refresh(console);
    EXPECT_TRUE(terminal.WaitForOutput(now)) << now;
  }
  backend.Finish();
}

}  // namespace
}  // namespace tomel
