// Runs the command line of tomel in the test process, its output caught.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/session.h"
#include "tools/command_line.h"

namespace tomel::testing {

struct ToolResult {
  int status = -1;
  bool handled = false;  // false: the arguments asked for the full screen
  std::string out, err;
};

// program: the program path the default directory is cut from. clock and
// files, when given, are the date and the file operations of the saves.
inline ToolResult RunTool(const std::vector<std::string>& args,
                          const std::string& program = "/nonexistent/tomel",
                          const Clock* clock = nullptr, FileOps* files = nullptr) {
  ToolResult result;
  // The streams are closed also when the run is stopped from outside (a
  // test's kill at a file operation).
  struct Streams {
    char *out_buffer = nullptr, *err_buffer = nullptr;
    std::size_t out_size = 0, err_size = 0;
    std::FILE* out = open_memstream(&out_buffer, &out_size);
    std::FILE* err = open_memstream(&err_buffer, &err_size);
    ~Streams() {
      std::fclose(out);
      std::fclose(err);
      std::free(out_buffer);
      std::free(err_buffer);
    }
  } streams;
  std::string directory;
  const SystemClock system_clock;
  result.handled = RunCommandLine(args, program, streams.out, streams.err, result.status, directory,
                                  clock != nullptr ? *clock : system_clock,
                                  files != nullptr ? *files : SystemFiles());
  std::fflush(streams.out);
  std::fflush(streams.err);
  result.out.assign(streams.out_buffer, streams.out_size);
  result.err.assign(streams.err_buffer, streams.err_size);
  return result;
}

// tomel import of bytes, written to books.csv in input, into the
// catalogue at dir.
inline ToolResult ImportBytes(const TempDir& input, const TempDir& dir, const std::string& bytes,
                              const std::vector<std::string>& options = {}) {
  input.Write("books.csv", bytes);
  std::vector<std::string> args = {"import"};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(input.File("books.csv"));
  args.push_back(dir.path());
  return RunTool(args);
}

}  // namespace tomel::testing
