// What a run makes sure of before it takes the screen: that the data
// directory can be read and (for a run that writes) put on disk, that this
// run alone holds the catalogue, that no temporary file of a run that ended
// in the middle of a replacement is left, and that a save stopped in the
// middle is undone.
#pragma once

#include <cstdio>
#include <string>

#include "store/data_lock.h"
#include "store/file_ops.h"

namespace tomel {

// How a run uses the catalogue: one that only reads it need not be able to
// put the directory on disk, which costs a sync.
enum class CatalogueUse { ReadWrite, ReadOnly };

// directory: the data directory ("" for the current one). true when the
// run may go on, holding lock. Otherwise it has said on errors why not,
// naming the directory and the reason, and the run ends with a failure
// status, having changed nothing. ops: the file operations of the checks
// and of the undo (the tests make them fail). A save stopped in the middle
// is undone whatever the use.
bool OpenCatalogue(const std::string& directory, DataLock& lock, std::FILE* errors,
                   FileOps& ops = SystemFiles(), CatalogueUse use = CatalogueUse::ReadWrite);

// Removes from directory what replacements of KEYWORD.DAT, its backups and
// TOMEL.ENV by runs that have ended left behind: regular files named
// exactly <name>.<pid>-<n>.tmp. Nothing else is touched.
void RemoveStaleTemporaryFiles(const std::string& directory);

}  // namespace tomel
