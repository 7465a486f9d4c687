// The only code that knows the real terminal. Standard headers come first,
// then curses, before the program's own headers (see console/curses_keys.h).
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "console/curses_keys.h"

#include "console/cell_renderer.h"
#include "console/char_width.h"
#include "console/keys.h"
#include "console/screen.h"
#include "console/terminal_backend.h"

namespace tomel {
namespace {

// Milliseconds an ESC waits for the rest of an escape sequence before it
// counts as the Esc key.
constexpr int kEscDelayMs = 25;

// Sent after curses has set up the terminal, and after every return from
// the shell: the numeric keypad types its digits (the cursor keys keep the
// mode curses chose for them), and a paste comes between the marks of
// bracketed paste, so that a pasted return or TAB is not taken as a key.
constexpr std::string_view kProgramModes = "\033>\033[?2004h";
// Taken back when the terminal is given back (curses itself resets the
// keypad).
constexpr std::string_view kShellModes = "\033[?2004l";

// How long start-up waits for the terminal to say where its cursor is; a
// terminal that does not answer by then draws ambiguous characters narrow.
constexpr int kProbeWaitMs = 400;

// The console's colour numbers (black, blue, green, cyan, red, magenta,
// yellow, white) as curses colours.
constexpr short kCursesColors[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// rxvt-unicode draws its cursor in the colour it is given, by default the
// terminal's foreground, which is often black: over the program's black
// cells the cursor would not show. While the program runs the cursor is
// white, and afterwards the colour the terminal reported at start-up again.
constexpr std::string_view kCursorColorQuery = "\033]12;?\007";
constexpr std::string_view kProgramCursorColor = "\033]12;white\007";

// What the signal handlers and the last-resort restorers reach. A signal
// handler can see nothing else, so this is the one piece of state outside
// the backend object; there is one terminal per process.
struct SignalFlags {
  volatile sig_atomic_t termination = 0;  // SIGTERM, SIGHUP or SIGINT came
  volatile sig_atomic_t hang_up = 0;      // SIGHUP came
  volatile sig_atomic_t resized = 0;      // SIGWINCH came
  int wake_read = -1;                     // self-pipe: a signal wakes the key wait
  int wake_write = -1;
};
SignalFlags g_signals;

// The bytes that give the terminal back (attributes off, cursor shown,
// keypad off, the terminal's own screen), and the modes it had: written
// from a fatal signal, where curses cannot be called.
struct EmergencyRestore {
  volatile sig_atomic_t armed = 0;
  int out_fd = -1;
  int in_fd = -1;
  char bytes[256] = {};
  std::size_t length = 0;
  std::size_t shell_from = 0;  // where what curses does not send begins
  termios modes{};
  bool have_modes = false;
};
EmergencyRestore g_restore;

constexpr int kOrderlySignals[] = {SIGTERM, SIGHUP, SIGINT, SIGWINCH};
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};
struct sigaction g_old_orderly[std::size(kOrderlySignals)];
struct sigaction g_old_fatal[std::size(kFatalSignals)];
std::terminate_handler g_old_terminate = nullptr;

void OnSignal(int sig) {
  int saved_errno = errno;
  if (sig == SIGWINCH) {
    g_signals.resized = 1;
  } else {
    if (sig == SIGHUP) g_signals.hang_up = 1;
    g_signals.termination = 1;
  }
  if (g_signals.wake_write >= 0) {
    ssize_t ignored = write(g_signals.wake_write, "!", 1);
    (void)ignored;
  }
  errno = saved_errno;
}

// Async-signal-safe: raw bytes and tcsetattr only.
void RestoreFromSignal() {
  if (!g_restore.armed) return;
  g_restore.armed = 0;
  std::size_t done = 0;
  while (done < g_restore.length) {
    ssize_t n = write(g_restore.out_fd, g_restore.bytes + done, g_restore.length - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (g_restore.have_modes) tcsetattr(g_restore.in_fd, TCSANOW, &g_restore.modes);
}

void OnFatalSignal(int sig, siginfo_t* info, void*) {
  RestoreFromSignal();
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
    if (kFatalSignals[i] == sig) sigaction(sig, &g_old_fatal[i], nullptr);
  }
  // A fault repeats when the handler returns and then meets the handler
  // that was there before; a signal sent by someone is raised again.
  if (info == nullptr || info->si_code <= 0) raise(sig);
}

// Bytes for the terminal written past curses (which has sent all it had by
// then: it writes through the descriptor at every update).
void WriteTerminal(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// For exit() and std::terminate: curses may still be called there.
void RestoreAtExit() {
  if (!g_restore.armed) return;
  g_restore.armed = 0;
  curs_set(1);
  endwin();
  WriteTerminal(g_restore.out_fd, std::string_view(g_restore.bytes + g_restore.shell_from,
                                                   g_restore.length - g_restore.shell_from));
}

[[noreturn]] void OnTerminate() {
  RestoreAtExit();
  if (g_old_terminate != nullptr) g_old_terminate();
  std::abort();
}

// Appends a terminfo string without its padding ("$<5>").
void AppendCapability(const char* name) {
  char* cap = tigetstr(const_cast<char*>(name));
  if (cap == nullptr || cap == reinterpret_cast<char*>(-1)) return;
  for (const char* p = cap; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        p = end;
        continue;
      }
    }
    if (g_restore.length < sizeof g_restore.bytes) g_restore.bytes[g_restore.length++] = *p;
  }
}

// extra: what the terminal gets after the capabilities (the screen cleared
// where there is no alternate screen, the cursor's colour given back).
void ArmRestorers(int out_fd, int in_fd, const termios* modes, std::string_view extra) {
  g_restore.out_fd = out_fd;
  g_restore.in_fd = in_fd;
  g_restore.length = 0;
  for (const char* cap : {"sgr0", "cnorm", "rmkx", "rmcup"}) AppendCapability(cap);
  g_restore.shell_from = g_restore.length;
  for (std::string_view bytes : {kShellModes, extra}) {
    for (char c : bytes) {
      if (g_restore.length < sizeof g_restore.bytes) g_restore.bytes[g_restore.length++] = c;
    }
  }
  g_restore.have_modes = modes != nullptr;
  if (modes != nullptr) g_restore.modes = *modes;
  g_restore.armed = 1;

  static bool installed = false;  // process-wide hooks, set once
  if (installed) return;
  installed = true;
  std::atexit(RestoreAtExit);
  g_old_terminate = std::set_terminate(OnTerminate);
  struct sigaction action {};
  action.sa_sigaction = OnFatalSignal;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
    sigaction(kFatalSignals[i], &action, &g_old_fatal[i]);
  }
}

void InstallSignalHandlers() {
  int fds[2];
  if (g_signals.wake_read < 0 && pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
    g_signals.wake_read = fds[0];
    g_signals.wake_write = fds[1];
  }
  // Without SA_RESTART: a signal also ends the wait for a key. Installed
  // before curses starts, so curses keeps its own hands off these signals.
  struct sigaction action {};
  action.sa_handler = OnSignal;
  action.sa_flags = 0;
  sigfillset(&action.sa_mask);
  for (std::size_t i = 0; i < std::size(kOrderlySignals); ++i) {
    sigaction(kOrderlySignals[i], &action, &g_old_orderly[i]);
  }
}

void RemoveSignalHandlers() {
  for (std::size_t i = 0; i < std::size(kOrderlySignals); ++i) {
    sigaction(kOrderlySignals[i], &g_old_orderly[i], nullptr);
  }
}

bool StartsWith(const char* text, std::string_view prefix) {
  return text != nullptr && std::string_view(text).substr(0, prefix.size()) == prefix;
}

}  // namespace

