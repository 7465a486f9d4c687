// The parts of the terminal backend that need no terminal: the names of the
// curses keys, and the orderly end on a termination signal.
#include <gtest/gtest.h>
#include <signal.h>

#define NCURSES_NOMACROS 1
#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace {
struct CursesCase {
  int code;
  int program_code;  // 0: delivers nothing
};
}  // namespace

// The curses key values, taken before the program's KEY_ names come in.
static const CursesCase kCursesKeys[] = {
    {KEY_UP, 0x1E},   {KEY_DOWN, 0x1F},     {KEY_LEFT, 0x1D},  {KEY_RIGHT, 0x1C},
    {KEY_PPAGE, 0x11}, {KEY_NPAGE, 0x12},   {KEY_IC, 0x16},    {KEY_DC, 0x07},
    {KEY_BACKSPACE, 0x08}, {KEY_HOME, 0x1A}, {KEY_A1, 0x1A},   {KEY_SHOME, 0x0B},
    {KEY_ENTER, 0x0D}, {KEY_F(1), 0x13},    {KEY_END, 0},      {KEY_F(2), 0},
    {KEY_F(12), 0},   {KEY_BTAB, 0},        {KEY_MOUSE, 0},
};

#undef KEY_UP
#undef KEY_DOWN
#undef KEY_LEFT
#undef KEY_RIGHT
#undef KEY_HOME
#undef KEY_HELP

#include "console/keys.h"
#include "console/screen.h"
#include "console/terminal_backend.h"

namespace tomel {
namespace {

TEST(TerminalBackendTest, CursesKeysGiveTheProgramCodes) {
  for (const CursesCase& c : kCursesKeys) {
    EXPECT_EQ(ProgramKeyCode(TerminalKeyFromCurses(c.code)), c.program_code) << c.code;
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
