// The words the check and the repair report in.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "shell/data_paths.h"
#include "shell/printable_text.h"
#include "tools/command_tools.h"

namespace tomel {

// A file of the catalogue by its name alone.
inline std::string FileName(const DataPaths& paths, const std::string& path) {
  return path.substr(paths.directory.size());
}

inline void Report(const ToolIo& io, const std::string& line) {
  std::fprintf(io.out, "%s\n", PrintableText(line).c_str());
}

inline std::string Plural(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace tomel