std::vector<std::string> SizeNoticeLines(int columns, int rows) {
  std::string notice = "Tomel needs a terminal of " + std::to_string(SCREEN_COLUMNS) + "x" +
                       std::to_string(SCREEN_ROWS) + " or more (this one is " +
                       std::to_string(columns) + "x" + std::to_string(rows) + ").";
  auto width = static_cast<std::size_t>(std::max(columns, 1));
  std::vector<std::string> lines;
  std::string_view rest = notice;
  while (!rest.empty() && lines.size() < static_cast<std::size_t>(std::max(rows, 1))) {
    std::size_t cut = rest.size() <= width ? rest.size() : rest.rfind(' ', width);
    if (cut == std::string_view::npos || cut == 0) cut = std::min(width, rest.size());
    lines.emplace_back(rest.substr(0, cut));
    rest.remove_prefix(cut);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  }
  return lines;
}

bool TakeColorReport(std::string& input, std::string& color) {
  const std::size_t start = input.find("\033]12;");
  if (start == std::string::npos) return false;
  const std::size_t from = start + 5;
  std::size_t end = from;
  while (end < input.size() && input[end] != '\007' && input[end] != '\033') ++end;
  if (end >= input.size()) return false;
  std::size_t length = input[end] == '\007' ? 1 : 2;
  if (length == 2 && (end + 1 >= input.size() || input[end + 1] != '\\')) return false;
  std::string answer = input.substr(from, end - from);
  input.erase(start, end + length - start);
  // Only a colour as terminals report them is sent back to the terminal.
  if (answer.empty() || answer.size() > 40 || answer == "?") return false;
  for (char c : answer) {
    bool colour = std::isalnum(static_cast<unsigned char>(c)) || c == ':' || c == '/' || c == '#';
    if (!colour) return false;
  }
  color = answer;
  return true;
}

