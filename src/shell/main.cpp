// The program entry: a full-screen program on the terminal it was started
// from. It reads no arguments; its data lie beside its own file.
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "console/codec.h"
#include "console/front_end.h"
#include "console/terminal_backend.h"
#include "shell/startup.h"
#include "store/clock.h"

namespace {

// The program file's own path as the system knows it; argv[0] when that
// cannot be read.
std::string ProgramPath(const char* argv0) {
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n > 0) return std::string(buffer, static_cast<std::size_t>(n));
  return argv0 != nullptr ? argv0 : "";
}

// Where the full screen goes: standard output when it is the terminal,
// otherwise the controlling terminal itself (standard output then keeps
// only the start-up listing, as a redirection asks).
std::FILE* OpenScreen() {
  if (isatty(STDOUT_FILENO)) return stdout;
  int fd = open("/dev/tty", O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    const char* name = ttyname(STDIN_FILENO);
    if (name != nullptr) fd = open(name, O_WRONLY | O_CLOEXEC | O_NOCTTY);
  }
  return fd >= 0 ? fdopen(fd, "w") : nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (!isatty(STDIN_FILENO)) {
    std::fputs("tomel: standard input is not a terminal; Tomel is a full-screen program "
               "and must be started from one.\n",
               stderr);
    return 1;
  }
  tomel::UseUtf8Locale();
  std::FILE* screen = OpenScreen();
  if (screen == nullptr) {
    std::fputs("tomel: cannot open the terminal for the screen.\n", stderr);
    return 1;
  }
  std::string problem;
  if (!tomel::CheckTerminal(screen, problem)) {
    std::fprintf(stderr, "tomel: %s; Tomel needs a terminal that can place text anywhere.\n",
                 problem.c_str());
    return 1;
  }

  tomel::TerminalBackend backend(screen, stdin);
  tomel::FrontEnd fep;
  tomel::SystemClock clock;
  tomel::ProgramEnvironment env{ProgramPath(argc > 0 ? argv[0] : nullptr), backend, fep, clock,
                                stdout, &tomel::SjisToUtf8};
  int status = tomel::RunProgram(env);
  if (!backend.Failure().empty()) {
    std::fprintf(stderr, "%s\n", backend.Failure().c_str());
    return 1;
  }
  // The listing has no line end of its own: the shell's prompt starts on a
  // line of its own below it.
  if (isatty(STDOUT_FILENO)) std::fputc('\n', stdout);
  return status;
}
