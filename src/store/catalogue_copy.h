// The eight files that make a catalogue (the six record files, the keyword
// dictionary and the options), copied whole and put on disk, for backups
// and their restoring.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <unistd.h>

#include "shell/data_paths.h"
#include "store/file_ops.h"

namespace tomel {

inline constexpr int CATALOGUE_FILES = RECORD_FILES + 2;

// Their names, the record files first, then KEYWORD.DAT and TOMEL.ENV.
const std::array<std::string, CATALOGUE_FILES>& CatalogueFileNames();

// What a file holds, to tell a copy from its original.
struct FileSum {
  uint64_t size = 0;
  uint64_t hash = 0xcbf29ce484222325ULL;  // FNV-1a of its bytes
  bool operator==(const FileSum&) const = default;
};

// Copies the regular file `from` (a link to one is followed) into a new
// file `to` (never through a link, never over anything standing there) and
// puts the copy on disk; sum is what was copied. false with problem set; a copy begun is removed.
bool CopyWholeFile(FileOps& ops, const std::string& from, const std::string& to, FileSum& sum,
                   FileProblem& problem);

// A descriptor closed when a copy is stopped from outside before its own
// Close (the system closes it, as for an ended program).
struct OpenFile {
  int fd = -1;
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
  // Closes through ops; what its Close returns.
  int Close(FileOps& ops) {
    const int result = ops.Close(fd);
    fd = -1;
    return result;
  }
};

// The sum of a regular file (links not followed). false with problem set.
bool SumOfFile(FileOps& ops, const std::string& path, FileSum& sum, FileProblem& problem);

}  // namespace tomel
