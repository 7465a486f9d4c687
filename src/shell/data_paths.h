// Where the catalogue lives: the directory given, or else TOMEL_DIR, the
// directory of the program file, or for an installed program the data home.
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

// What chooses the catalogue when no directory is given.
struct CatalogueEnvironment {
  std::string tomel_dir;      // $TOMEL_DIR, "" when unset
  std::string xdg_data_home;  // $XDG_DATA_HOME, "" when unset
  std::string home;           // $HOME, or the user's home directory
  // The values of this process.
  static CatalogueEnvironment FromProcess();
};

// The catalogue used when no directory is given, as a directory to take as
// if it had been given: TOMEL_DIR when set; otherwise "" for the program
// file's own directory (a copy of the program, or a link to it, opens the
// catalogue beside it), except where that is an installed program's: a
// directory named "bin" holding none of the catalogue's files gives
// ${XDG_DATA_HOME:-~/.local/share}/tomel, so that nothing is written there.
// false with the reason when that data home cannot be named.
bool DefaultCatalogue(std::string_view program_path, const CatalogueEnvironment& env,
                      std::string& directory, std::string& reason);

}  // namespace tomel
