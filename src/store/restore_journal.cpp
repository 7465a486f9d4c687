/*
 * Replaces the catalogue's files with a backup's by renames that can be repeated after a stop.
 * RestoreCatalogue clears leftovers, Stage copies the backup's files and compares their sums,
 * WriteJournal records the plan and Apply carries it out. FinishInterruptedRestore reaches the
 * same Apply with a plan decoded from the journal, so a fresh restore and a resumed one share one
 * path. The directory syncs between the stages keep their order on disk too.
 */
#include "store/restore_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace tomel {
namespace {

constexpr char kJournal[] = "TOMEL.RJL";
constexpr char kJournalPart[] = "TOMEL.RJT";
constexpr char kStaging[] = "TOMEL.RST";
constexpr char kHead[] = "TOMEL restore 1\n";
// Size of the read buffer. With eight files Encode writes 61 bytes plus the length of the kept
// directory's name.
constexpr std::size_t kMostJournal = 4096;

struct RestorePlan {
  std::string before;                       // a name in the catalogue's directory
  // False means that the current file goes aside and nothing takes its place.
  std::array<bool, CATALOGUE_FILES> staged{};  // the backup has the file
};

std::string Staging(const DataPaths& paths) { return paths.directory + kStaging + "/"; }

// Takes errno as it stands, so it has to run before any cleanup call that could change it.
bool Fail(FileProblem& problem, const std::string& path) {
  problem = FileProblem{path, errno};
  return false;
}

// lstat does not follow a symbolic link, so a link is never taken for the file or directory it
// points to. A missing name gives false.
bool IsKind(const std::string& path, mode_t kind) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == kind;
}

// Always sixteen hex digits, zero-padded, so that Decode can compare the sum line as plain text.
std::string Sum(const std::string& text) {
  FileSum sum;
  for (unsigned char c : text) {
    sum.hash ^= c;
    sum.hash *= 0x100000001b3ULL;
  }
  char hex[24];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(sum.hash));
  return hex;
}

// The sum covers every byte before the "sum " line, the head included.
std::string Encode(const RestorePlan& plan) {
  std::string text = std::string(kHead) + "before " + plan.before + "\nstaged ";
  for (bool staged : plan.staged) text.push_back(staged ? '1' : '0');
  text += "\n";
  return text + "sum " + Sum(text) + "\n";
}

bool Decode(const std::string& text, RestorePlan& plan) {
  // The last "sum " is the one meant, as the kept directory's name may contain the same letters.
  // The sum line must be all that follows, so a cut text or added bytes are refused.
  const std::size_t sum_at = text.rfind("sum ");
  if (!text.starts_with(kHead) || sum_at == std::string::npos ||
      text.substr(sum_at) != "sum " + Sum(text.substr(0, sum_at)) + "\n")
    return false;
  std::size_t pos = std::string(kHead).size();
  // Takes one line and moves pos past it only when the key matches. With "before old" at pos 16,
  // end is 26, the value is the 3 characters after the 7 of the key, and pos becomes 27.
  auto line = [&](const std::string& key, std::string& value) {
    const std::size_t end = text.find('\n', pos);
    if (end == std::string::npos || text.compare(pos, key.size(), key) != 0) return false;
    value = text.substr(pos + key.size(), end - pos - key.size());
    pos = end + 1;
    return true;
  };
  std::string staged;
  if (!line("before ", plan.before) || !line("staged ", staged) || pos != sum_at) return false;
  // The name is joined to the catalogue's path, so it has to name an entry directly inside that
  // directory.
  if (plan.before.empty() || plan.before.find('/') != std::string::npos || plan.before == "." ||
      plan.before == ".." || staged.size() != CATALOGUE_FILES)
    return false;
  for (int i = 0; i < CATALOGUE_FILES; ++i) {
    if (staged[i] != '0' && staged[i] != '1') return false;
    plan.staged[i] = staged[i] == '1';
  }
  return true;
}

