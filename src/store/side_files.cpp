#include "store/side_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace tomel {

namespace {

// path without its extension.
std::string BaseOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  return dot != std::string::npos && (slash == std::string::npos || dot > slash)
             ? path.substr(0, dot)
             : path;
}

// The name a copy is written under until it is whole: BK_TITL.CTP beside
// BK_TITL.DAT. One left by a stop holds bytes that are still in the file
// (the file is cut only after the copy has its name), so it is written over.
std::string CopyPartName(const std::string& path) { return BaseOf(path) + ".CTP"; }

}  // namespace

bool FreeSideName(const std::string& path, const char* first, char series, std::string& name) {
  const std::string base = BaseOf(path);
  for (int i = 0; i < 100; ++i) {
    char ext[8];
    if (i == 0)
      std::snprintf(ext, sizeof ext, ".%s", first);
    else
      std::snprintf(ext, sizeof ext, ".%c%02d", series, i);
    name = base + ext;
    if (!NameTaken(name)) return true;
  }
  return false;
}

mode_t KeptFileMode(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return 0666;
  return st.st_mode & 0666;
}

bool CopyTailAside(FileOps& ops, int fd, const std::string& path, off_t from, off_t size,
                   std::string& kept) {
  if (!FreeSideName(path, "CUT", 'C', kept)) return false;
  const std::string part = CopyPartName(path);
  if (NameTaken(part)) ops.Unlink(part.c_str());
  int out = ops.Open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, KeptFileMode(fd));
  if (out < 0) return false;
  bool ok = true;
  char buffer[1 << 16];
  for (off_t at = from; ok && at < size;) {
    const auto want = static_cast<std::size_t>(std::min<off_t>(size - at, sizeof buffer));
    const ssize_t got = ReadUpTo(ops, fd, buffer, want, at);
    ok = got == static_cast<ssize_t>(want) && WriteAll(ops, out, buffer, want, at - from);
    at += static_cast<off_t>(want);
  }
  ok = ok && ops.Fsync(out) == 0;
  if (ops.Close(out) != 0) ok = false;
  // Only a whole copy on disk takes the free name.
  if (ok && NameTaken(kept)) {
    errno = EEXIST;
    ok = false;
  }
  ok = ok && ops.Rename(part.c_str(), kept.c_str()) == 0;
  if (!ok) {
    const int error = errno;
    ops.Unlink(part.c_str());
    errno = error;
    return false;
  }
  return SyncDirectory(ops, path.substr(0, path.rfind('/') + 1));
}

}  // namespace tomel
