#include "store/save_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "keywords/atomic_file.h"
#include "store/record_files.h"
#include "store/side_files.h"

namespace tomel {
namespace {

constexpr char kJournalName[] = "TOMEL.JNL";
// The journal is written under this name and renamed to TOMEL.JNL once it
// is whole on disk, so a TOMEL.JNL is always whole when it appears: one
// that cannot be read was damaged afterwards and is never simply removed,
// while a TOMEL.JNT is only ever a journal cut short before any record file
// was touched.
constexpr char kPartName[] = "TOMEL.JNT";
constexpr char kHead[] = "TOMELJNL";  // 8 bytes
constexpr char kTail[] = "JNLWHOLE";  // 8 bytes
// Version 2 adds the number of records the save writes from its offsets
// (version 1 journals wrote one); version 3 the keyword dictionary's old
// bytes behind the six files.
constexpr uint32_t kVersion = 3;
constexpr std::size_t kMaxJournal = 64 * 1024;
constexpr std::size_t kMaxBackupName = 64;
constexpr uint64_t kMaxLength = uint64_t{1} << 60;
// A dictionary of 256 lines of 20 bytes is under 6 KB; one larger than
// this is not saved with the records (the journal would grow too large).
constexpr std::size_t kMaxDictionary = 48 * 1024;

// How a file stood before the save.
enum FileState : uint8_t {
  FILE_MISSING = 0,     // did not exist: put back by removing it
  FILE_EXISTED = 1,     // old length and the old bytes of the record
  FILE_MOVED_ASIDE = 2  // renamed to its backup name before a new one was made
};

struct JournalEntry {
  uint8_t state = FILE_MISSING;
  uint64_t old_length = 0;
  uint64_t offset = 0;
  std::string old_bytes;    // the part of the record that lay inside the file
  std::string backup_name;  // in the data directory, for FILE_MOVED_ASIDE
};

// How the keyword dictionary stood before a save that writes it.
enum DictionaryState : uint8_t {
  DICTIONARY_UNTOUCHED = 0,  // not part of the save
  DICTIONARY_EXISTED = 1,    // its old bytes are in the journal
  DICTIONARY_MISSING = 2     // there was none: put back by removing it
};

struct Journal {
  uint32_t records = 1;  // the records the save writes at each file's offset
  std::array<JournalEntry, RECORD_FILES> files{};
  uint8_t dictionary = DICTIONARY_UNTOUCHED;
  std::string old_dictionary;
  JournalEntry& operator[](std::size_t i) { return files[i]; }
  const JournalEntry& operator[](std::size_t i) const { return files[i]; }
};

uint64_t Fnv1a(const std::string& bytes) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  return h;
}

void PutNumber(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::string Encode(const Journal& journal) {
  std::string out(kHead, 8);
  PutNumber(out, kVersion, 4);
  PutNumber(out, journal.records, 4);
  for (const JournalEntry& e : journal.files) {
    PutNumber(out, e.state, 1);
    PutNumber(out, e.old_length, 8);
    PutNumber(out, e.offset, 8);
    PutNumber(out, e.old_bytes.size(), 4);
    out += e.old_bytes;
    PutNumber(out, e.backup_name.size(), 2);
    out += e.backup_name;
  }
  PutNumber(out, journal.dictionary, 1);
  PutNumber(out, journal.old_dictionary.size(), 4);
  out += journal.old_dictionary;
  PutNumber(out, Fnv1a(out), 8);
  out.append(kTail, 8);
  return out;
}

class Reader {
 public:
  explicit Reader(const std::string& bytes) : bytes_(bytes) {}
  bool Number(uint64_t& value, int size) {
    if (bytes_.size() - pos_ < static_cast<std::size_t>(size)) return false;
    value = 0;
    for (int i = 0; i < size; ++i)
      value |= uint64_t{static_cast<unsigned char>(bytes_[pos_ + i])} << (8 * i);
    pos_ += static_cast<std::size_t>(size);
    return true;
  }
  bool Bytes(std::string& out, uint64_t size) {
    if (bytes_.size() - pos_ < size) return false;
    out = bytes_.substr(pos_, size);
    pos_ += size;
    return true;
  }
  std::size_t pos() const { return pos_; }

 private:
  const std::string& bytes_;
  std::size_t pos_ = 0;
};

// false for anything but a whole journal as Encode writes it.
bool Decode(const std::string& bytes, Journal& journal) {
  if (bytes.size() < 8 + 4 + 16 || bytes.compare(0, 8, kHead, 8) != 0) return false;
  if (bytes.compare(bytes.size() - 8, 8, kTail, 8) != 0) return false;
  const std::string body = bytes.substr(0, bytes.size() - 16);
  Reader tail(bytes);
  std::string skip;
  uint64_t sum = 0;
  if (!tail.Bytes(skip, body.size()) || !tail.Number(sum, 8) || sum != Fnv1a(body)) return false;

  Reader in(body);
  uint64_t value = 0;
  if (!in.Bytes(skip, 8) || !in.Number(value, 4) || value < 1 || value > kVersion) return false;
  journal.records = 1;
  if (value >= 2) {
    uint64_t records = 0;
    if (!in.Number(records, 4) || records < 1 || records > INT32_MAX) return false;
    journal.records = static_cast<uint32_t>(records);
  }
  for (int i = 0; i < RECORD_FILES; ++i) {
    JournalEntry& e = journal[i];
    uint64_t state = 0, saved = 0, name = 0;
    if (!in.Number(state, 1) || state > FILE_MOVED_ASIDE) return false;
    e.state = static_cast<uint8_t>(state);
    if (!in.Number(e.old_length, 8) || !in.Number(e.offset, 8)) return false;
    if (e.old_length > kMaxLength || e.offset > kMaxLength) return false;
    if (!in.Number(saved, 4) || saved > static_cast<uint64_t>(RECORD_SIZES[i])) return false;
    if (!in.Bytes(e.old_bytes, saved)) return false;
    if (!in.Number(name, 2) || name > kMaxBackupName || !in.Bytes(e.backup_name, name))
      return false;
    if ((e.state == FILE_MOVED_ASIDE) != !e.backup_name.empty()) return false;
    if (e.backup_name.find('/') != std::string::npos) return false;
    if (e.state != FILE_EXISTED && (e.old_length != 0 || saved != 0)) return false;
  }
  journal.dictionary = DICTIONARY_UNTOUCHED;
  journal.old_dictionary.clear();
  if (value >= 3) {
    uint64_t state = 0, size = 0;
    if (!in.Number(state, 1) || state > DICTIONARY_MISSING || !in.Number(size, 4) ||
        size > kMaxDictionary || (state != DICTIONARY_EXISTED && size != 0) ||
        !in.Bytes(journal.old_dictionary, size))
      return false;
    journal.dictionary = static_cast<uint8_t>(state);
  }
  return in.pos() == body.size();
}

// Notes the first failure of a recovery: which file, and errno.
void Note(FileProblem* problem, const std::string& path) {
  if (problem != nullptr && problem->error == 0) *problem = FileProblem{path, errno};
}

bool RemoveJournal(const DataPaths& paths, FileOps& ops, FileProblem* problem = nullptr) {
  const std::string journal = JournalPath(paths);
  if (ops.Unlink(journal.c_str()) != 0 && errno != ENOENT) {
    Note(problem, journal);
    return false;
  }
  if (!SyncDirectory(ops, paths.directory)) {
    Note(problem, paths.directory.empty() ? "." : paths.directory);
    return false;
  }
  return true;
}

std::string PartPath(const DataPaths& paths) { return paths.directory + kPartName; }

enum JournalWrite { JOURNAL_ON_DISK, JOURNAL_NOT_MADE, JOURNAL_CUT };

// Writes the whole journal as TOMEL.JNT (never through a link, never over
// anything standing in its place), puts it on disk, renames it to
// TOMEL.JNL and puts the name on disk. JOURNAL_CUT: TOMEL.JNL may stand
// but is not known to be on disk (it has been removed again where it could
// be). The caller has made sure that no TOMEL.JNL stands. It holds record
// bytes, so it is made with at most the record files' mode.
JournalWrite WriteJournal(const DataPaths& paths, const Journal& journal, FileOps& ops,
                          mode_t mode) {
  const std::string bytes = Encode(journal);
  const std::string part = PartPath(paths);
  int fd = ops.Open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
  if (fd < 0) return JOURNAL_NOT_MADE;
  bool ok = WriteAll(ops, fd, bytes.data(), bytes.size(), 0) && ops.Fsync(fd) == 0;
  if (ops.Close(fd) != 0) ok = false;
  if (!ok || NameTaken(JournalPath(paths)) ||
      ops.Rename(part.c_str(), JournalPath(paths).c_str()) != 0) {
    ops.Unlink(part.c_str());
    return JOURNAL_NOT_MADE;
  }
  if (SyncDirectory(ops, paths.directory)) return JOURNAL_ON_DISK;
  RemoveJournal(paths, ops);
  return JOURNAL_CUT;
}

// Creates a record file in the data directory itself: never through a
// symbolic link, never over anything that stands at its name; with mode
// (the umask applying).
int CreateRecordFile(FileOps& ops, const std::string& path, mode_t mode = 0666) {
  return ops.Open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
}

// Opens a record file to be written in place: a regular file only (a link
// to one is followed). A file the journal says existed but that has gone
// meanwhile is made anew, as CreateRecordFile does.
int OpenRecordForWriting(FileOps& ops, const std::string& path, bool create_when_gone) {
  int fd = OpenRegularFile(ops, path, O_RDWR);
  if (fd < 0 && errno == ENOENT && create_when_gone) fd = CreateRecordFile(ops, path);
  return fd;
}

// How far each file may be cut back without a copy: its old length, or,
// for a save rolled back by the program that made it, as far as that
// program wrote itself.
using CutEnds = std::array<uint64_t, RECORD_FILES>;

// Copies the bytes of file i beyond end into a .CUT file beside it before
// the roll-back cuts or replaces the file. fd may be -1: the file is then
// opened here, if it stands.
bool KeepTail(const DataPaths& paths, const Journal& journal, int i, uint64_t end, int fd,
              FileOps& ops, std::vector<std::string>* kept) {
  const std::string& path = paths.record_files[i];
  // Until the file was moved aside, the one at its name is the old one.
  if (journal[i].state == FILE_MOVED_ASIDE && !NameTaken(paths.directory + journal[i].backup_name))
    return true;
  const bool own = fd >= 0;
  if (!own) {
    fd = OpenRegularFile(ops, path, O_NOFOLLOW);
    if (fd < 0) return errno == ENOENT || errno == ELOOP || errno == EINVAL || errno == EISDIR;
  }
  off_t size = 0;
  bool ok = ops.FileSize(fd, size) == 0;
  if (ok && static_cast<uint64_t>(size) > end) {
    std::string name;
    ok = CopyTailAside(ops, fd, path, static_cast<off_t>(end), size, name);
    if (ok && kept != nullptr) kept->push_back(name);
  }
  if (!own && ops.Close(fd) != 0) ok = false;
  return ok;
}

// Reads the whole file at path, when it is a regular file (through a link)
// of at most kMaxDictionary bytes. missing: nothing stands at path.
bool ReadDictionary(FileOps& ops, const std::string& path, std::string& bytes, bool& missing) {
  int fd = OpenReplaceableFile(ops, path, missing);
  if (fd < 0) return false;
  off_t size = 0;
  bool ok = ops.FileSize(fd, size) == 0 && static_cast<uint64_t>(size) <= kMaxDictionary;
  if (ok) {
    bytes.assign(static_cast<std::size_t>(size), '\0');
    ok = ReadUpTo(ops, fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
  }
  if (ops.Close(fd) != 0) ok = false;
  return ok;
}

// Puts the keyword dictionary back as the journal holds it: its old bytes
// (only when it now holds others), or no file where there was none.
bool RestoreDictionary(const DataPaths& paths, const Journal& journal, FileOps& ops) {
  const std::string& path = paths.keyword_file;
  if (journal.dictionary == DICTIONARY_MISSING)
    return ops.Unlink(path.c_str()) == 0 || errno == ENOENT;
  if (journal.dictionary != DICTIONARY_EXISTED) return true;
  std::string now;
  bool missing = false;
  if (ReadDictionary(ops, path, now, missing) && now == journal.old_dictionary) return true;
  return ReplaceFile(ops, path, journal.old_dictionary);
}

// Puts every file back as the journal describes it. Every file to be
// written is opened first, so that one that cannot be stops the roll back
// before anything changes. Doing it twice gives the same files, so a start
// after a stop in the middle of it simply does it again. What lies beyond
// a file's old length (beyond own, when the program that wrote it rolls its
// own save back) is copied to a .CUT file first; kept, when given,
// receives their paths.
bool ApplyJournal(const DataPaths& paths, const Journal& journal, FileOps& ops,
                  FileProblem* problem = nullptr, std::vector<std::string>* kept = nullptr,
                  const CutEnds* own = nullptr) {
  std::array<int, RECORD_FILES> fds{-1, -1, -1, -1, -1, -1};
  auto close_all = [&] {
    bool closed = true;
    for (int i = 0; i < RECORD_FILES; ++i) {
      if (fds[i] < 0) continue;
      if (ops.Close(fds[i]) != 0) {
        Note(problem, paths.record_files[i]);
        closed = false;
      }
      fds[i] = -1;
    }
    return closed;
  };
  for (int i = 0; i < RECORD_FILES; ++i) {
    if (journal[i].state != FILE_EXISTED) continue;
    fds[i] = OpenRecordForWriting(ops, paths.record_files[i], true);
    if (fds[i] < 0) {
      Note(problem, paths.record_files[i]);
      close_all();
      return false;
    }
  }
  for (int i = 0; i < RECORD_FILES; ++i) {
    const uint64_t end =
        own != nullptr ? std::max(journal[i].old_length, (*own)[i]) : journal[i].old_length;
    if (!KeepTail(paths, journal, i, end, fds[i], ops, kept)) {
      Note(problem, paths.record_files[i]);
      close_all();
      return false;
    }
  }
  bool ok = true;
  for (int i = 0; i < RECORD_FILES; ++i) {
    const JournalEntry& e = journal[i];
    const std::string& path = paths.record_files[i];
    bool done = true;
    if (e.state == FILE_MISSING) {
      done = ops.Unlink(path.c_str()) == 0 || errno == ENOENT;
    } else if (e.state == FILE_MOVED_ASIDE) {
      // Without the backup the rename had not happened: the file is as it was.
      const std::string backup = paths.directory + e.backup_name;
      done = ops.Rename(backup.c_str(), path.c_str()) == 0 || errno == ENOENT;
    } else {
      done = WriteAll(ops, fds[i], e.old_bytes.data(), e.old_bytes.size(),
                      static_cast<off_t>(e.offset)) &&
             ops.Ftruncate(fds[i], static_cast<off_t>(e.old_length)) == 0 && ops.Fsync(fds[i]) == 0;
    }
    if (!done) {
      Note(problem, path);
      ok = false;
    }
  }
  if (!close_all()) ok = false;
  if (!RestoreDictionary(paths, journal, ops)) {
    Note(problem, paths.keyword_file);
    ok = false;
  }
  if (!SyncDirectory(ops, paths.directory)) {
    Note(problem, paths.directory.empty() ? "." : paths.directory);
    ok = false;
  }
  return ok;
}

// The name a non-empty record file is kept under when the first book of an
// empty catalogue is saved: BK_AUTH.BAK, else BK_AUTH.B01 to BK_AUTH.B99.
bool FreeBackupName(const DataPaths& paths, int file, std::string& name) {
  if (!FreeSideName(paths.record_files[file], "BAK", 'B', name)) return false;
  name = name.substr(paths.directory.size());
  return true;
}

// The images as views of their bytes.
RecordViews ViewsOf(const RecordImages& images) {
  RecordViews views;
  for (int i = 0; i < RECORD_FILES; ++i) views[i] = images[i];
  return views;
}

}  // namespace

class SaveTransaction {
 public:
  SaveTransaction(const DataPaths& paths, FileOps& ops) : paths_(paths), ops_(ops) {}
  ~SaveTransaction() {
    // Only reached with descriptors still open when the save was stopped
    // from outside; the system closes them as it would for an ended process.
    for (int& fd : fds_)
      if (fd >= 0) ::close(fd);
  }

  SaveResult Run(int32_t& n, bool counted_empty, const RecordImages& images) {
    SaveResult begun = Begin(n, counted_empty, 1);
    if (begun != SAVE_DONE) return begun;
    if (!Write(ViewsOf(images))) {
      RollBack();
      return SAVE_FAILED;
    }
    return Finish();
  }

  void WithDictionary(const std::string& path) { dictionary_path_ = path; }
  void SetDictionary(std::string bytes) { new_dictionary_ = std::move(bytes); }

  // The journal on disk and every file open for writing at the record n.
  SaveResult Begin(int32_t& n, bool counted_empty, uint32_t records) {
    journal_.records = std::max<uint32_t>(1, std::min<uint32_t>(records, INT32_MAX));
    if (!Prepare(n, counted_empty)) {
      CloseAll();
      return full_ ? SAVE_FULL : SAVE_FAILED;
    }
    switch (WriteJournal(paths_, journal_, ops_, mode_)) {
      case JOURNAL_ON_DISK:
        break;
      case JOURNAL_CUT:
        CloseAll();
        RemoveJournal(paths_, ops_);
        return SAVE_FAILED;
      case JOURNAL_NOT_MADE:
        CloseAll();
        return SAVE_FAILED;
    }
    if (!OpenFiles()) {
      RollBack();
      return SAVE_FAILED;
    }
    return SAVE_DONE;
  }

  // Writes images behind what the save wrote before (the first at the
  // record's offset).
  bool Write(const RecordViews& images) {
    // A file shorter than the record's offset reads as zeros up to it.
    for (int i = 0; i < RECORD_FILES; ++i) {
      const uint64_t at = journal_[i].offset + written_[i];
      // As far as this save may have written, should the write fail half
      // way: its roll-back cuts that much without a copy.
      reach_[i] = std::max<uint64_t>(reach_[i], at + images[i].size());
      ReserveAhead(i, at, images[i].size());
      if (!WriteAll(ops_, fds_[i], images[i].data(), images[i].size(), static_cast<off_t>(at)))
        return false;
      written_[i] += images[i].size();
    }
    return true;
  }

  // Puts what was written on disk, then the new dictionary, and removes
  // the journal; SAVE_FAILED after the files were put back.
  SaveResult Finish() {
    ReleaseReserved();
    for (int i = 0; i < RECORD_FILES; ++i)
      if (ops_.Fsync(fds_[i]) != 0) return RollBack(), SAVE_FAILED;
    for (int i = 0; i < RECORD_FILES; ++i)
      if (!CloseFile(i)) return RollBack(), SAVE_FAILED;
    if (journal_.dictionary != DICTIONARY_UNTOUCHED && new_dictionary_ &&
        !ReplaceFile(ops_, dictionary_path_, *new_dictionary_))
      return RollBack(), SAVE_FAILED;
    // Once the journal is gone the save stands, even when its removal
    // cannot be put on disk: the next start syncs the directory first.
    if (ops_.Unlink(JournalPath(paths_).c_str()) != 0) return RollBack(), SAVE_FAILED;
    return SyncDirectory(ops_, paths_.directory) ? SAVE_DONE : SAVE_UNSYNCED;
  }

  void Abandon() { RollBack(); }

 private:
  // A save of many records sets the disk blocks of its next writes aside a
  // stretch ahead: the file system then finds them once a stretch rather
  // than write by write. A file system that cannot is written as it is.
  void ReserveAhead(int i, uint64_t at, std::size_t size) {
    if (journal_.records <= 1 || at + size <= reserved_[i]) return;
    const uint64_t stretch = std::max<uint64_t>(16 * uint64_t{size}, 1 << 20);
    reserving_[i] = true;
    reserved_[i] = ops_.Reserve(fds_[i], static_cast<off_t>(at), static_cast<off_t>(stretch)) == 0
                       ? at + stretch
                       : UINT64_MAX;
  }

  // The blocks set aside beyond what was written go again: each file is
  // cut to the length it has. Only space is at stake, so a failure here
  // does not stop the save.
  void ReleaseReserved() {
    for (int i = 0; i < RECORD_FILES; ++i) {
      off_t size = 0;
      if (reserving_[i] && ops_.FileSize(fds_[i], size) == 0) ops_.Ftruncate(fds_[i], size);
    }
  }

  // Opens the six files and notes how each stands, changing nothing. The
  // title file, opened first, gives an append its record number; one that
  // holds no record makes it the first book only when the caller counted
  // none either (the other files may hold books that would be written over).
  bool Prepare(int32_t& n, bool counted_empty) {
    if (!PrepareDictionary()) return false;
    const bool append = n == APPEND_RECORD;
    bool first_book = false;
    for (int i = 0; i < RECORD_FILES; ++i) {
      JournalEntry& e = journal_[i];
      const std::string& path = paths_.record_files[i];
      int fd = OpenRecordForWriting(ops_, path, false);
      if (fd < 0) {
        // Nothing at the name, not even a dangling link, that a new file
        // could follow out of the directory.
        const bool missing = errno == ENOENT && !NameTaken(path);
        if (i == FILE_TITLE && append && missing && counted_empty) {
          first_book = true;
          n = 0;
        }
        if (!(first_book && missing)) return false;
        e.state = FILE_MISSING;
        e.offset = 0;
        continue;
      }
      fds_[i] = fd;
      mode_ &= KeptFileMode(fd);
      off_t size = 0;
      if (ops_.FileSize(fd, size) != 0) return false;
      if (i == FILE_TITLE) {
        const uint64_t records = static_cast<uint64_t>(size) / RECORD_SIZES[FILE_TITLE];
        if (append) {
          if (records >= static_cast<uint64_t>(INT32_MAX)) {
            full_ = true;
            return false;
          }
          n = static_cast<int32_t>(records);
          first_book = n == 0;
          if (first_book && !counted_empty) return false;
        } else if (n < 0 || static_cast<uint64_t>(n) >= records) {
          return false;  // a rewrite never reaches beyond the catalogue
        }
      }
      e.offset = static_cast<uint64_t>(n) * static_cast<uint64_t>(RECORD_SIZES[i]);
      if (first_book && size > 0) {
        e.state = FILE_MOVED_ASIDE;
        e.offset = 0;
        if (!FreeBackupName(paths_, i, e.backup_name)) return false;
        if (!CloseFile(i)) return false;
        continue;
      }
      e.state = FILE_EXISTED;
      e.old_length = static_cast<uint64_t>(size);
      if (e.old_length > e.offset) {
        uint64_t saved = std::min<uint64_t>(e.old_length - e.offset, RECORD_SIZES[i]);
        e.old_bytes.assign(saved, '\0');
        ssize_t got = ReadUpTo(ops_, fd, e.old_bytes.data(), saved, static_cast<off_t>(e.offset));
        if (got != static_cast<ssize_t>(saved)) return false;
      }
    }
    return true;
  }

  bool OpenFiles() {
    bool created = false;
    for (int i = 0; i < RECORD_FILES; ++i) {
      if (journal_[i].state != FILE_MOVED_ASIDE) continue;
      const std::string backup = paths_.directory + journal_[i].backup_name;
      if (ops_.Rename(paths_.record_files[i].c_str(), backup.c_str()) != 0) return false;
    }
    for (int i = 0; i < RECORD_FILES; ++i) {
      if (fds_[i] >= 0) continue;
      // Open to no more than the record files that stood.
      fds_[i] = CreateRecordFile(ops_, paths_.record_files[i], mode_);
      if (fds_[i] < 0) return false;
      created = true;
    }
    return !created || SyncDirectory(ops_, paths_.directory);
  }

  // The dictionary's old bytes for the journal, when it is part of the save.
  bool PrepareDictionary() {
    if (dictionary_path_.empty()) return true;
    bool missing = false;
    if (ReadDictionary(ops_, dictionary_path_, journal_.old_dictionary, missing)) {
      journal_.dictionary = DICTIONARY_EXISTED;
      return true;
    }
    journal_.old_dictionary.clear();
    journal_.dictionary = DICTIONARY_MISSING;
    return missing;
  }

  // The journal is still on disk (the save is not done before its
  // removal), so a stop in the middle of this still finds the files
  // recoverable.
  void RollBack() {
    CloseAll();
    if (ApplyJournal(paths_, journal_, ops_, nullptr, nullptr, &reach_))
      RemoveJournal(paths_, ops_);
  }

  bool CloseFile(int i) {
    int fd = fds_[i];
    fds_[i] = -1;
    return ops_.Close(fd) == 0;
  }

  void CloseAll() {
    for (int i = 0; i < RECORD_FILES; ++i)
      if (fds_[i] >= 0) CloseFile(i);
  }

  const DataPaths& paths_;
  FileOps& ops_;
  Journal journal_{};
  std::array<int, RECORD_FILES> fds_{-1, -1, -1, -1, -1, -1};
  std::array<uint64_t, RECORD_FILES> written_{};
  std::array<uint64_t, RECORD_FILES> reserved_{};  // the end of the blocks set aside
  std::array<bool, RECORD_FILES> reserving_{};
  CutEnds reach_{};
  mode_t mode_ = 0666;
  std::string dictionary_path_;
  std::optional<std::string> new_dictionary_;
  bool full_ = false;
};

void PutBookImages(const BookRecord& book, const std::array<char*, RECORD_FILES>& to) {
  std::memcpy(to[FILE_TITLE], book.title, TITLE_WIDTH);
  for (int k = 0; k < AUTHOR_COUNT; ++k)
    std::memcpy(to[FILE_AUTHORS] + k * AUTHOR_WIDTH, book.authors[k], AUTHOR_WIDTH);
  std::memcpy(to[FILE_PUBLISHER], book.publisher, PUBLISHER_WIDTH);
  const auto year = static_cast<uint16_t>(book.year);
  to[FILE_PUBLISHER][PUBLISHER_WIDTH] = static_cast<char>(year & 0xFF);
  to[FILE_PUBLISHER][PUBLISHER_WIDTH + 1] = static_cast<char>(year >> 8);
  std::memcpy(to[FILE_ISBN], book.isbn, ISBN_WIDTH);
  std::memcpy(to[FILE_KEYWORDS], book.keywords, KEYWORD_COUNT);
  for (int k = 0; k < NOTE_LINES; ++k)
    std::memcpy(to[FILE_NOTES] + k * NOTE_WIDTH, book.notes[k], NOTE_WIDTH);
}

void AppendBookImages(const BookRecord& book, RecordImages& images) {
  // Each image grown once and filled through a pointer.
  std::array<char*, RECORD_FILES> to{};
  for (int i = 0; i < RECORD_FILES; ++i) {
    const std::size_t at = images[i].size();
    images[i].resize(at + static_cast<std::size_t>(RECORD_SIZES[i]));
    to[i] = images[i].data() + at;
  }
  PutBookImages(book, to);
}

RecordImages BookImages(const BookRecord& book) {
  RecordImages images;
  AppendBookImages(book, images);
  return images;
}

std::string JournalPath(const DataPaths& paths) { return paths.directory + kJournalName; }

RecordAppend::RecordAppend(const DataPaths& paths, FileOps& ops)
    : paths_(paths), ops_(ops), save_(std::make_unique<SaveTransaction>(paths, ops)) {}

RecordAppend::~RecordAppend() = default;

SaveResult RecordAppend::Begin(int32_t& first, bool counted_empty, uint32_t records) {
  if (!RecoverInterruptedSave(paths_, ops_)) return SAVE_FAILED;
  first = APPEND_RECORD;
  SaveResult result = save_->Begin(first, counted_empty, records);
  open_ = result == SAVE_DONE;
  return result;
}

bool RecordAppend::Write(const RecordImages& images) { return Write(ViewsOf(images)); }

bool RecordAppend::Write(const RecordViews& images) { return open_ && save_->Write(images); }

void RecordAppend::WithDictionary(const std::string& path) { save_->WithDictionary(path); }

void RecordAppend::SetDictionary(std::string bytes) { save_->SetDictionary(std::move(bytes)); }

SaveResult RecordAppend::Finish() {
  if (!open_) return SAVE_FAILED;
  open_ = false;
  return save_->Finish();
}

void RecordAppend::Abandon() {
  if (open_) save_->Abandon();
  open_ = false;
}

SaveResult WriteCatalogueRecord(const DataPaths& paths, int32_t& n, bool counted_empty,
                                const RecordImages& images, FileOps& ops) {
  if (n < 0 && n != APPEND_RECORD) return SAVE_FAILED;
  // A journal still there from a save that could not be put back is dealt
  // with first: writing a new one over it would lose the old bytes, and an
  // append counts the records only in the files as put back.
  if (!RecoverInterruptedSave(paths, ops)) return SAVE_FAILED;
  SaveTransaction save(paths, ops);
  return save.Run(n, counted_empty, images);
}

namespace {

// Which books a journal's head names, when it can be read that far: the
// title file's entry comes first.
std::string CoveredBooks(const std::string& bytes) {
  if (bytes.size() < 12 || bytes.compare(0, 8, kHead, 8) != 0) return "";
  Reader in(bytes);
  std::string skip;
  uint64_t version = 0, records = 1, state = 0, old_length = 0, offset = 0;
  // old_length is read past: the offset alone names the first book.
  if (!in.Bytes(skip, 8) || !in.Number(version, 4) || version < 1 || version > kVersion) return "";
  if (version >= 2 && (!in.Number(records, 4) || records < 1 || records > INT32_MAX)) return "";
  if (!in.Number(state, 1) || state > FILE_MOVED_ASIDE || !in.Number(old_length, 8) ||
      !in.Number(offset, 8) || offset > kMaxLength)
    return "";
  const uint64_t first = offset / RECORD_SIZES[FILE_TITLE] + 1;
  if (records == 1) return "book " + std::to_string(first);
  // A save of many books names how many it may write, not how many it
  // had written when it stopped.
  return "at most " + std::to_string(records) + " books from number " + std::to_string(first);
}

// A TOMEL.JNT is a journal cut short while it was written: no record file
// had been touched. Only a file or a link at that name is removed.
void RemoveJournalPart(const DataPaths& paths, FileOps& ops) {
  struct stat st {};
  const std::string part = PartPath(paths);
  if (::lstat(part.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
    ops.Unlink(part.c_str());
}

}  // namespace

// Reads TOMEL.JNL into journal when it is whole.
JournalFound ReadJournal(const DataPaths& paths, FileOps& ops, Journal& journal) {
  JournalFound found;
  const std::string path = JournalPath(paths);
  // A named pipe in the journal's place must not hold up start-up, and a
  // link there is not the program's journal.
  int fd = OpenRegularFile(ops, path, O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ENOENT && !NameTaken(path)) return found;
    found.standing = JOURNAL_NOT_A_FILE;
    Note(&found.problem, path);
    if (errno == ENOENT) found.problem.error = ELOOP;  // a link leading nowhere
    return found;
  }
  off_t size = 0;
  std::string bytes;
  bool read_ok = ops.FileSize(fd, size) == 0;
  const bool oversized = read_ok && static_cast<uint64_t>(size) > kMaxJournal;
  if (read_ok) {
    bytes.assign(static_cast<std::size_t>(std::min<uint64_t>(size, kMaxJournal)), '\0');
    read_ok =
        ReadUpTo(ops, fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
  }
  if (!read_ok) Note(&found.problem, path);
  if (ops.Close(fd) != 0) {
    Note(&found.problem, path);
    read_ok = false;
  }
  if (!read_ok) {
    found.standing = JOURNAL_UNREADABLE;
    return found;
  }
  found.covers = CoveredBooks(bytes);
  // Written whole before any record file changed, then damaged: the old
  // bytes it holds may be all that is left of them.
  found.standing = !oversized && Decode(bytes, journal) ? JOURNAL_WHOLE : JOURNAL_DAMAGED;
  if (found.standing == JOURNAL_DAMAGED) found.problem = FileProblem{path, 0};
  return found;
}

JournalFound InspectJournal(const DataPaths& paths, FileOps& ops) {
  Journal journal{};
  return ReadJournal(paths, ops, journal);
}

Recovery UndoInterruptedSave(const DataPaths& paths, FileOps& ops) {
  Recovery r;
  RemoveJournalPart(paths, ops);
  Journal journal{};
  const JournalFound found = ReadJournal(paths, ops, journal);
  r.problem = found.problem;
  r.covers = found.covers;
  switch (found.standing) {
    case JOURNAL_NONE:
      return r;
    case JOURNAL_NOT_A_FILE:
      r.result = RECOVERY_NOT_A_FILE;
      return r;
    case JOURNAL_UNREADABLE:
      r.result = RECOVERY_FAILED;
      return r;
    case JOURNAL_DAMAGED:
      r.result = RECOVERY_DAMAGED;
      return r;
    case JOURNAL_WHOLE:
      break;
  }
  if (!ApplyJournal(paths, journal, ops, &r.problem, &r.kept)) {
    r.result = RECOVERY_FAILED;
    return r;
  }
  r.result =
      RemoveJournal(paths, ops, &r.problem) ? RECOVERY_UNDONE : RECOVERY_UNDONE_JOURNAL_STAYS;
  return r;
}

bool RecoverInterruptedSave(const DataPaths& paths, FileOps& ops, FileProblem* problem) {
  Recovery r = UndoInterruptedSave(paths, ops);
  if (problem != nullptr && problem->error == 0 && r.problem.error != 0) *problem = r.problem;
  if (problem != nullptr && r.result == RECOVERY_DAMAGED) *problem = r.problem;
  return r.result == RECOVERY_NOTHING || r.result == RECOVERY_UNDONE;
}

bool SetAsideJournal(const DataPaths& paths, std::string& kept, FileOps& ops) {
  const std::string path = JournalPath(paths);
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (!FreeSideName(path, "JBK", 'J', kept)) return false;
  if (ops.Rename(path.c_str(), kept.c_str()) != 0) return false;
  return SyncDirectory(ops, paths.directory);
}

}  // namespace tomel