// The copy of a restore stopped before its journal: only the catalogue's
// own file names in it are removed, then the directory, if it is empty.
bool RemoveStaging(const DataPaths& paths, FileOps& ops, FileProblem& problem) {
  const std::string staging = Staging(paths);
  if (!IsKind(paths.directory + kStaging, S_IFDIR)) return true;
  for (const std::string& name : CatalogueFileNames())
    if (IsKind(staging + name, S_IFREG) && ops.Unlink((staging + name).c_str()) != 0)
      return Fail(problem, staging + name);
  if (::rmdir((paths.directory + kStaging).c_str()) != 0) return Fail(problem, staging);
  return SyncDirectory(ops, paths.directory) || Fail(problem, paths.directory);
}

bool WriteJournal(const DataPaths& paths, const RestorePlan& plan, FileOps& ops,
                  FileProblem& problem) {
  const std::string part = paths.directory + kJournalPart;
  const std::string text = Encode(plan);
  // O_EXCL below would fail on a part file left by an earlier stop.
  if (IsKind(part, S_IFREG)) ops.Unlink(part.c_str());
  OpenFile file{ops.Open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666)};
  if (file.fd < 0) return Fail(problem, part);
  // The text is synced before the rename, so that the journal's name does not come to stand for a
  // file whose bytes are not on disk.
  bool ok = WriteAll(ops, file.fd, text.data(), text.size(), 0) && ops.Fsync(file.fd) == 0;
  if (file.Close(ops) != 0) ok = false;
  if (!ok || NameTaken(paths.directory + kJournal) ||
      ops.Rename(part.c_str(), (paths.directory + kJournal).c_str()) != 0) {
    Fail(problem, part);
    ops.Unlink(part.c_str());
    return false;
  }
  return SyncDirectory(ops, paths.directory) || Fail(problem, paths.directory);
}

// Moves file i of the catalogue into the kept directory and the copy into
// its place, whatever part of that was done before.
bool SwapFile(const DataPaths& paths, const RestorePlan& plan, int i, FileOps& ops,
              FileProblem& problem) {
  const std::string& name = CatalogueFileNames()[i];
  const std::string current = paths.directory + name;
  const std::string kept = paths.directory + plan.before + "/" + name;
  const std::string copy = Staging(paths) + name;
  const bool copy_waits = plan.staged[i] && NameTaken(copy);
  // The copy has already taken the current name. Going on would move the restored file into the
  // kept directory as if it were the old one.
  if (plan.staged[i] && !copy_waits) return true;  // done before
  // After a stop between the two renames the current name is free and the copy still waits, so
  // only the second rename is left to do.
  if (NameTaken(current)) {
    if (NameTaken(kept)) {
      errno = EEXIST;  // never written over
      return Fail(problem, kept);
    }
    if (ops.Rename(current.c_str(), kept.c_str()) != 0) return Fail(problem, current);
  }
  if (copy_waits && ops.Rename(copy.c_str(), current.c_str()) != 0) return Fail(problem, copy);
  return true;
}

bool Apply(const DataPaths& paths, const RestorePlan& plan, FileOps& ops, FileProblem& problem) {
  const std::string before = paths.directory + plan.before;
  // A directory made by an earlier, stopped run is used again.
  if (::mkdir(before.c_str(), 0777) != 0 && !(errno == EEXIST && IsKind(before, S_IFDIR)))
    return Fail(problem, before);
  if (!SyncDirectory(ops, paths.directory)) return Fail(problem, paths.directory);
  for (int i = 0; i < CATALOGUE_FILES; ++i)
    if (!SwapFile(paths, plan, i, ops, problem)) return false;
  // The renames are synced in all the directories they touch before the journal goes, since
  // without it a later start could not finish them.
  if (!SyncDirectory(ops, before)) return Fail(problem, before);
  if (IsKind(paths.directory + kStaging, S_IFDIR) && !SyncDirectory(ops, Staging(paths)))
    return Fail(problem, Staging(paths));
  if (!SyncDirectory(ops, paths.directory)) return Fail(problem, paths.directory);
  // Done: the copy's directory is empty now, and the journal goes.
  if (IsKind(paths.directory + kStaging, S_IFDIR) &&
      ::rmdir((paths.directory + kStaging).c_str()) != 0)
    return Fail(problem, Staging(paths));
  const std::string journal = paths.directory + kJournal;
  // A journal already gone counts as removed.
  if (ops.Unlink(journal.c_str()) != 0 && errno != ENOENT) return Fail(problem, journal);
  return SyncDirectory(ops, paths.directory) || Fail(problem, paths.directory);
}

