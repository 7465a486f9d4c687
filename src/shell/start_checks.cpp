/*
 * Gets a catalogue directory ready for a run, or refuses it with a message. OpenCatalogue first
 * proves that the directory can be read and, for a writing run, synced; then it takes the lock,
 * and only under the lock does it remove leftovers, finish a stopped restore and undo a stopped
 * save. Once the lock is taken, each refusal releases it before returning, while success leaves it
 * held for the caller.
 */
#include "shell/start_checks.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "keywords/atomic_file.h"
#include "shell/data_paths.h"
#include "shell/printable_text.h"
#include "store/restore_journal.h"
#include "store/save_journal.h"

namespace tomel {
namespace {

// The reason of a failed file operation; EINVAL here comes only from a file
// that is no regular one.
const char* Reason(int error) {
  return error == EINVAL ? "not a regular file" : std::strerror(error);
}

// An empty directory means the current one, so messages name it as ".".
std::string Shown(const std::string& directory) {
  return PrintableText(directory.empty() ? "." : directory);
}

// The names in directory; false with errno when it cannot be read.
bool ListDirectory(const std::string& directory, std::vector<std::string>& names) {
  DIR* listing = ::opendir(directory.empty() ? "." : directory.c_str());
  if (listing == nullptr) return false;
  for (;;) {
    // readdir returns null both at the end and on an error; only errno tells them apart, so it is
    // cleared before each call.
    errno = 0;
    const dirent* entry = ::readdir(listing);
    if (entry == nullptr) break;
    names.emplace_back(entry->d_name);
  }
  const int error = errno;
  ::closedir(listing);
  // closedir may change errno, which the caller still needs for its message.
  errno = error;
  return error == 0;
}

}  // namespace

// The names are collected before the first unlink, so the directory does not change while it is
// being read. A directory that cannot be listed is left alone without a message, and a file that
// cannot be removed does not stop the run.
void RemoveStaleTemporaryFiles(const std::string& directory) {
  std::vector<std::string> names;
  if (!ListDirectory(directory, names)) return;
  // The files written whole: the dictionary, the options, and the
  // dictionary's backups and kept edits under their free names.
  std::vector<std::string> written = {"KEYWORD.DAT", "TOMEL.ENV", "KEYWORD.BAK", "KEYWORD.NEW"};
  // Adds KEYWORD.B01 to KEYWORD.B99 and KEYWORD.N01 to KEYWORD.N99, which with the four names
  // above makes 202.
  for (int i = 1; i < 100; ++i) {
    char ext[8];
    for (char series : {'B', 'N'}) {
      std::snprintf(ext, sizeof ext, ".%c%02d", series, i);
      written.push_back(std::string("KEYWORD") + ext);
    }
  }
  for (const std::string& entry : names) {
    // The cheap suffix test spares other entries the comparison with all 202 names.
    if (!entry.ends_with(".tmp")) continue;
    for (const std::string& name : written) {
      if (!IsStaleTemporaryOf(entry, name)) continue;
      const std::string path = directory + entry;
      struct stat st {};
      // lstat does not follow a symbolic link, so a link with a matching name is no regular file
      // here and stays.
      if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
    }
  }
}

bool OpenCatalogue(const std::string& directory, DataLock& lock, std::FILE* errors, FileOps& ops,
                   CatalogueUse use) {
  const std::string shown = Shown(directory);
  // Only whether the listing succeeds matters here; the names are not used further on.
  std::vector<std::string> names;
  if (!ListDirectory(directory, names)) {
    std::fprintf(errors, "Tomel: cannot read the catalogue directory %s: %s.\n", shown.c_str(),
                 std::strerror(errno));
    return false;
  }
  // Every save puts the directory's entries on disk.
  if (use == CatalogueUse::ReadWrite && !SyncDirectory(ops, directory)) {
    std::fprintf(errors, "Tomel: cannot put the catalogue directory %s on disk: %s.\n",
                 shown.c_str(), std::strerror(errno));
    return false;
  }

  // The lock has to come before the clean-up and the journals below: without it, the temporary
  // files and journal of a save still under way in another run could be taken for leftovers. Busy
  // and failed return without Release, since nothing was taken.
  switch (lock.Acquire(directory)) {
    case DataLock::LOCK_TAKEN:
      break;
    case DataLock::LOCK_BUSY:
      if (!lock.busy_by_file()) {
        std::fprintf(errors, "Tomel: the catalogue in %s is in use by another Tomel.\n",
                     shown.c_str());
      } else {
        const std::string file = PrintableText(DataLock::LockFilePath(directory));
        // The process is named only when its number is known: holder 4711 gives "process 4711,
        // lock file ...", and 0 gives just "lock file ...".
        const std::string holder =
            lock.holder() > 0 ? "process " + std::to_string(lock.holder()) + ", " : "";
        std::fprintf(errors,
                     "Tomel: the catalogue in %s is in use by another Tomel (%slock file %s).\n",
                     shown.c_str(), holder.c_str(), file.c_str());
      }
      return false;
    case DataLock::LOCK_FAILED:
      std::fprintf(errors, "Tomel: cannot lock the catalogue in %s: %s: %s.\n", shown.c_str(),
                   PrintableText(lock.problem().path).c_str(), Reason(lock.problem().error));
      return false;
  }

  RemoveStaleTemporaryFiles(directory);

  // A restore stopped in the middle is finished (or, stopped before its
  // journal, its copy removed) before anything reads the files.
  FileProblem restore_problem;
  // This comes before the undo of a save, which then works on the files as the finished restore
  // leaves them. Failed and damaged share one message; an error of 0 selects "the journal is
  // damaged" as its reason.
  switch (FinishInterruptedRestore(BuildDataPaths(directory), ops, restore_problem)) {
    case RESTORE_NOTHING:
    case RESTORE_FINISHED:
      break;
    case RESTORE_FAILED:
    case RESTORE_DAMAGED:
      std::fprintf(errors,
                   "Tomel: a restore of a backup into %s was stopped in the middle and cannot be "
                   "finished: %s: %s.\n"
                   "Tomel: nothing is changed while TOMEL.RJL stands; it is finished at the first "
                   "start once that is mended.\n",
                   shown.c_str(), PrintableText(restore_problem.path).c_str(),
                   restore_problem.error == 0 ? "the journal is damaged"
                                              : Reason(restore_problem.error));
      lock.Release();
      return false;
  }

  // A save stopped in the middle is undone before anything reads the
  // files; one that cannot be must not have more written over it.
  const Recovery recovery = UndoInterruptedSave(BuildDataPaths(directory), ops);
  // A roll-back cuts nothing without a copy: what lay beyond the files'
  // old ends is the user's to look at.
  std::string kept;
  for (const std::string& name : recovery.kept)
    kept += (kept.empty() ? "" : ", ") + PrintableText(name);
  // Told whatever the result below is, so a run that goes on reports the kept files too.
  if (!kept.empty())
    std::fprintf(errors,
                 "Tomel: a save in %s stopped in the middle was undone; the bytes beyond the "
                 "record files' old ends (the save's unfinished records, or bytes written after "
                 "it) were kept as %s.\n",
                 shown.c_str(), kept.c_str());
  const std::string problem = PrintableText(recovery.problem.path);
  const char* reason = Reason(recovery.problem.error);
  switch (recovery.result) {
    case RECOVERY_NOTHING:
    case RECOVERY_UNDONE:
      // These two results are the only way to true, and the lock stays held.
      return true;
    // The files are already back as they were, yet the run is still refused while the journal
    // stands.
    case RECOVERY_UNDONE_JOURNAL_STAYS:
      std::fprintf(errors,
                   "Tomel: a save in %s stopped in the middle was undone, but its journal cannot "
                   "be removed: %s: %s.\n"
                   "Tomel: the files are as before the save; the journal is removed at the first "
                   "start once that is mended.\n",
                   shown.c_str(), problem.c_str(), reason);
      break;
    case RECOVERY_DAMAGED: {
      const std::string covers = recovery.covers.empty() ? "" : " (" + recovery.covers + ")";
      std::fprintf(errors,
                   "Tomel: a save in %s was stopped in the middle, and its journal %s%s is "
                   "damaged: it cannot be undone.\n"
                   "Tomel: nothing is changed while it stands; 'tomel check --repair %s' keeps it "
                   "under another name and mends the record files.\n",
                   shown.c_str(), problem.c_str(), covers.c_str(), shown.c_str());
      break;
    }
    case RECOVERY_FAILED:
    case RECOVERY_NOT_A_FILE:
      std::fprintf(errors,
                   "Tomel: a save in %s was stopped in the middle and cannot be undone: %s: %s.\n"
                   "Tomel: the files and TOMEL.JNL are left as they are; the save is undone at "
                   "the first start once that is mended.\n",
                   shown.c_str(), problem.c_str(), reason);
      break;
  }
  // Every case that breaks out of the switch ends here, its message already written; the lock is
  // given up so that a later start can take it.
  lock.Release();
  return false;
}

}  // namespace tomel
