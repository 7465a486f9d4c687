// The program entry: a full-screen program on the terminal it was started
// from, on the catalogue in the directory given or beside its own file; or
// one of the command-line tools.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console/codec.h"
#include "console/front_end.h"
#include "console/terminal_backend.h"
#include "tools/command_line.h"
#include "shell/printable_text.h"
#include "shell/startup.h"
#include "store/clock.h"

namespace {

// The path the data directory is cut from: beside the program (or the link
// to it that was started), or inside the directory given.
std::string ProgramPath(const std::string& program, const std::string& directory) {
  if (directory.empty()) return program;
  std::string path, reason;
  if (!tomel::EnsureDirectory(directory, path, reason)) {
    std::fprintf(stderr, "tomel: %s\n", tomel::PrintableText(reason).c_str());
    return "";
  }
  return path + "tomel";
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
  const std::string program = tomel::LocateProgram(argc > 0 ? argv[0] : nullptr);
  std::string directory;
  int command_status = 0;
  if (tomel::RunCommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc),
                            program, stdout, stderr, command_status, directory))
    return command_status;
  if (!isatty(STDIN_FILENO)) {
    std::fputs("tomel: standard input is not a terminal; Tomel is a full-screen program "
               "and must be started from one.\n",
               stderr);
    return 1;
  }
  std::string codeset, locale_problem;
  if (!tomel::UseTerminalLocale(codeset, locale_problem)) {
    std::fprintf(stderr, "tomel: %s.\n", locale_problem.c_str());
    return 1;
  }
  std::FILE* screen = OpenScreen();
  if (screen == nullptr) {
    std::fputs("tomel: cannot open the terminal for the screen.\n", stderr);
    return 1;
  }
  std::string problem;
  if (!tomel::CheckTerminal(screen, problem)) {
    std::fprintf(stderr, "tomel: %s; Tomel needs a terminal that can place text anywhere.\n",
                 tomel::PrintableText(problem).c_str());
    return 1;
  }

  tomel::TerminalBackend backend(screen, stdin, codeset);
  tomel::FrontEnd fep;
  tomel::SystemClock clock;
  const std::string program_path = ProgramPath(program, directory);
  if (program_path.empty()) return 1;
  tomel::ProgramEnvironment env{program_path, backend, fep, clock, stdout, &tomel::SjisToUtf8};
  int status = tomel::RunProgram(env);
  if (!backend.Failure().empty()) {
    std::fprintf(stderr, "%s\n", tomel::PrintableText(backend.Failure()).c_str());
    return 1;
  }
  // The listing has no line end of its own: the shell's prompt starts on a
  // line of its own below it.
  if (isatty(STDOUT_FILENO)) std::fputc('\n', stdout);
  return status;
}
