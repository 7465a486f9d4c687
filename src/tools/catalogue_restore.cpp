// tomel restore: a backup checked, the catalogue's current files kept in a
// directory of their own, and the backup's files put in their place as one
// journalled change.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "shell/printable_text.h"
#include "store/catalogue_reader.h"
#include "store/data_lock.h"
#include "store/restore_journal.h"
#include "tools/backup_set.h"
#include "tools/command_line.h"
#include "tools/command_tools.h"

namespace tomel {
namespace {

using Sums = std::array<std::optional<FileSum>, CATALOGUE_FILES>;

bool SameDirectory(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// Whether the backup in dir can be put back; its files' sums into sums.
// A backup with a mark must hold what the mark says; one without (a copy
// made by hand) must be sound as tomel check sees it.
bool CheckBackup(const ToolIo& io, const std::string& dir, Sums& sums) {
  FileProblem problem;
  if (!SumCatalogueFiles(io.Files(), dir, sums, problem)) {
    Complain(io, problem.path + ": " + std::strerror(problem.error));
    return false;
  }
  std::vector<std::string> report;
  const int faults = CheckCatalogue(BuildDataPaths(dir), report);
  const std::optional<BackupMark> mark = ReadBackupMark(dir);
  if (mark) {
    for (int i = 0; i < CATALOGUE_FILES; ++i) {
      if (sums[i] == mark->files[i]) continue;
      Complain(io, dir + CatalogueFileNames()[i] +
                       ": not as the backup made it (changed, cut or gone since " + mark->made +
                       "); nothing restored");
      return false;
    }
    if (faults == mark->faults) return true;
  } else {
    bool any = false;
    for (const auto& sum : sums) any = any || sum.has_value();
    if (!any) {
      Complain(io, dir + ": holds no catalogue files; nothing restored");
      return false;
    }
    if (faults == 0) return true;
  }
  for (const std::string& line : report) Complain(io, dir + ": " + line);
  Complain(io, faults < 0 ? "the backup cannot be read; nothing restored"
                          : "tomel check finds faults in the backup; nothing restored");
  return false;
}

// The files just set aside get a mark of their own, so that they can be
// restored in turn.
void MarkKeptFiles(const ToolIo& io, const DataPaths& paths, const std::string& kept,
                   std::time_t now) {
  BackupMark mark;
  mark.made = LocalTime(now);
  mark.from = Resolved(paths.directory);
  FileProblem problem;
  std::vector<std::string> report;
  mark.faults = CheckCatalogue(BuildDataPaths(kept), report);
  if (mark.faults < 0 || !SumCatalogueFiles(io.Files(), kept, mark.files, problem) ||
      !WriteBackupMark(io.Files(), kept, mark, problem) || !SyncDirectory(io.Files(), kept))
    Complain(io, kept + BACKUP_MARK + " could not be written; the files there are whole");
}

}  // namespace

int RunRestore(const ToolIo& io, const ParsedArgs& args, const std::string& program_path) {
  std::string backup;
  ToolCatalogue catalogue;
  int status = EXIT_DONE;
  if (!OpenBesideDirectory(io, args, "BACKUP", program_path, backup, catalogue, status))
    return status;
  const DataPaths& paths = catalogue.paths();
  if (SameDirectory(backup, paths.directory)) {
    Complain(io, "the backup is the catalogue itself; nothing restored");
    return EXIT_USAGE;
  }
  // Nobody may work on the backup while it is put back.
  DataLock backup_lock;
  if (backup_lock.Acquire(backup) != DataLock::LOCK_TAKEN) {
    Complain(io, backup + " is in use by another Tomel (or cannot be locked); nothing restored");
    return EXIT_TROUBLE;
  }
  Sums sums;
  if (!CheckBackup(io, backup, sums)) return EXIT_NO;

  const std::time_t now = std::time(nullptr);
  const std::string kept = FreeBackupName(paths.directory, now, "tomel-before-restore-");
  FileProblem problem;
  if (kept.empty() ||
      !RestoreCatalogue(paths, backup, sums, kept, io.Files(), problem)) {
    Complain(io, "nothing restored: " + problem.path + ": " +
                     (problem.error != 0 ? std::strerror(problem.error) : "no free name"));
    return EXIT_TROUBLE;
  }
  MarkKeptFiles(io, paths, paths.directory + kept + "/", now);
  CatalogueReader reader;
  std::string ignored;
  const int32_t books = reader.Open(paths, ignored) ? reader.count() : 0;
  std::fprintf(io.out, "restored %d book%s from %s; the files before are kept in %s\n", books,
               books == 1 ? "" : "s", PrintableText(backup).c_str(),
               PrintableText(paths.directory + kept).c_str());
  return EXIT_DONE;
}

}  // namespace tomel