// Copies the backup's files into TOMEL.RST and puts them on disk.
bool Stage(const DataPaths& paths, const std::string& backup,
           const std::array<std::optional<FileSum>, CATALOGUE_FILES>& wanted, FileOps& ops,
           FileProblem& problem) {
  const std::string staging = Staging(paths);
  // Fails if the directory exists, so copies never mix with those of another restore.
  if (::mkdir((paths.directory + kStaging).c_str(), 0777) != 0) return Fail(problem, staging);
  for (int i = 0; i < CATALOGUE_FILES; ++i) {
    if (!wanted[i]) continue;
    const std::string& name = CatalogueFileNames()[i];
    FileSum copied;
    if (!CopyWholeFile(ops, backup + name, staging + name, copied, problem)) return false;
    if (!(copied == *wanted[i])) {
      errno = ESTALE;  // the backup changed since it was checked
      return Fail(problem, backup + name);
    }
  }
  // First the copies' names, then the name of their directory, reach the disk before a journal can
  // refer to them.
  return (SyncDirectory(ops, staging) || Fail(problem, staging)) &&
         (SyncDirectory(ops, paths.directory) || Fail(problem, paths.directory));
}

}  // namespace

bool RestoreCatalogue(const DataPaths& paths, const std::string& backup,
                      const std::array<std::optional<FileSum>, CATALOGUE_FILES>& wanted,
                      const std::string& before, FileOps& ops, FileProblem& problem) {
  // Relies on the order of the enum: RESTORE_NOTHING and RESTORE_FINISHED let the restore go on,
  // RESTORE_FAILED and RESTORE_DAMAGED stop it.
  if (FinishInterruptedRestore(paths, ops, problem) > RESTORE_FINISHED) return false;
  RestorePlan plan;
  plan.before = before;
  for (int i = 0; i < CATALOGUE_FILES; ++i) plan.staged[i] = wanted[i].has_value();
  if (!Stage(paths, backup, wanted, ops, problem) || !WriteJournal(paths, plan, ops, problem)) {
    // Kept apart so that trouble in the cleanup does not replace the cause already in problem.
    FileProblem ignored;
    RemoveStaging(paths, ops, ignored);
    return false;
  }
  return Apply(paths, plan, ops, problem);
}

RestoreRecovery FinishInterruptedRestore(const DataPaths& paths, FileOps& ops,
                                         FileProblem& problem) {
  const std::string journal = paths.directory + kJournal;
  const std::string part = paths.directory + kJournalPart;
  // The journal's name alone decides the direction: without it leftovers are removed, with it the
  // swap is carried forward.
  if (!NameTaken(journal)) {
    // Stopped before its journal was whole: nothing of the catalogue changed.
    const bool left = NameTaken(part) || NameTaken(paths.directory + kStaging);
    if (IsKind(part, S_IFREG) && ops.Unlink(part.c_str()) != 0) {
      Fail(problem, part);
      return RESTORE_FAILED;
    }
    if (!RemoveStaging(paths, ops, problem)) return RESTORE_FAILED;
    return left ? RESTORE_FINISHED : RESTORE_NOTHING;
  }
  OpenFile file{OpenRegularFile(ops, journal, O_NOFOLLOW)};
  if (file.fd < 0) {
    Fail(problem, journal);
    return RESTORE_DAMAGED;
  }
  std::string text(kMostJournal, '\0');
  const ssize_t n = ReadUpTo(ops, file.fd, text.data(), text.size(), 0);
  file.Close(ops);
  RestorePlan plan;
  if (n < 0) {
    Fail(problem, journal);
    return RESTORE_FAILED;
  }
  text.resize(static_cast<std::size_t>(n));
  if (!Decode(text, plan)) {
    // Error number 0, as the read succeeded and it is the content that is refused.
    problem = FileProblem{journal, 0};
    return RESTORE_DAMAGED;
  }
  return Apply(paths, plan, ops, problem) ? RESTORE_FINISHED : RESTORE_FAILED;
}

}  // namespace tomel