bool TakeCursorReport(std::string& input, int& column) {
  for (std::size_t start = input.find("\033["); start != std::string::npos;
       start = input.find("\033[", start + 1)) {
    std::size_t i = start + 2;
    auto number = [&](int& value) {
      std::size_t first = i;
      value = 0;
      while (i < input.size() && input[i] >= '0' && input[i] <= '9' && i - first < 5) {
        value = value * 10 + (input[i++] - '0');
      }
      return i > first;
    };
    int row = 0;
    int col = 0;
    if (!number(row) || i >= input.size() || input[i++] != ';' || !number(col)) continue;
    if (i >= input.size() || input[i] != 'R') continue;
    column = col;
    input.erase(start, i + 1 - start);
    return true;
  }
  return false;
}

TerminalKey TerminalKeyFromCurses(int code) {
  switch (code) {
    case curses_key::kUp: return TerminalKey::kUp;
    case curses_key::kDown: return TerminalKey::kDown;
    case curses_key::kLeft: return TerminalKey::kLeft;
    case curses_key::kRight: return TerminalKey::kRight;
    case curses_key::kPageUp: return TerminalKey::kPageUp;
    case curses_key::kPageDown: return TerminalKey::kPageDown;
    case curses_key::kInsert: return TerminalKey::kInsert;
    case curses_key::kDelete: return TerminalKey::kDelete;
    case curses_key::kBackspace: return TerminalKey::kBackspace;
    case curses_key::kHome:
    case curses_key::kFind: return TerminalKey::kHome;
    case curses_key::kSelect: return TerminalKey::kIgnored;  // End
    case curses_key::kShiftHome: return TerminalKey::kShiftHome;
    case curses_key::kEnter: return TerminalKey::kEnter;
    case curses_key::kF1: return TerminalKey::kHelp;
    case curses_key::kSuspend: return TerminalKey::kSuspend;
    default: break;
  }
  if (code <= curses_key::kMax) return TerminalKey::kIgnored;
  // Keys the terminal description adds beyond the standard ones, such as
  // the cursor keys with Ctrl or Alt ("kUP5"): the key without its
  // modifier.
  const char* name = keyname(code);
  if (StartsWith(name, "kUP")) return TerminalKey::kUp;
  if (StartsWith(name, "kDN")) return TerminalKey::kDown;
  if (StartsWith(name, "kLFT")) return TerminalKey::kLeft;
  if (StartsWith(name, "kRIT")) return TerminalKey::kRight;
  if (StartsWith(name, "kPRV")) return TerminalKey::kPageUp;
  if (StartsWith(name, "kNXT")) return TerminalKey::kPageDown;
  if (StartsWith(name, "kHOM")) return TerminalKey::kHome;
  if (StartsWith(name, "kDC")) return TerminalKey::kDelete;
  if (StartsWith(name, "kIC")) return TerminalKey::kInsert;
  return TerminalKey::kIgnored;
}

