#include "tools/rejects_target.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tomel {
namespace {

bool SameFile(const struct stat& a, dev_t device, ino_t inode) {
  return a.st_dev == device && a.st_ino == inode;
}

// The name of the entry of directory that is the file (device, inode),
// itself or through a symbolic link; "" when none is. false when the
// directory cannot be read.
bool EntryOf(const std::string& directory, dev_t device, ino_t inode, std::string& found) {
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return false;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat named {
    }, reached{};
    const bool is = (::fstatat(::dirfd(dir), entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                     SameFile(named, device, inode)) ||
                    (::fstatat(::dirfd(dir), entry->d_name, &reached, 0) == 0 &&
                     SameFile(reached, device, inode));
    if (is) {
      found = name;
      break;
    }
  }
  ::closedir(dir);
  return true;
}

}  // namespace

std::string CheckRejectsTarget(const std::string& path, bool force, int input_fd,
                               const DataPaths& catalogue, RejectsTarget& target) {
  target = RejectsTarget{path, force};
  const std::string directory = catalogue.directory.empty() ? "." : catalogue.directory;
  // The rows refused may hold what the books hold.
  struct stat title {};
  if (::stat(catalogue.record_files[FILE_TITLE].c_str(), &title) == 0)
    target.mode = title.st_mode & 0666;
  const std::string head = "--rejects " + path + ": ";
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) return head + std::strerror(errno);
    // Made when the first row is refused, and never among the catalogue's
    // own files, where its name could be one the program reads.
    const std::size_t slash = path.rfind('/');
    const std::string parent = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    struct stat in {
    }, own{};
    if (::stat(parent.c_str(), &in) == 0 && ::stat(directory.c_str(), &own) == 0 &&
        SameFile(in, own.st_dev, own.st_ino))
      return head + "in the catalogue's directory; give a path outside it";
    return "";
  }
  if (!force)
    return head +
           "a file of that name exists; give a new name (--rejects-force writes over a plain "
           "file that is not the catalogue's)";
  if (!S_ISREG(st.st_mode))
    return head + (S_ISLNK(st.st_mode) ? "a symbolic link" : "not a plain file") +
           "; --rejects-force writes only over a plain file";
  struct stat input {};
  if (::fstat(input_fd, &input) == 0 && SameFile(input, st.st_dev, st.st_ino))
    return head + "that is the file imported";
  std::string entry;
  if (!EntryOf(directory, st.st_dev, st.st_ino, entry))
    return head +
           "the catalogue's directory cannot be read to tell its files: " + std::strerror(errno);
  if (!entry.empty()) return head + "that is " + entry + ", a file of the catalogue's directory";
  target.existed = true;
  target.device = st.st_dev;
  target.inode = st.st_ino;
  return "";
}

int OpenRejectsTarget(const RejectsTarget& target) {
  const char* path = target.path.c_str();
  if (!target.existed)
    return ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, target.mode);
  // The file checked, and no other that has taken its name meanwhile.
  int fd = ::open(path, O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !SameFile(st, target.device, target.inode)) {
    ::close(fd);
    errno = EEXIST;
    return -1;
  }
  if (::ftruncate(fd, 0) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

}  // namespace tomel
