#include "store/save_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "store/record_files.h"

namespace tomel {
namespace {

constexpr char kJournalName[] = "TOMEL.JNL";
constexpr char kHead[] = "TOMELJNL";  // 8 bytes
constexpr char kTail[] = "JNLWHOLE";  // 8 bytes
constexpr uint32_t kVersion = 1;
constexpr std::size_t kMaxJournal = 64 * 1024;
constexpr std::size_t kMaxBackupName = 64;
constexpr uint64_t kMaxLength = uint64_t{1} << 60;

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

using Journal = std::array<JournalEntry, RECORD_FILES>;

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
  for (const JournalEntry& e : journal) {
    PutNumber(out, e.state, 1);
    PutNumber(out, e.old_length, 8);
    PutNumber(out, e.offset, 8);
    PutNumber(out, e.old_bytes.size(), 4);
    out += e.old_bytes;
    PutNumber(out, e.backup_name.size(), 2);
    out += e.backup_name;
  }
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
  if (!in.Bytes(skip, 8) || !in.Number(value, 4) || value != kVersion) return false;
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
  return in.pos() == body.size();
}

bool RemoveJournal(const DataPaths& paths, FileOps& ops) {
  if (ops.Unlink(JournalPath(paths).c_str()) != 0 && errno != ENOENT) return false;
  return SyncDirectory(ops, paths.directory);
}

// Writes the whole journal and puts it and its directory entry on disk.
bool WriteJournal(const DataPaths& paths, const Journal& journal, FileOps& ops) {
  const std::string bytes = Encode(journal);
  int fd = ops.Open(JournalPath(paths).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return false;
  bool ok = WriteAll(ops, fd, bytes.data(), bytes.size(), 0) && ops.Fsync(fd) == 0;
  if (ops.Close(fd) != 0) ok = false;
  return ok && SyncDirectory(ops, paths.directory);
}

// Puts every file back as the journal describes it. Doing it twice gives the
// same files, so a start after a stop in the middle of it simply does it
// again.
bool ApplyJournal(const DataPaths& paths, const Journal& journal, FileOps& ops) {
  bool ok = true;
  for (int i = 0; i < RECORD_FILES; ++i) {
    const JournalEntry& e = journal[i];
    const char* path = paths.record_files[i].c_str();
    if (e.state == FILE_MISSING) {
      if (ops.Unlink(path) != 0 && errno != ENOENT) ok = false;
    } else if (e.state == FILE_MOVED_ASIDE) {
      // Without the backup the rename had not happened: the file is as it was.
      const std::string backup = paths.directory + e.backup_name;
      if (ops.Rename(backup.c_str(), path) != 0 && errno != ENOENT) ok = false;
    } else {
      int fd = ops.Open(path, O_RDWR | O_CREAT, 0666);
      if (fd < 0) {
        ok = false;
        continue;
      }
      bool done =
          WriteAll(ops, fd, e.old_bytes.data(), e.old_bytes.size(), static_cast<off_t>(e.offset)) &&
          ops.Ftruncate(fd, static_cast<off_t>(e.old_length)) == 0 && ops.Fsync(fd) == 0;
      if (ops.Close(fd) != 0) done = false;
      if (!done) ok = false;
    }
  }
  return SyncDirectory(ops, paths.directory) && ok;
}

// The name a non-empty record file is kept under when the first book of an
// empty catalogue is saved: BK_AUTH.BAK, else BK_AUTH.B01 to BK_AUTH.B99.
bool FreeBackupName(const DataPaths& paths, int file, std::string& name) {
  std::string base = paths.record_files[file].substr(paths.directory.size());
  std::size_t dot = base.rfind('.');
  if (dot != std::string::npos) base.resize(dot);
  for (int i = 0; i < 100; ++i) {
    char ext[8];
    std::snprintf(ext, sizeof ext, i == 0 ? ".BAK" : ".B%02d", i);
    name = base + ext;
    struct stat st {};
    if (lstat((paths.directory + name).c_str(), &st) != 0 && errno == ENOENT) return true;
  }
  return false;
}

class SaveTransaction {
 public:
  SaveTransaction(const DataPaths& paths, FileOps& ops) : paths_(paths), ops_(ops) {}
  ~SaveTransaction() {
    // Only reached with descriptors still open when the save was stopped
    // from outside; the system closes them as it would for an ended process.
    for (int& fd : fds_)
      if (fd >= 0) ::close(fd);
  }

  bool Run(int32_t n, bool first_book, const RecordImages& images) {
    if (!Prepare(n, first_book)) {
      CloseAll();
      return false;
    }
    if (!WriteJournal(paths_, journal_, ops_)) {
      CloseAll();
      RemoveJournal(paths_, ops_);
      return false;
    }
    if (!Apply(images) || !Commit()) {
      RollBack();
      return false;
    }
    return true;
  }

 private:
  // Opens the six files and notes how each stands, changing nothing.
  bool Prepare(int32_t n, bool first_book) {
    for (int i = 0; i < RECORD_FILES; ++i) {
      JournalEntry& e = journal_[i];
      e.offset = static_cast<uint64_t>(n) * static_cast<uint64_t>(RECORD_SIZES[i]);
      const char* path = paths_.record_files[i].c_str();
      int fd = ops_.Open(path, O_RDWR, 0);
      if (fd < 0) {
        if (first_book && errno == ENOENT) {
          e.state = FILE_MISSING;
          continue;
        }
        return false;
      }
      fds_[i] = fd;
      off_t size = 0;
      if (ops_.FileSize(fd, size) != 0) return false;
      if (first_book && size > 0) {
        e.state = FILE_MOVED_ASIDE;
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

  bool Apply(const RecordImages& images) {
    bool created = false;
    for (int i = 0; i < RECORD_FILES; ++i) {
      if (journal_[i].state != FILE_MOVED_ASIDE) continue;
      const std::string backup = paths_.directory + journal_[i].backup_name;
      if (ops_.Rename(paths_.record_files[i].c_str(), backup.c_str()) != 0) return false;
    }
    for (int i = 0; i < RECORD_FILES; ++i) {
      if (fds_[i] >= 0) continue;
      fds_[i] = ops_.Open(paths_.record_files[i].c_str(), O_RDWR | O_CREAT, 0666);
      if (fds_[i] < 0) return false;
      created = true;
    }
    if (created && !SyncDirectory(ops_, paths_.directory)) return false;
    // A file shorter than the record's offset reads as zeros up to it.
    for (int i = 0; i < RECORD_FILES; ++i)
      if (!WriteAll(ops_, fds_[i], images[i].data(), images[i].size(),
                    static_cast<off_t>(journal_[i].offset)))
        return false;
    for (int i = 0; i < RECORD_FILES; ++i)
      if (ops_.Fsync(fds_[i]) != 0) return false;
    for (int i = 0; i < RECORD_FILES; ++i)
      if (!CloseFile(i)) return false;
    return true;
  }

  // Removing the journal is the point from which the save counts as done.
  bool Commit() {
    if (ops_.Unlink(JournalPath(paths_).c_str()) != 0) return false;
    journal_removed_ = true;
    return SyncDirectory(ops_, paths_.directory);
  }

  void RollBack() {
    CloseAll();
    // The files are put back only under a journal on disk, so that a stop
    // in the middle of it still finds them recoverable.
    if (journal_removed_ && !WriteJournal(paths_, journal_, ops_)) return;
    if (ApplyJournal(paths_, journal_, ops_)) RemoveJournal(paths_, ops_);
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
  bool journal_removed_ = false;
};

}  // namespace

RecordImages BookImages(const BookRecord& book) {
  RecordImages images;
  images[FILE_TITLE].assign(book.title, TITLE_WIDTH);
  for (const auto& author : book.authors) images[FILE_AUTHORS].append(author, AUTHOR_WIDTH);
  images[FILE_PUBLISHER].assign(book.publisher, PUBLISHER_WIDTH);
  const auto year = static_cast<uint16_t>(book.year);
  images[FILE_PUBLISHER].push_back(static_cast<char>(year & 0xFF));
  images[FILE_PUBLISHER].push_back(static_cast<char>(year >> 8));
  images[FILE_ISBN].assign(book.isbn, ISBN_WIDTH);
  images[FILE_KEYWORDS].assign(reinterpret_cast<const char*>(book.keywords), KEYWORD_COUNT);
  for (const auto& line : book.notes) images[FILE_NOTES].append(line, NOTE_WIDTH);
  return images;
}

std::string JournalPath(const DataPaths& paths) { return paths.directory + kJournalName; }

bool WriteCatalogueRecord(const DataPaths& paths, int32_t n, bool first_book,
                          const RecordImages& images, FileOps& ops) {
  if (n < 0) return false;
  // A journal still there from a save that could not be put back is dealt
  // with first: writing a new one over it would lose the old bytes.
  if (!RecoverInterruptedSave(paths, ops)) return false;
  SaveTransaction save(paths, ops);
  return save.Run(n, first_book, images);
}

bool RecoverInterruptedSave(const DataPaths& paths, FileOps& ops) {
  // A named pipe in the journal's place must not hold up start-up.
  int fd = OpenRegularFile(ops, JournalPath(paths));
  if (fd < 0) return errno == ENOENT;
  off_t size = 0;
  std::string bytes;
  bool read_ok = ops.FileSize(fd, size) == 0;
  if (read_ok && static_cast<uint64_t>(size) <= kMaxJournal) {
    bytes.assign(static_cast<std::size_t>(size), '\0');
    read_ok = ReadUpTo(ops, fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(size);
  }
  if (ops.Close(fd) != 0 || !read_ok) return false;
  Journal journal{};
  // Not whole: the save stopped while writing it, before any record file.
  if (!Decode(bytes, journal)) return RemoveJournal(paths, ops);
  return ApplyJournal(paths, journal, ops) && RemoveJournal(paths, ops);
}

}  // namespace tomel
