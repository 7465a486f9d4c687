// Where the catalogue lives: the directory of the program file.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace tomel {

inline constexpr int RECORD_FILES = 6;
enum RecordFile { FILE_TITLE, FILE_AUTHORS, FILE_PUBLISHER, FILE_ISBN, FILE_KEYWORDS, FILE_NOTES };

struct DataPaths {
  std::string directory;  // ends in its separator
  std::string keyword_file;
  std::string settings_file;
  std::array<std::string, RECORD_FILES> record_files;
};

// The directory part of a program path, up to and with its last '/'; a
// path without one gives "". A backslash is part of a file name.
std::string ProgramDirectory(std::string_view path);

DataPaths BuildDataPaths(std::string_view directory);

}  // namespace tomel
