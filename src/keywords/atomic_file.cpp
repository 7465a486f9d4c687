#include "keywords/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace tomel {
namespace {

// A link is followed: the file it names is replaced and the link stays.
std::string ResolvedPath(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return path;
  std::string resolved = real;
  std::free(real);
  return resolved;
}

// The temporary file that becomes the file at path on Commit; dropped and
// removed when not committed.
class Replacement {
 public:
  Replacement(FileOps& ops, const std::string& path) : ops_(ops), path_(path) {
    struct stat old {};
    bool exists = ::stat(path.c_str(), &old) == 0;
    // A file the user has made read-only stays as it is.
    if (exists && ::access(path.c_str(), W_OK) != 0) return;
    for (int attempt = 0; attempt < 100; ++attempt) {
      temp_ = path + "." + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".tmp";
      fd_ = ops_.Open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
      if (fd_ >= 0 || errno != EEXIST) break;
    }
    if (fd_ >= 0 && exists && S_ISREG(old.st_mode)) ::fchmod(fd_, old.st_mode & 07777);
  }
  ~Replacement() {
    if (fd_ >= 0) ops_.Close(fd_);
    if (fd_ >= 0 || closed_) {
      if (!renamed_) ops_.Unlink(temp_.c_str());
    }
  }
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

bool ReplaceFile(FileOps& ops, const std::string& path, std::string_view bytes) {
  Replacement file(ops, ResolvedPath(path));
  return file.Write(bytes.data(), bytes.size()) && file.Commit();
}

bool CopyFileOver(FileOps& ops, const std::string& from, const std::string& to, bool& missing) {
  missing = false;
  int source = OpenRegularFile(ops, from);
  if (source < 0) {
    missing = errno == ENOENT;
    return false;
  }
  Replacement copy(ops, ResolvedPath(to));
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
