// The parts of the terminal backend that need no terminal: the names of the
// curses keys, and the orderly end on a termination signal.
#include <gtest/gtest.h>
#include <signal.h>

#include "console/curses_keys.h"

namespace {
struct CursesCase {
  int code;
  int program_code;  // 0: delivers nothing
};
}  // namespace

// KEY_END, KEY_F and the rest are curses' own names; the ones the program's
// keys reuse come as curses_key constants.
static const CursesCase kCursesKeys[] = {
    {curses_key::kUp, 0x1E},
    {curses_key::kDown, 0x1F},
    {curses_key::kLeft, 0x1D},
    {curses_key::kRight, 0x1C},
    {curses_key::kPageUp, 0x11},
    {curses_key::kPageDown, 0x12},
    {curses_key::kInsert, 0x16},
    {curses_key::kDelete, 0x07},
    {curses_key::kBackspace, 0x08},
    {curses_key::kHome, 0x1A},
    {curses_key::kFind, 0x1A},
    {curses_key::kSelect, 0},
    {curses_key::kShiftHome, 0x0B},
    {curses_key::kEnter, 0x0D},
    {curses_key::kF1, 0x13},
    {KEY_END, 0},
    {KEY_F(2), 0},
    {KEY_F(12), 0},
    {KEY_BTAB, 0},
    {KEY_MOUSE, 0},
};

#include "console/keys.h"
#include "console/screen.h"
#include "console/terminal_backend.h"

namespace tomel {
namespace {

TEST(TerminalBackendTest, CursesKeysGiveTheProgramCodes) {
  for (const CursesCase& c : kCursesKeys) {
    EXPECT_EQ(ProgramKeyCode(TerminalKeyFromCurses(c.code)), c.program_code) << c.code;
  }
  // The suspend key of linux and cygwin (Ctrl-Z) delivers no byte: it suspends.
  EXPECT_EQ(TerminalKeyFromCurses(curses_key::kSuspend), TerminalKey::kSuspend);
}

TEST(TerminalBackendTest, SizeNoticeFoldsOntoTheRowsItHas) {
  using Lines = std::vector<std::string>;
  struct Case {
    int columns, rows;
    Lines lines;
  };
  const Case cases[] = {
      {79, 25, {"Tomel needs a terminal of 80x25 or more (this one is 79x25)."}},
      {30, 10, {"Tomel needs a terminal of", "80x25 or more (this one is", "30x10)."}},
      {26, 24, {"Tomel needs a terminal of", "80x25 or more (this one is", "26x24)."}},
      {8, 3, {"Tomel", "needs a", "terminal"}},
      {4, 4, {"Tome", "l", "need", "s a"}},
      {1, 1, {"T"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SizeNoticeLines(c.columns, c.rows), c.lines) << c.columns;
}

TEST(TerminalBackendTest, CursorReportIsFoundAmongTypedBytes) {
  struct Case {
    std::string input;
    bool found;
    int column;
    std::string rest;
  };
  const Case cases[] = {
      {"\x1b[1;3R", true, 3, ""},
      {"ab\x1b[12;2Rc", true, 2, "abc"},
      // An arrow key typed before the answer stays.
      {"\x1b[A\x1b[25;80R", true, 80, "\x1b[A"},
      {"\x1b[1;3", false, 0, "\x1b[1;3"},
      {"\x1b[1R\x1b[3~", false, 0, "\x1b[1R\x1b[3~"},
      {"", false, 0, ""},
  };
  for (const Case& c : cases) {
    std::string input = c.input;
    int column = 0;
    EXPECT_EQ(TakeCursorReport(input, column), c.found) << c.input;
    EXPECT_EQ(column, c.column) << c.input;
    EXPECT_EQ(input, c.rest) << c.input;
  }
}

TEST(TerminalBackendTest, TerminationSignalEndsTheKeyReadsOnceThenAnswersReturn) {
  struct sigaction before {};
  sigaction(SIGTERM, nullptr, &before);
  for (int sig : {SIGTERM, SIGHUP}) {
    // The terminal is never taken over: the signal is there before the
    // first key read.
    TerminalBackend backend(stdout, stdin);
    Console console(backend);
    raise(sig);
    EXPECT_THROW(console.WaitKey(), TerminationRequested);
    EXPECT_EQ(console.WaitKey(), KEY_CR);
    EXPECT_EQ(console.PollKey(), KEY_CR);
    backend.Finish();
  }
  // Gone with the backend: the signal's own handling is back.
  struct sigaction action {};
  sigaction(SIGTERM, nullptr, &action);
  EXPECT_EQ(action.sa_handler, before.sa_handler);
}

}  // namespace
}  // namespace tomel
