// The real terminal behind the virtual console: curses draws the console's
// cells, the terminal's keys come back as the program's key codes.
//
// The screen is taken over at the first key read, so that what the program
// wrote to standard output before stays on the terminal's own screen, and it
// is given back (alternate screen off, cursor shown, modes as found) by
// Finish and on every other way out: exit, std::terminate, a fatal signal.
// SIGTERM, SIGHUP and SIGINT end the program in order: the key read that is
// waiting (or the next one) throws TerminationRequested, every read after
// that answers KEY_CR at once.
#pragma once

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "console/backend.h"
#include "console/input_clock.h"
#include "console/key_decoder.h"
#include "console/screen.h"
#include "console/screen_writer.h"
#include "console/terminal_codeset.h"

namespace tomel {

// Whether the terminal named by TERM can be driven full-screen on `screen`;
// error says why not.
bool CheckTerminal(std::FILE* screen, std::string& error);

// The notice shown on a terminal smaller than the screen, folded at blanks
// onto the rows it has (a word wider than the terminal is cut); at most
// `rows` lines of at most `columns` characters.
std::vector<std::string> SizeNoticeLines(int columns, int rows);

// Finds the terminal's answer to a cursor position request (ESC [ row ;
// column R) in `input`: gives its column and takes it out of `input`,
// leaving what was typed around it. False while no whole answer is there.
bool TakeCursorReport(std::string& input, int& column);

// Finds the terminal's answer to a cursor colour request (ESC ] 12 ; colour
// BEL or ST) in `input`: gives the colour and takes the answer out of
// `input`. False while no whole answer is there, or when it names no colour.
bool TakeColorReport(std::string& input, std::string& color);

// The control strings of the terminal description curses has read last
// (newterm or setupterm).
TerminalControls ReadTerminalControls();

// The program's name for a key that curses reports with KEY_CODE_YES.
TerminalKey TerminalKeyFromCurses(int code);

class TerminalBackend : public Backend {
 public:
  // screen: where the full screen goes (the terminal); input: the
  // terminal's input; codeset: the terminal's character set (see
  // UseTerminalLocale); clock: what the pauses in the input are measured
  // by (the steady clock when none). Installs the signal handlers at once.
  TerminalBackend(std::FILE* screen, std::FILE* input, const std::string& codeset = "UTF-8",
                  const InputClock* clock = nullptr);
  ~TerminalBackend() override;
  TerminalBackend(const TerminalBackend&) = delete;
  TerminalBackend& operator=(const TerminalBackend&) = delete;

  int ReadKey(const Console& console, bool wait) override;
  void Refresh(const Console& console) override;
  void Finish() override;

  // Set when the terminal could not be taken over; the program then ended
  // in order at its first key read.
  const std::string& Failure() const { return failure_; }

 private:
  bool Start();
  void CheckSignals();
  void ThrowIfTerminating();
  void ReadAvailable();
  bool ReplayKeypadKey(int code);
  bool ProbeTerminal(bool cursor_color);
  void TypeAhead(std::string_view bytes);
  void WaitForInput();
  void HandleResize();
  void DrawSizeNotice();
  void Present(const Console& console);
  void Bell();
  void LeaveScreen();
  std::string ShellExtras() const;
  void Suspend();
  bool TerminalAlive() const;
  static void DropEraseExtras();
  static bool HasAlternateScreen();

  std::FILE* screen_;
  std::FILE* input_;
  int input_fd_;
  KeyDecoder decoder_;
  SteadyInputClock steady_clock_;
  const InputClock& clock_;
  bool started_ = false;     // Start has run (once)
  bool screen_up_ = false;   // curses owns the terminal
  bool terminated_ = false;  // TerminationRequested was thrown
  bool terminate_pending_ = false;
  bool hung_up_ = false;
  bool resize_pending_ = false;
  bool too_small_ = false;
  bool alternate_screen_ = true;
  long long last_input_ms_ = 0;  // when the terminal last sent something
  TerminalCodeset codeset_;
  std::unique_ptr<ScreenWriter> writer_;
  // The console's cells as last rendered, and what they rendered to.
  std::array<Cell, SCREEN_COLUMNS * SCREEN_ROWS> cells_{};
  ScreenRows rendered_{};
  bool rendered_valid_ = false;
  std::string cursor_color_;  // rxvt-unicode's cursor colour at start-up, to give back
  std::string failure_;
};

}  // namespace tomel
