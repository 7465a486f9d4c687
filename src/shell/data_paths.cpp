#include "shell/data_paths.h"

namespace tomel {

std::string ProgramDirectory(std::string_view path) {
  // On this system a backslash is a character of a file name like any
  // other; only '/' separates (and it is never a byte of a multi-byte
  // character, so the cut falls right in UTF-8 and Shift-JIS names alike).
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

DataPaths BuildDataPaths(std::string_view directory) {
  static constexpr const char* kRecordNames[RECORD_FILES] = {
      "BK_TITL.DAT", "BK_AUTH.DAT", "BK_PUBL.DAT", "BK_ISBN.DAT", "BK_KEY.DAT", "BK_NOTE.DAT"};
  DataPaths paths;
  paths.directory = std::string(directory);
  paths.keyword_file = paths.directory + "KEYWORD.DAT";
  paths.settings_file = paths.directory + "TOMEL.ENV";
  for (int i = 0; i < RECORD_FILES; ++i) paths.record_files[i] = paths.directory + kRecordNames[i];
  return paths;
}

}  // namespace tomel
