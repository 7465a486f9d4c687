// tomel backup: the catalogue's eight files copied, under its lock, into a
// new directory DEST/tomel-YYYYMMDD-HHMMSS, put on disk and checked; with
// --keep N, the oldest of the backups made there beyond N removed.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "shell/printable_text.h"
#include "store/catalogue_copy.h"
#include "store/catalogue_reader.h"
#include "tools/backup_set.h"
#include "tools/command_line.h"
#include "tools/command_tools.h"

namespace tomel {
namespace {

std::string Why(const FileProblem& problem) {
  return problem.path + ": " + std::strerror(problem.error);
}

// Copies the catalogue's files into dir (a new, empty directory), writes
// the mark and puts everything on disk, then reads the copies back and
// checks them as tomel check does: they must say what the catalogue says.
bool FillBackup(const ToolIo& io, const DataPaths& paths, const std::string& dir, BackupMark& mark,
                std::string& reason) {
  FileOps& ops = io.Files();
  FileProblem problem;
  std::vector<std::string> report, copy_report;
  mark.faults = CheckCatalogue(paths, report);
  if (mark.faults < 0) {
    reason = "the catalogue cannot be read";
    return false;
  }
  for (int i = 0; i < CATALOGUE_FILES; ++i) {
    const std::string& name = CatalogueFileNames()[i];
    if (!NameTaken(paths.directory + name)) continue;
    FileSum sum;
    if (!CopyWholeFile(ops, paths.directory + name, dir + name, sum, problem)) {
      reason = Why(problem);
      return false;
    }
    mark.files[i] = sum;
  }
  if (!WriteBackupMark(ops, dir, mark, problem) || !SyncDirectory(ops, dir)) {
    reason = problem.error != 0 ? Why(problem) : dir + ": " + std::strerror(errno);
    return false;
  }
  std::array<std::optional<FileSum>, CATALOGUE_FILES> copied;
  if (!SumCatalogueFiles(ops, dir, copied, problem)) {
    reason = Why(problem);
    return false;
  }
  if (copied != mark.files) {
    reason = "the copies read back differ from the catalogue's files";
    return false;
  }
  if (CheckCatalogue(BuildDataPaths(dir), copy_report) != mark.faults || copy_report != report) {
    reason = "tomel check finds in the copy what it does not find in the catalogue";
    return false;
  }
  return true;
}

// The backups made in dest, oldest first: a directory (not a link) with a
// backup's name and a mark that reads whole.
std::vector<std::string> BackupsIn(const std::string& dest) {
  std::vector<std::pair<std::string, std::string>> found;  // key, name
  if (DIR* listing = ::opendir(dest.c_str())) {
    while (const dirent* entry = ::readdir(listing)) {
      std::string key;
      const std::string name = entry->d_name;
      struct stat st {};
      if (!IsBackupName(name, &key) || ::lstat((dest + name).c_str(), &st) != 0 ||
          !S_ISDIR(st.st_mode) || !ReadBackupMark(dest + name + "/"))
        continue;
      found.emplace_back(key, name);
    }
    ::closedir(listing);
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> names;
  for (auto& [key, name] : found) names.push_back(name);
  return names;
}

void KeepNewest(const ToolIo& io, const std::string& dest, std::size_t keep) {
  const std::vector<std::string> backups = BackupsIn(dest);
  for (std::size_t i = 0; i + keep < backups.size(); ++i) {
    const std::string dir = dest + backups[i] + "/";
    if (RemoveBackup(io.Files(), dir))
      std::fprintf(io.out, "removed %s\n", PrintableText(dest + backups[i]).c_str());
    else
      Complain(io, "kept " + dest + backups[i] + ": it holds files no backup makes");
  }
}

}  // namespace

int RunBackup(const ToolIo& io, const ParsedArgs& args, const std::string& program_path) {
  std::size_t keep = 0;
  for (const std::string& value : args.Values("keep")) {
    keep = 0;
    for (char c : value) keep = c >= '0' && c <= '9' && keep < 100000 ? keep * 10 + (c - '0') : 0;
    if (keep == 0) return UsageError(io, "--keep takes a number of backups from 1");
  }
  std::string dest;
  ToolCatalogue catalogue;
  int status = EXIT_DONE;
  if (!OpenBesideDirectory(io, args, "DEST", program_path, dest, catalogue, status)) return status;
  const DataPaths& paths = catalogue.paths();
  const std::time_t now = std::time(nullptr);
  const std::string name = FreeBackupName(dest, now);
  if (name.empty()) {
    Complain(io, "no free backup name in " + dest);
    return EXIT_TROUBLE;
  }
  // Made under a name no backup has, and renamed once whole and checked.
  const std::string part = dest + "." + name + ".part-" + std::to_string(::getpid()) + "/";
  if (::mkdir(part.c_str(), 0777) != 0) {
    Complain(io, part + ": " + std::strerror(errno));
    return EXIT_TROUBLE;
  }
  BackupMark mark;
  mark.made = LocalTime(now);
  mark.from = Resolved(paths.directory);
  std::string reason;
  FileOps& ops = io.Files();
  if (!FillBackup(io, paths, part, mark, reason) ||
      ops.Rename(part.substr(0, part.size() - 1).c_str(), (dest + name).c_str()) != 0 ||
      !SyncDirectory(ops, dest)) {
    if (reason.empty()) reason = dest + name + ": " + std::strerror(errno);
    if (NameTaken(dest + name)) RemoveBackup(ops, dest + name + "/");
    RemoveBackup(ops, part);
    Complain(io, "no backup was made: " + reason);
    return EXIT_TROUBLE;
  }
  CatalogueReader reader;
  std::string ignored;
  const int32_t books = reader.Open(paths, ignored) ? reader.count() : 0;
  std::fprintf(io.out, "backup of %d book%s in %s\n", books, books == 1 ? "" : "s",
               PrintableText(dest + name).c_str());
  if (mark.faults > 0)
    Complain(io, "the catalogue has " + std::to_string(mark.faults) +
                     (mark.faults == 1 ? " fault" : " faults") +
                     " ('tomel check' names them); the backup holds them as they are");
  if (keep > 0) KeepNewest(io, dest, keep);
  return EXIT_DONE;
}

}  // namespace tomel
