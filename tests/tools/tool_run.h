// Runs the command line of tomel in the test process, its output caught.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/command_line.h"

namespace tomel::testing {

struct ToolResult {
  int status = -1;
  bool handled = false;  // false: the arguments asked for the full screen
  std::string out, err;
};

// Two streams whose text is caught in memory (closed on the way out, also
// when a test stops the program with an exception).
class CaughtStreams {
 public:
  CaughtStreams()
      : out_(open_memstream(&out_buffer_, &out_size_)),
        err_(open_memstream(&err_buffer_, &err_size_)) {}
  ~CaughtStreams() {
    Close();
    std::free(out_buffer_);
    std::free(err_buffer_);
  }
  CaughtStreams(const CaughtStreams&) = delete;
  CaughtStreams& operator=(const CaughtStreams&) = delete;
  std::FILE* out() { return out_; }
  std::FILE* err() { return err_; }
  // Closes the streams and hands over what they caught.
  void Take(std::string& out, std::string& err) {
    Close();
    out.assign(out_buffer_, out_size_);
    err.assign(err_buffer_, err_size_);
  }

 private:
  void Close() {
    if (out_ != nullptr) std::fclose(out_);
    if (err_ != nullptr) std::fclose(err_);
    out_ = err_ = nullptr;
  }
  char *out_buffer_ = nullptr, *err_buffer_ = nullptr;
  std::size_t out_size_ = 0, err_size_ = 0;
  std::FILE* out_;
  std::FILE* err_;
};

// program: the program path the default directory is cut from.
inline ToolResult RunTool(const std::vector<std::string>& args,
                          const std::string& program = "/nonexistent/tomel") {
  ToolResult result;
  CaughtStreams streams;
  std::string directory;
  result.handled =
      RunCommandLine(args, program, streams.out(), streams.err(), result.status, directory);
  streams.Take(result.out, result.err);
  return result;
}

}  // namespace tomel::testing