TerminalBackend::TerminalBackend(std::FILE* screen, std::FILE* input, const std::string& codeset,
                                 const InputClock* clock)
    : screen_(screen),
      input_(input),
      input_fd_(fileno(input)),
      clock_(clock != nullptr ? *clock : steady_clock_),
      codeset_(codeset) {
  InstallSignalHandlers();
}

TerminalBackend::~TerminalBackend() {
  Finish();
  RemoveSignalHandlers();
}

bool TerminalBackend::Start() {
  started_ = true;
  termios modes{};
  bool have_modes = tcgetattr(input_fd_, &modes) == 0;
  use_tioctl(TRUE);
  SCREEN* screen = newterm(nullptr, screen_, input_);
  if (screen == nullptr) {
    const char* term = std::getenv("TERM");
    failure_ = std::string("tomel: cannot drive the terminal (TERM=") + (term ? term : "") + ")";
    return false;
  }
  set_term(screen);
  raw();  // no signals from keys, no flow control: Ctrl-C, Ctrl-Q, Ctrl-S are bytes
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  scrollok(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  set_escdelay(kEscDelayMs);
  if (has_colors()) start_color();
  DropEraseExtras();
  writer_ = std::make_unique<ScreenWriter>(
      ReadTerminalControls(), [this](char32_t ch, std::string& out) { codeset_.Encode(ch, out); });
  alternate_screen_ = HasAlternateScreen();
  const std::string term = std::getenv("TERM") != nullptr ? std::getenv("TERM") : "";
  bool urxvt = term.rfind("rxvt-unicode", 0) == 0;
  ArmRestorers(fileno(screen_), input_fd_, have_modes ? &modes : nullptr, ShellExtras());
  WriteTerminal(fileno(screen_), kProgramModes);
  // The terminal is curses' own now, its screen cleared; curses draws no
  // more (the screen writer does), so its own picture is left as it stands.
  wnoutrefresh(stdscr);
  doupdate();
  SetAmbiguousWide(ProbeTerminal(urxvt));
  if (!cursor_color_.empty()) {
    ArmRestorers(fileno(screen_), input_fd_, have_modes ? &modes : nullptr, ShellExtras());
    WriteTerminal(fileno(screen_), kProgramCursorColor);
  }
  screen_up_ = true;
  writer_->Invalidate();
  too_small_ = LINES < SCREEN_ROWS || COLS < SCREEN_COLUMNS;
  if (too_small_) DrawSizeNotice();
  return true;
}

// What the terminal gets after curses has given it back: the screen cleared
// on a terminal without an alternate screen (the program's screen would
// stay above the shell's prompt), and the cursor's colour as it was.
std::string TerminalBackend::ShellExtras() const {
  std::string extra;
  if (!cursor_color_.empty()) extra += "\033]12;" + cursor_color_ + "\007";
  if (!alternate_screen_ && writer_ != nullptr) extra += writer_->Controls().clear_all;
  return extra;
}

// Prints a character of ambiguous width at the start of a row and asks the
// terminal where its cursor went: column 3 means it draws them two columns
// wide. On rxvt-unicode (cursor_color) it first asks for the cursor's
// colour, which a terminal answers before the position. What the user typed
// meanwhile is kept as typed.
bool TerminalBackend::ProbeTerminal(bool cursor_color) {
  const char* request = tigetstr(const_cast<char*>("u7"));
  if (request == nullptr || request == reinterpret_cast<char*>(-1)) request = "\033[6n";
  std::string probe(cursor_color ? kCursorColorQuery : "");
  probe += '\r';
  codeset_.Encode(U'\u2500', probe);
  probe += request;
  WriteTerminal(fileno(screen_), probe);
  std::string input;
  int column = 0;
  bool answered = false;
  int waited = 0;
  while (!(answered = TakeCursorReport(input, column)) && waited < kProbeWaitMs) {
    pollfd fd = {input_fd_, POLLIN, 0};
    constexpr int kStepMs = 20;
    int n = poll(&fd, 1, kStepMs);
    if (n == 0 || (n < 0 && errno == EINTR)) {
      waited += kStepMs;
      continue;
    }
    if (n < 0 || !(fd.revents & POLLIN)) break;
    char buffer[256];
    ssize_t got = read(input_fd_, buffer, sizeof buffer);
    if (got <= 0) break;
    input.append(buffer, static_cast<std::size_t>(got));
  }
  if (cursor_color) TakeColorReport(input, cursor_color_);
  TypeAhead(input);
  return answered && column == 3;
}

// Bytes the terminal sent before the curses layer reads its input go to the
// decoder, character by character.
void TerminalBackend::TypeAhead(std::string_view bytes) {
  if (!codeset_.IsUtf8()) {
    std::u32string text;
    for (char c : bytes) codeset_.Feed(static_cast<unsigned char>(c), text);
    for (char32_t ch : text) decoder_.Char(ch);
    return;
  }
  std::mbstate_t state{};
  while (!bytes.empty()) {
    wchar_t ch = 0;
    std::size_t n = std::mbrtowc(&ch, bytes.data(), bytes.size(), &state);
    if (n == static_cast<std::size_t>(-2)) break;  // cut short
    if (n == static_cast<std::size_t>(-1)) {
      state = std::mbstate_t{};
      n = 1;  // a byte that is not UTF-8
    } else {
      decoder_.Char(static_cast<char32_t>(ch));
      if (n == 0) n = 1;
    }
    bytes.remove_prefix(n);
  }
}

void TerminalBackend::CheckSignals() {
  char drain[64];
  while (g_signals.wake_read >= 0 && read(g_signals.wake_read, drain, sizeof drain) > 0) {
  }
  if (g_signals.resized) {
    g_signals.resized = 0;
    resize_pending_ = true;
  }
  if (g_signals.hang_up) hung_up_ = true;
  if (g_signals.termination) {
    g_signals.termination = 0;
    if (!terminated_) terminate_pending_ = true;
  }
}

void TerminalBackend::ThrowIfTerminating() {
  if (!terminate_pending_) return;
  terminate_pending_ = false;
  terminated_ = true;
  decoder_.ClearBytes();
  throw TerminationRequested{};
}

int TerminalBackend::ReadKey(const Console& console, bool wait) {
  if (terminated_) return KEY_CR;
  CheckSignals();
  ThrowIfTerminating();
  if (decoder_.HasBytes()) return decoder_.PopByte();
  if (!started_ && !Start()) {
    terminated_ = true;
    throw TerminationRequested{};
  }
  if (!screen_up_) return KEY_CR;  // after Finish
  for (;;) {
    ReadAvailable();
    CheckSignals();
    ThrowIfTerminating();
    if (resize_pending_) HandleResize();
    if (too_small_) decoder_.ClearBytes();  // nothing typed blind counts
    if (decoder_.HasBytes()) return decoder_.PopByte();
    Present(console);
    if (!wait) return 0;
    WaitForInput();
  }
}

void TerminalBackend::Refresh(const Console& console) { Present(console); }

// Takes in everything the terminal has sent, without waiting (except for
// the rest of an escape sequence). Once the input has paused, a kana held
// for a combining mark is typed after kHoldMs, a paste without its end mark
// ends after kPasteEndMs, and a typed character that was dropped rings the
// bell.
void TerminalBackend::ReadAvailable() {
  for (;;) {
    wtimeout(stdscr, decoder_.InSequence() ? kEscDelayMs : 0);
    wint_t ch = 0;
    int result = OK;
    if (codeset_.IsUtf8()) {
      result = wget_wch(stdscr, &ch);
    } else {
      // Bytes of the terminal's own character set: curses reads them one
      // by one, the codeset puts them together.
      int byte = wgetch(stdscr);
      if (byte == ERR) {
        result = ERR;
      } else if (byte >= KEY_MIN) {
        result = KEY_CODE_YES;
        ch = static_cast<wint_t>(byte);
      } else {
        std::u32string text;
        codeset_.Feed(static_cast<unsigned char>(byte), text);
        last_input_ms_ = clock_.NowMs();
        for (char32_t c : text) decoder_.Char(c);
        if (decoder_.TakeSuspendRequest()) Suspend();
        continue;
      }
    }
    if (result == ERR) {
      if (!decoder_.InSequence()) {
        long long idle = clock_.NowMs() - last_input_ms_;
        if (decoder_.Holding() && idle >= KeyDecoder::kHoldMs) decoder_.Idle();
        if (decoder_.InPaste() && idle >= KeyDecoder::kPasteEndMs) decoder_.EndPaste();
        if (decoder_.TakeDropped()) Bell();
        return;
      }
      decoder_.Timeout();
      continue;
    }
    last_input_ms_ = clock_.NowMs();
    if (result == KEY_CODE_YES) {
      int code = static_cast<int>(ch);
      // The resize itself comes through SIGWINCH.
      if (code == curses_key::kResize) continue;
      if (!ReplayKeypadKey(code)) decoder_.Key(TerminalKeyFromCurses(code));
    } else {
      decoder_.Char(static_cast<char32_t>(ch));
    }
    if (decoder_.TakeSuspendRequest()) Suspend();
  }
}

// The terminal's bell: a typed character had no Shift-JIS form and was not
// stored.
void TerminalBackend::Bell() {
  if (!screen_up_ || hung_up_) return;
  const char* bell = tigetstr(const_cast<char*>("bel"));
  if (bell == nullptr || bell == reinterpret_cast<char*>(-1)) bell = "\007";
  WriteTerminal(fileno(screen_), bell);
}

// A key that curses named by an application-mode sequence of the keypad
// (the terminal kept its keypad in that mode): the sequence goes to the
// decoder, which reads it as the key's cap. The same name stands for
// different keys on different terminals (ka1 is keypad 7 on xterm, keypad
// 1 on vt100, where keypad 7 is called F9).
bool TerminalBackend::ReplayKeypadKey(int code) {
  char* bound = keybound(code, 0);
  if (bound == nullptr) return false;
  std::string sequence(bound);
  std::free(bound);
  if (!IsKeypadSequence(sequence)) return false;
  for (char c : sequence) decoder_.Char(static_cast<unsigned char>(c));
  return true;
}

// Blocks until a key byte or a signal arrives, or until a held kana or an
// unfinished paste is due.
void TerminalBackend::WaitForInput() {
  int timeout = -1;
  long long idle = clock_.NowMs() - last_input_ms_;
  auto due = [&](int after) {
    int left = static_cast<int>(std::max<long long>(after - idle, 0)) + 1;
    timeout = timeout < 0 ? left : std::min(timeout, left);
  };
  if (decoder_.Holding()) due(KeyDecoder::kHoldMs);
  if (decoder_.InPaste()) due(KeyDecoder::kPasteEndMs);
  pollfd fds[2] = {{input_fd_, POLLIN, 0}, {g_signals.wake_read, POLLIN, 0}};
  int n = poll(fds, g_signals.wake_read >= 0 ? 2 : 1, timeout);
  if (n <= 0) return;  // interrupted by a signal, or due: the caller looks
  bool lost = (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  if (!lost && (fds[0].revents & POLLIN)) {
    // Readable with nothing to read: the terminal has gone.
    int waiting = 0;
    lost = ioctl(input_fd_, FIONREAD, &waiting) != 0 || waiting <= 0;
  }
  if (lost) {
    hung_up_ = true;
    if (!terminated_) terminate_pending_ = true;
  }
}

void TerminalBackend::HandleResize() {
  resize_pending_ = false;
  if (!screen_up_ || hung_up_) return;
  winsize size{};
  if (ioctl(fileno(screen_), TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    resize_term(size.ws_row, size.ws_col);
  }
  // Everything is drawn afresh. Curses draws only the size notice; its
  // picture is left blank and as it stands, so that neither a key read nor
  // the return from the shell shows it again.
  if (!(LINES < SCREEN_ROWS || COLS < SCREEN_COLUMNS)) werase(stdscr);
  wnoutrefresh(stdscr);
  writer_->Invalidate();
  too_small_ = LINES < SCREEN_ROWS || COLS < SCREEN_COLUMNS;
  if (too_small_) DrawSizeNotice();
}

void TerminalBackend::DrawSizeNotice() {
  if (hung_up_) return;
  // Curses draws on a terminal as it believes it: attributes off, its own
  // colours, and the cursor where curses last left it, which is always home
  // (at start-up, and after each notice).
  std::string reset;
  writer_->Release(reset);
  WriteTerminal(fileno(screen_), reset);
  werase(stdscr);
  std::vector<std::string> lines = SizeNoticeLines(COLS, LINES);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    mvwaddnstr(stdscr, static_cast<int>(i), 0, lines[i].c_str(), static_cast<int>(lines[i].size()));
  }
  wmove(stdscr, 0, 0);
  clearok(curscr, TRUE);
  wnoutrefresh(stdscr);
  doupdate();
  WriteTerminal(fileno(screen_), writer_->Controls().cursor_hidden);
  writer_->Invalidate();
}

// Sends what changed since the last time, and the cursor.
void TerminalBackend::Present(const Console& console) {
  if (!screen_up_ || hung_up_ || too_small_) return;
  // A row is rendered again only when its cells changed.
  auto kept = [&](int c, int row) -> Cell& {
    return cells_[static_cast<std::size_t>((row - 1) * SCREEN_COLUMNS + c - 1)];
  };
  for (int row = 1; row <= SCREEN_ROWS; ++row) {
    bool same = rendered_valid_;
    for (int c = 1; same && c <= SCREEN_COLUMNS; ++c) same = console.CellAt(c, row) == kept(c, row);
    if (same) continue;
    for (int c = 1; c <= SCREEN_COLUMNS; ++c) kept(c, row) = console.CellAt(c, row);
    rendered_[static_cast<std::size_t>(row - 1)] = RenderRow(console, row);
  }
  rendered_valid_ = true;
  const ScreenRows& rows = rendered_;
  int column = std::clamp(console.CursorColumn(), 1, SCREEN_COLUMNS);
  int row = std::clamp(console.CursorRow(), 1, SCREEN_ROWS);
  std::string out;
  writer_->Update(rows, column, row, console.CursorVisible(), out);
  WriteTerminal(fileno(screen_), out);
}

// Gives the terminal back to the shell: the program's colours and cursor
// off, then curses' own restoring, then what curses does not know of.
void TerminalBackend::LeaveScreen() {
  std::string out;
  writer_->Leave(out);
  WriteTerminal(fileno(screen_), out);
  curs_set(1);
  endwin();
  WriteTerminal(fileno(screen_), kShellModes);
  WriteTerminal(fileno(screen_), ShellExtras());
}

// Ctrl-Z: the terminal goes back to the shell as it was, the program stops
// (with the rest of its job) and, once continued, draws everything again.
void TerminalBackend::Suspend() {
  if (!screen_up_ || hung_up_) return;
  struct sigaction current {};
  sigaction(SIGTSTP, nullptr, &current);
  if (current.sa_handler == SIG_IGN) return;  // whoever started us does not want it
  LeaveScreen();
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, nullptr);
  kill(0, SIGTSTP);
  sigaction(SIGTSTP, &current, nullptr);
  // Curses takes the terminal back at its first update, and would turn the
  // keypad on again at its next key read; both now, the program's modes
  // after them.
  doupdate();
  keypad(stdscr, TRUE);
  WriteTerminal(fileno(screen_), kProgramModes);
  if (!cursor_color_.empty()) WriteTerminal(fileno(screen_), kProgramCursorColor);
  HandleResize();
}

bool TerminalBackend::TerminalAlive() const {
  termios modes{};
  if (tcgetattr(input_fd_, &modes) != 0) return false;
  pollfd fd = {input_fd_, POLLIN, 0};
  return !(poll(&fd, 1, 0) > 0 && (fd.revents & (POLLHUP | POLLERR | POLLNVAL)));
}

void TerminalBackend::Finish() {
  if (!screen_up_) return;
  screen_up_ = false;
  g_restore.armed = 0;
  // A terminal that has hung up gets nothing more.
  if (TerminalAlive()) LeaveScreen();
}

}  // namespace tomel

