// The command line of tomel: the directory of the catalogue for the full
// screen, and the subcommands export, import, search, check, duplicates and stats.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "store/clock.h"
#include "store/file_ops.h"

namespace tomel {

// Exit statuses of the subcommands.
inline constexpr int EXIT_DONE = 0;     // done; search: found; check: sound
inline constexpr int EXIT_NO = 1;       // search: nothing found; check: faults
                                        // found; import: rows refused
inline constexpr int EXIT_USAGE = 2;    // the command line is wrong; nothing done
inline constexpr int EXIT_TROUBLE = 3;  // the catalogue is in use, or a file
                                        // could not be read or written
inline constexpr int EXIT_UNSYNCED = 4;  // import: the books are in, but the
                                         // directory could not be synced

// args: the arguments after the program name. Runs a subcommand, --help or
// --version, or reports a usage error, and returns true with the exit
// status in status. Returns false when the arguments ask for the full
// screen: directory is then the DIRECTORY operand, or without one the
// default catalogue of DefaultCatalogue ("" for beside the program file).
bool RunCommandLine(const std::vector<std::string>& args, const std::string& program_path,
                    std::FILE* out, std::FILE* err, int& status, std::string& directory);
// The same with the date and the file operations of the saves given.
bool RunCommandLine(const std::vector<std::string>& args, const std::string& program_path,
                    std::FILE* out, std::FILE* err, int& status, std::string& directory,
                    const Clock& clock, FileOps& files);

// A text argument (not a path) in UTF-8: under a locale whose character
// set is another (EUC-JP, Shift-JIS), converted from it, as the shell
// passes what the user typed; unchanged under UTF-8, C or POSIX, and where
// it does not convert.
std::string ArgumentText(const std::string& argument);

// The path the data directory is taken from when none is given: the program
// as it was started (argv[0]) when that names a path, so that a link to the
// program opens the link's directory; for a bare name, the PATH entry that
// holds it; failing both, the program file itself.
std::string LocateProgram(const char* argv0);

// The directory, made with its parents when missing; its path with a final
// '/'. false with the reason when it cannot be. made, when given, gets the
// directories made, innermost last.
bool EnsureDirectory(const std::string& directory, std::string& path, std::string& reason,
                     std::vector<std::string>* made = nullptr);

}  // namespace tomel
