// The backups tomel backup makes: directories named tomel-YYYYMMDD-HHMMSS
// (a -2, -3 ... behind when a second one is made in the same second), each a
// catalogue of its own with a mark file TOMEL.BKP that says what it holds.
// Only a directory with both the name and the mark counts as one, so that
// --keep never removes anything it did not make.
#pragma once

#include <array>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/catalogue_copy.h"
#include "store/file_ops.h"
#include "tools/command_tools.h"

namespace tomel {

inline constexpr char BACKUP_MARK[] = "TOMEL.BKP";

struct BackupMark {
  std::string made;  // YYYY-MM-DD HH:MM:SS, local time
  std::string from;  // the catalogue's directory
  int faults = 0;    // what tomel check found in it then
  std::array<std::optional<FileSum>, CATALOGUE_FILES> files;  // none: it had no such file
};

// "tomel-YYYYMMDD-HHMMSS" of a local time, with "-N" when suffix > 1.
std::string BackupName(std::time_t when, int suffix = 1, const char* stem = "tomel-");
// Whether a name is one BackupName gives; its order among them in key.
bool IsBackupName(std::string_view name, std::string* key = nullptr);

// The directory with its links resolved, for the mark; as given when it
// cannot be.
std::string Resolved(const std::string& directory);

// The first name of BackupName for the time that nothing stands at in
// directory (with its final '/'); "" when all 99 are taken.
std::string FreeBackupName(const std::string& directory, std::time_t when,
                           const char* stem = "tomel-");

// "YYYY-MM-DD HH:MM:SS" of a local time.
std::string LocalTime(std::time_t when);

// Writes the mark into dir (with its final '/') and puts it on disk.
bool WriteBackupMark(FileOps& ops, const std::string& dir, const BackupMark& mark,
                     FileProblem& problem);
// Reads the mark of dir: nullopt when there is none that reads whole.
std::optional<BackupMark> ReadBackupMark(const std::string& dir);

// The sums of the eight files of dir as they stand (none for a missing
// file); false with problem set when one cannot be read.
bool SumCatalogueFiles(FileOps& ops, const std::string& dir,
                       std::array<std::optional<FileSum>, CATALOGUE_FILES>& sums,
                       FileProblem& problem);

// Removes a backup's files (the eight and the mark) and its directory;
// false, removing nothing, when it holds anything else.
bool RemoveBackup(FileOps& ops, const std::string& dir);

// The operands of backup and restore: a directory that must exist (made
// into place, with its final '/'), then the catalogue's, opened under its
// lock. false with status set after saying why.
bool OpenBesideDirectory(const ToolIo& io, const ParsedArgs& args, const char* what,
                         const std::string& program_path, std::string& place,
                         ToolCatalogue& catalogue, int& status);

}  // namespace tomel
