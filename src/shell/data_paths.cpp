#include "shell/data_paths.h"

#include "console/sjis.h"

namespace tomel {

std::string ProgramDirectory(std::string_view path) {
  std::size_t cut = 0;  // bytes kept
  std::size_t i = 0;
  while (i < path.size()) {
    auto b = static_cast<unsigned char>(path[i]);
    if (IsLeadByte(b) && i + 1 < path.size() &&
        IsTrailByte(static_cast<unsigned char>(path[i + 1]))) {
      i += 2;  // a 0x5C behind a lead byte is that character's second byte
      continue;  // ('/' is never a second byte, so UTF-8 paths cut right)
    }
    if (b == '\\' || b == '/') cut = i + 1;
    ++i;
  }
  return std::string(path.substr(0, cut));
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
