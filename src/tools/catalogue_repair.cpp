#include "tools/catalogue_repair.h"

#include <fcntl.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "store/catalogue_reader.h"
#include "store/record_files.h"
#include "store/save_journal.h"
#include "store/side_files.h"
#include "tools/check_report.h"
#include "tools/record_links.h"

namespace tomel {
namespace {

// What the repair does to one record file.
struct Mend {
  enum Kind { NONE, FILL, MOVE } kind = NONE;
  RecordFileState state;
  off_t keep = 0;  // the bytes of the books the title file counts
};
using Plan = std::array<Mend, RECORD_FILES>;

Plan PlanMends(const CatalogueReader& reader) {
  Plan plan;
  const int64_t books = reader.files()[FILE_TITLE].records;
  for (int i = 0; i < RECORD_FILES; ++i) {
    Mend& m = plan[i];
    m.state = reader.files()[i];
    m.keep = static_cast<off_t>(books * m.state.record_size);
    if (m.state.size < m.keep)
      m.kind = Mend::FILL;
    else if (m.state.exists && m.state.size > m.keep)
      m.kind = Mend::MOVE;
  }
  return plan;
}

bool AnyFill(const Plan& plan) {
  return std::any_of(plan.begin(), plan.end(), [](const Mend& m) { return m.kind == Mend::FILL; });
}

// The most whole records any file but the title file holds.
int64_t LongestOther(const Plan& plan) {
  int64_t most = 0;
  for (int i = 0; i < RECORD_FILES; ++i)
    if (i != FILE_TITLE) most = std::max(most, plan[i].state.records);
  return most;
}

// A fill-up is no repair when it would give every other file more empty
// records than the longest of them holds books.
bool TitleOutnumbersTheOthers(const Plan& plan) {
  return AnyFill(plan) && plan[FILE_TITLE].state.records > 2 * LongestOther(plan);
}

std::string NameList(const std::vector<std::string>& names) {
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i)
    list += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  return list;
}

// What the other five files count: the count most of them agree on, and
// the others each with its own.
std::string WhatTheOthersCount(const DataPaths& paths, const Plan& plan, int64_t& agreed) {
  agreed = -1;
  int agreeing = 0;
  for (int i = 0; i < RECORD_FILES; ++i) {
    if (i == FILE_TITLE) continue;
    int same = 0;
    for (int k = 0; k < RECORD_FILES; ++k)
      same += k != FILE_TITLE && plan[k].state.records == plan[i].state.records;
    if (same > agreeing || (same == agreeing && plan[i].state.records > agreed)) {
      agreeing = same;
      agreed = plan[i].state.records;
    }
  }
  if (agreeing == RECORD_FILES - 1)
    return "the five other files agree on " + Plural(agreed, "book", "books");
  std::vector<std::string> with, apart;
  for (int i = 0; i < RECORD_FILES; ++i) {
    if (i == FILE_TITLE) continue;
    const std::string name = FileName(paths, paths.record_files[i]);
    if (agreeing > 1 && plan[i].state.records == agreed)
      with.push_back(name);
    else
      apart.push_back(name + " counts " + std::to_string(plan[i].state.records));
  }
  if (agreeing < 2) {
    agreed = -1;
    return "the other files count: " + NameList(apart);
  }
  return NameList(with) + " agree on " + Plural(agreed, "book", "books") + "; " + NameList(apart);
}

// Two files whose lengths are each the other's record size times the same
// count look swapped: the title file then counts the other file's bytes.
std::string SwapHint(const DataPaths& paths, const Plan& plan, int64_t agreed) {
  const RecordFileState& title = plan[FILE_TITLE].state;
  for (int i = 0; i < RECORD_FILES; ++i) {
    const RecordFileState& f = plan[i].state;
    if (i == FILE_TITLE || agreed <= 0 || !f.exists) continue;
    if (title.size == agreed * f.record_size && f.size == agreed * title.record_size)
      return FileName(paths, paths.record_files[FILE_TITLE]) + " holds " +
             Plural(agreed, "record", "records") + " of " + FileName(paths, paths.record_files[i]) +
             "'s size and " + FileName(paths, paths.record_files[i]) + " " +
             std::to_string(agreed) + " of " + FileName(paths, paths.record_files[FILE_TITLE]) +
             "'s: the two look swapped";
  }
  return "";
}

void ReportOutnumbered(const DataPaths& paths, const Plan& plan, const ToolIo& io) {
  const std::string title = FileName(paths, paths.record_files[FILE_TITLE]);
  int64_t agreed = -1;
  const std::string others = WhatTheOthersCount(paths, plan, agreed);
  Report(io, "not repaired: " + title + " counts " +
                 Plural(plan[FILE_TITLE].state.records, "book", "books") +
                 ", more than twice as many as any other record file holds (" + others +
                 "); filling the others up would give them more empty records than they hold "
                 "books (files swapped, replaced or grown by a fault), which is no repair; "
                 "nothing was changed");
  const std::string hint = SwapHint(paths, plan, agreed);
  if (!hint.empty()) Report(io, "  " + hint);
  Report(io, "  'tomel check --repair --trust-title' fills them up all the same");
}

// The bytes the mends will write (the fill-ups, and the copies of what is
// moved aside), each rounded up to whole blocks, with a block more for each
// file for its last block and its entry.
uint64_t BytesToWrite(const Plan& plan, uint64_t block) {
  uint64_t bytes = 0;
  for (const Mend& m : plan) {
    uint64_t written = 0;
    if (m.kind == Mend::FILL) written = static_cast<uint64_t>(m.keep - m.state.size);
    if (m.kind == Mend::MOVE) written = static_cast<uint64_t>(m.state.size - m.keep);
    if (m.kind != Mend::NONE) bytes += (written + block - 1) / block * block + block;
  }
  return bytes;
}

// false, after saying so, when what the repair will write does not fit in
// the free space of the catalogue's file system.
bool RepairFits(const DataPaths& paths, const Plan& plan, const ToolIo& io) {
  struct statvfs fs {};
  const std::string directory = paths.directory.empty() ? "." : paths.directory;
  if (::statvfs(directory.c_str(), &fs) != 0) return true;  // nothing to tell by
  const uint64_t block = std::max<uint64_t>(fs.f_frsize, 512);
  const uint64_t needed = BytesToWrite(plan, block);
  const uint64_t free = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
  if (needed <= free) return true;
  Report(io, "not repaired: the repair would write " + std::to_string(needed) +
                 " bytes and the catalogue's file system has " + std::to_string(free) +
                 " bytes free; nothing was changed");
  return false;
}

// Closes fd after the steps before it went as ok says; errno tells the
// first step that failed.
bool Finished(FileOps& ops, int fd, bool ok) {
  const int error = errno;
  if (ops.Close(fd) != 0) return false;
  errno = error;
  return ok;
}

// Moves the bytes of a record file from keep on into a .CUT file beside
// it, then cuts the file there. The copy is on disk under its name before
// the file is cut; when the cut fails the copy goes again, so that the next
// repair takes the same name.
bool MoveTail(FileOps& ops, const std::string& path, off_t keep, off_t size, std::string& backup) {
  int fd = OpenRegularFile(ops, path, O_RDWR | O_NOFOLLOW);
  if (fd < 0) return false;
  bool ok = CopyTailAside(ops, fd, path, keep, size, backup);
  if (ok && ops.Ftruncate(fd, keep) != 0) {
    const int error = errno;
    ops.Unlink(backup.c_str());
    SyncDirectory(ops, path.substr(0, path.rfind('/') + 1));
    errno = error;
    ok = false;
  }
  ok = ok && ops.Fsync(fd) == 0;
  return Finished(ops, fd, ok);
}

// Fills a record file that is shorter than the title file up to it with
// empty records, as the program reads them: no texts, no ISBN, no
// keywords (0xFF bytes, written and synced: never left to the file system
// as the contents of a longer file). A missing file is made; a torn last
// record keeps its bytes. made tells whether the file was made.
bool FillUp(FileOps& ops, const DataPaths& paths, int file, off_t size, off_t wanted, bool& made) {
  const std::string& path = paths.record_files[file];
  int fd = OpenRegularFile(ops, path, O_RDWR | O_NOFOLLOW);
  made = false;
  if (fd < 0 && errno == ENOENT && !NameTaken(path)) {
    fd = ops.Open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    made = fd >= 0;
  }
  if (fd < 0) return false;
  const std::string fill(1 << 16, file == FILE_KEYWORDS ? static_cast<char>(NO_KEYWORD) : '\0');
  bool ok = true;
  for (off_t at = size; ok && at < wanted;) {
    const auto n = static_cast<std::size_t>(std::min<off_t>(wanted - at, fill.size()));
    ok = WriteAll(ops, fd, fill.data(), n, at);
    at += static_cast<off_t>(n);
  }
  ok = ok && ops.Fsync(fd) == 0;
  return Finished(ops, fd, ok) && (!made || SyncDirectory(ops, paths.directory));
}

// Puts a file the fill-up changed back to its length before it (a file
// it made is removed). false when that failed.
bool UndoFillUp(FileOps& ops, const DataPaths& paths, int file, off_t size, bool made) {
  const std::string& path = paths.record_files[file];
  if (made) return ops.Unlink(path.c_str()) == 0 && SyncDirectory(ops, paths.directory);
  int fd = OpenRegularFile(ops, path, O_RDWR | O_NOFOLLOW);
  if (fd < 0) return false;
  bool ok = ops.Ftruncate(fd, size) == 0 && ops.Fsync(fd) == 0;
  if (ops.Close(fd) != 0) ok = false;
  return ok;
}

// A journal is undone when it is whole, and set aside when it is damaged;
// anything else at its name stops the repair before any record file
// changes. false when the record files are not to be touched.
bool RepairJournal(const DataPaths& paths, const ToolIo& io, FileOps& ops, RepairOutcome& done) {
  const std::string name = FileName(paths, JournalPath(paths));
  const JournalFound journal = InspectJournal(paths, ops);
  const std::string covers = journal.covers.empty() ? "" : " (" + journal.covers + ")";
  switch (journal.standing) {
    case JOURNAL_NONE:
      break;
    case JOURNAL_NOT_A_FILE:
    case JOURNAL_UNREADABLE:
      Report(io, "not repaired: " + name +
                     " is no journal that can be read; no record file is changed while it "
                     "stands");
      done.ok = false;
      return false;
    case JOURNAL_DAMAGED: {
      std::string kept;
      if (!SetAsideJournal(paths, kept, ops)) {
        Report(io, "not repaired: " + name + ", a damaged journal" + covers +
                       ", could not be kept under another name: " + std::strerror(errno));
        done.ok = false;
        return false;
      }
      Report(io, "kept: " + name + ", the damaged journal of an interrupted save" + covers +
                     ", is kept as " + FileName(paths, kept));
      done.lasting.push_back(FileName(paths, kept) +
                             ": the damaged journal of an interrupted save" + covers +
                             "; the record files may hold part of that save");
      break;
    }
    case JOURNAL_WHOLE: {
      const Recovery r = UndoInterruptedSave(paths, ops);
      for (const std::string& kept : r.kept)
        Report(io, "repaired: the bytes beyond the file's old end (the interrupted save's "
                       "unfinished records, or bytes written after it) moved to " +
                       FileName(paths, kept));
      const std::string where =
          FileName(paths, r.problem.path.empty() ? paths.directory : r.problem.path);
      const std::string why =
          std::string(where.empty() ? "." : where) + ": " + std::strerror(r.problem.error);
      if (r.result == RECOVERY_UNDONE) {
        Report(io, "repaired: the interrupted save" + covers + " was undone");
      } else if (r.result == RECOVERY_UNDONE_JOURNAL_STAYS) {
        Report(io, "repaired: the interrupted save" + covers + " was undone");
        Report(io, "not repaired: " + name + " could not be removed (" + why +
                       "); the next start removes it");
        done.ok = false;
        return false;
      } else {
        Report(io, "not repaired: the interrupted save" + covers + " could not be undone (" + why +
                       ")");
        done.ok = false;
        return false;  // the files are not to be cut while the journal needs them
      }
      break;
    }
  }
  return true;
}

// Moves what lies beyond the title file's count aside, file by file; each
// move is whole on its own.
void MoveTails(const DataPaths& paths, const Plan& plan, const ToolIo& io, FileOps& ops,
               RepairOutcome& done) {
  for (int i = 0; i < RECORD_FILES; ++i) {
    const Mend& m = plan[i];
    if (m.kind != Mend::MOVE) continue;
    const std::string file = FileName(paths, paths.record_files[i]);
    const int64_t records = m.state.records - m.keep / m.state.record_size;
    std::string what = records > 0 ? Plural(records, "record", "records") : std::string();
    if (m.state.torn_bytes() > 0)
      what += (what.empty() ? "" : " and ") + std::string("a torn record of ") +
              Plural(m.state.torn_bytes(), "byte", "bytes");
    std::string backup;
    if (MoveTail(ops, paths.record_files[i], m.keep, m.state.size, backup)) {
      Report(io, "repaired: " + file + ": " + what + " moved to " + FileName(paths, backup));
    } else {
      Report(io, "not repaired: " + file + ": " + what +
                     " could not be moved aside: " + std::strerror(errno));
      done.ok = false;
    }
  }
}

// Fills the short files up, all or none: when one fails, every file filled
// goes back to its length before the repair.
void FillUps(const DataPaths& paths, const Plan& plan, const ToolIo& io, FileOps& ops,
             RepairOutcome& done) {
  const int64_t books = plan[FILE_TITLE].state.records;
  std::vector<std::string> reports;
  std::vector<std::pair<int, bool>> filled;  // file, made
  for (int i = 0; i < RECORD_FILES; ++i) {
    const Mend& m = plan[i];
    if (m.kind != Mend::FILL) continue;
    const std::string file = FileName(paths, paths.record_files[i]);
    bool made = false;
    if (!FillUp(ops, paths, i, m.state.size, m.keep, made)) {
      const int error = errno;
      if (made || m.state.exists) filled.emplace_back(i, made);
      bool undone = true;
      for (const auto& [k, was_made] : filled)
        undone = UndoFillUp(ops, paths, k, plan[k].state.size, was_made) && undone;
      Report(io, "not repaired: " + file + ": could not be filled up to " +
                     Plural(books, "book", "books") + ": " + std::strerror(error) +
                     (undone ? "; the files are back to their lengths before the repair"
                             : "; putting the files back to their lengths failed too"));
      done.ok = false;
      return;
    }
    filled.emplace_back(i, made);
    const int64_t empty = books - m.state.records - (m.state.torn_bytes() > 0 ? 1 : 0);
    std::string what = m.state.exists ? "" : "made, ";
    if (m.state.torn_bytes() > 0) what += "a torn record completed, ";
    reports.push_back("repaired: " + file + ": " + what +
                      Plural(empty, "empty record", "empty records") + " added up to " +
                      Plural(books, "book", "books"));
  }
  for (const std::string& line : reports) Report(io, line);
}

}  // namespace

RepairOutcome RepairCatalogue(const DataPaths& paths, const ToolIo& io, bool trust_title,
                              FileOps& ops) {
  RepairOutcome done;
  if (!RecordFileLinks(paths).empty()) {
    Report(io,
           "not repaired: the record files are not all plain files of their own in the "
           "catalogue's directory (see above); no file is changed while they are not");
    return done;
  }
  if (!RepairJournal(paths, io, ops, done)) return done;
  CatalogueReader reader;
  std::string error;
  if (!reader.Open(paths, error)) {
    done.ok = false;
    return done;
  }
  const Plan plan = PlanMends(reader);
  if (!trust_title && TitleOutnumbersTheOthers(plan)) {
    ReportOutnumbered(paths, plan, io);
    return done;
  }
  if (!RepairFits(paths, plan, io)) {
    done.ok = false;
    return done;
  }
  MoveTails(paths, plan, io, ops, done);
  FillUps(paths, plan, io, ops, done);
  return done;
}

}  // namespace tomel
