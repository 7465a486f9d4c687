#include "keywords/atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace tomel {
namespace {

// The file a replacement of path writes: path itself, or, for a symbolic
// link, the file it leads to (the link stays). "" for a link that leads
// nowhere: nothing is created through it.
std::string ReplacedPath(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return std::string();
  std::string resolved = real;
  std::free(real);
  return resolved;
}

bool AllDigits(const std::string& text) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// The temporary file that becomes the file at path on Commit; dropped and
// removed when not committed.
class Replacement {
 public:
  Replacement(FileOps& ops, const std::string& path, mode_t create_mode = 0666)
      : ops_(ops), path_(ReplacedPath(path)) {
    if (path_.empty()) return;
    struct stat old {};
    const bool exists = ::lstat(path_.c_str(), &old) == 0;
    if (!exists && errno != ENOENT) return;
    if (exists && !S_ISREG(old.st_mode)) return;
    // A file the user has made read-only stays as it is.
    if (exists && ::access(path_.c_str(), W_OK) != 0) return;
    for (int attempt = 0; attempt < 100; ++attempt) {
      temp_ = path_ + "." + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".tmp";
      fd_ = ops_.Open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, create_mode);
      if (fd_ >= 0 || errno != EEXIST) break;
    }
    if (fd_ >= 0 && exists) {
      // The owner first: changing it may clear the set-id bits.
      if (::fchown(fd_, old.st_uid, old.st_gid) != 0) {
        // Not allowed to give the file away: it stays the user's own.
      }
      if (::fchmod(fd_, old.st_mode & 07777) != 0) Drop();
    }
  }
  ~Replacement() { Drop(); }
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  bool Write(const void* bytes, std::size_t size) {
    if (fd_ < 0 || !WriteAll(ops_, fd_, bytes, size, offset_)) return false;
    offset_ += static_cast<off_t>(size);
    return true;
  }

  bool Commit() {
    if (fd_ < 0 || ops_.Fsync(fd_) != 0) return false;
    int fd = fd_;
    fd_ = -1;
    closed_ = true;
    if (ops_.Close(fd) != 0) return false;
    if (ops_.Rename(temp_.c_str(), path_.c_str()) != 0) return false;
    renamed_ = true;
    return SyncDirectory(ops_, DirectoryOf(path_));
  }

 private:
  void Drop() {
    if (fd_ >= 0) ops_.Close(fd_);
    if ((fd_ >= 0 || closed_) && !renamed_) ops_.Unlink(temp_.c_str());
    fd_ = -1;
    closed_ = false;
  }

  FileOps& ops_;
  const std::string path_;
  std::string temp_;
  int fd_ = -1;
  off_t offset_ = 0;
  bool closed_ = false;
  bool renamed_ = false;
};

}  // namespace

std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

int OpenReplaceableFile(FileOps& ops, const std::string& path, bool& missing) {
  int fd = OpenRegularFile(ops, path);
  missing = fd < 0 && errno == ENOENT && !NameTaken(path);
  return fd;
}

bool IsStaleTemporaryOf(const std::string& entry, const std::string& name) {
  const std::string suffix = ".tmp";
  if (entry.size() <= name.size() + 1 + suffix.size() || entry.compare(0, name.size(), name) != 0 ||
      entry[name.size()] != '.' || !entry.ends_with(suffix))
    return false;
  const std::string middle =
      entry.substr(name.size() + 1, entry.size() - name.size() - 1 - suffix.size());
  const std::size_t dash = middle.find('-');
  if (dash == std::string::npos) return false;
  const std::string pid = middle.substr(0, dash), attempt = middle.substr(dash + 1);
  if (!AllDigits(pid) || !AllDigits(attempt)) return false;
  const long id = std::strtol(pid.c_str(), nullptr, 10);
  if (id <= 0) return false;
  // A process of that id still runs (perhaps one of another catalogue that
  // shares this file through a link): its file is left alone.
  return ::kill(static_cast<pid_t>(id), 0) != 0 && errno == ESRCH;
}

bool ReplaceFile(FileOps& ops, const std::string& path, std::string_view bytes,
                 mode_t create_mode) {
  Replacement file(ops, path, create_mode);
  return file.Write(bytes.data(), bytes.size()) && file.Commit();
}

bool CopyFileOver(FileOps& ops, const std::string& from, const std::string& to, bool& missing) {
  int source = OpenReplaceableFile(ops, from, missing);
  if (source < 0) return false;
  struct stat st {};
  Replacement copy(ops, to, ::fstat(source, &st) == 0 ? (st.st_mode & 0666) : 0666);
  char chunk[65536];
  off_t offset = 0;
  ssize_t n;
  while ((n = ReadUpTo(ops, source, chunk, sizeof chunk, offset)) > 0 &&
         copy.Write(chunk, static_cast<std::size_t>(n)))
    offset += n;
  ops.Close(source);
  return n == 0 && copy.Commit();
}

}  // namespace tomel