// The terminal description is read on its own to check it before anything
// is shown; term.h comes last because of the many macros it defines.
#include <term.h>

namespace tomel {

bool CheckTerminal(std::FILE* screen, std::string& error) {
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    error = "TERM is not set";
    return false;
  }
  int status = 0;
  if (setupterm(term, fileno(screen), &status) != OK) {
    error = std::string("the terminal type \"") + term + "\" is not known";
    return false;
  }
  char* address = tigetstr(const_cast<char*>("cup"));
  bool addressable = address != nullptr && address != reinterpret_cast<char*>(-1);
  del_curterm(cur_term);
  if (!addressable) {
    error = std::string("the terminal type \"") + term + "\" cannot place the cursor";
    return false;
  }
  return true;
}

TerminalControls ReadTerminalControls() {
  auto text = [](const char* cap) {
    std::string out;
    if (cap == nullptr || cap == reinterpret_cast<const char*>(-1)) return out;
    for (const char* p = cap; *p != '\0'; ++p) {
      if (p[0] == '$' && p[1] == '<') {  // padding
        const char* end = std::strchr(p, '>');
        if (end != nullptr) {
          p = end;
          continue;
        }
      }
      out += *p;
    }
    return out;
  };
  auto present = [](const char* cap) {
    return cap != nullptr && cap != reinterpret_cast<const char*>(-1);
  };
  TerminalControls c;
  for (int row = 0; row < SCREEN_ROWS; ++row) {
    for (int column = 0; column < SCREEN_COLUMNS; ++column) {
      c.move_to.push_back(text(tiparm(cursor_address, row, column)));
    }
  }
  if (present(column_address)) {
    for (int column = 0; column < SCREEN_COLUMNS; ++column) {
      c.to_column.push_back(text(tiparm(column_address, column)));
    }
  }
  if (present(parm_right_cursor) || present(cursor_right)) {
    c.right.emplace_back();
    for (int n = 1; n < SCREEN_COLUMNS; ++n) {
      std::string many = present(parm_right_cursor) ? text(tiparm(parm_right_cursor, n)) : "";
      std::string one = n == 1 ? text(cursor_right) : "";
      c.right.push_back(!one.empty() && (many.empty() || one.size() <= many.size()) ? one : many);
    }
  }
  if (present(parm_down_cursor)) {
    c.down.emplace_back();
    for (int n = 1; n < SCREEN_ROWS; ++n) c.down.push_back(text(tiparm(parm_down_cursor, n)));
  }
  c.to_line_start = text(carriage_return);
  c.clear_all = text(clear_screen);
  c.clear_to_end = text(clr_eol);
  c.clears_in_color = back_color_erase;
  c.last_cell_scrolls = auto_right_margin && !eat_newline_glitch;
  c.normal = text(exit_attribute_mode);
  c.original_colors = text(orig_pair);
  c.reverse = text(enter_reverse_mode);
  // Where standout is reverse video, its end ends reverse video alone.
  if (!c.reverse.empty() && text(enter_standout_mode) == c.reverse) {
    c.reverse_off = text(exit_standout_mode);
  }
  c.bold = text(enter_bold_mode);
  if (max_colors >= 8) {
    bool ansi = present(set_a_foreground) && present(set_a_background);
    bool plain = present(set_foreground) && present(set_background);
    for (int n = 0; n < 8 && (ansi || plain); ++n) {
      c.foreground[static_cast<std::size_t>(n)] =
          ansi ? text(tiparm(set_a_foreground, kCursesColors[n])) : text(tiparm(set_foreground, n));
      c.background[static_cast<std::size_t>(n)] =
          ansi ? text(tiparm(set_a_background, kCursesColors[n])) : text(tiparm(set_background, n));
    }
  }
  c.cursor_shown = text(cursor_normal);
  c.cursor_hidden = text(cursor_invisible);
  return c;
}

// Erase to the start of a line, erase characters and repeat are dropped
// from the terminal's description once curses has set up: the screen writer
// never needs them, and some terminals (mlterm) erase too little with them
// on lines of double-width characters, should curses draw.
void TerminalBackend::DropEraseExtras() {
  clr_bol = nullptr;
  erase_chars = nullptr;
  repeat_char = nullptr;
}

bool TerminalBackend::HasAlternateScreen() {
  return enter_ca_mode != nullptr && enter_ca_mode != reinterpret_cast<char*>(-1) &&
         *enter_ca_mode != '\0';
}

}  // namespace tomel
