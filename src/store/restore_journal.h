// A backup put back as one change of the catalogue: a stop at any point
// leaves, once the next start has finished what the journal holds, either
// the old catalogue or the restored one, byte for byte.
//
// The backup's files are first copied into TOMEL.RST (a directory in the
// catalogue's own) and put on disk; nothing of the catalogue has changed
// yet, and a start that finds TOMEL.RST without a journal only removes it.
// Then the journal TOMEL.RJL is written (whole, under TOMEL.RJT first) and
// the files change places: each current file goes into the directory kept
// for it (tomel-before-restore-...), the copy takes its name. A start that
// finds the journal does what is left of that, which can be done again any
// number of times, and removes the journal.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "shell/data_paths.h"
#include "store/catalogue_copy.h"
#include "store/file_ops.h"

namespace tomel {

// backup: the backup's directory, with its final '/'. wanted: for each of
// the eight files (CatalogueFileNames), its sum as it was checked, or none
// when the backup has no such file (the catalogue's own then goes aside
// too). before: the name, free in the catalogue's directory, of the
// directory that keeps the current files. false with problem set, the
// catalogue unchanged (or, should the disk fail in the middle, the journal
// left for the next start to finish).
bool RestoreCatalogue(const DataPaths& paths, const std::string& backup,
                      const std::array<std::optional<FileSum>, CATALOGUE_FILES>& wanted,
                      const std::string& before, FileOps& ops, FileProblem& problem);

enum RestoreRecovery {
  RESTORE_NOTHING,   // no restore was stopped here
  RESTORE_FINISHED,  // a stopped restore was finished (or its copy removed)
  RESTORE_FAILED,    // it could not be: the journal stays (problem says why)
  RESTORE_DAMAGED    // TOMEL.RJL is no whole journal: nothing changed
};

// What the start of a run does first: finish a restore stopped after its
// journal was written, or remove the copy of one stopped before.
RestoreRecovery FinishInterruptedRestore(const DataPaths& paths, FileOps& ops,
                                         FileProblem& problem);

}  // namespace tomel
