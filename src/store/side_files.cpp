#include "store/side_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

namespace tomel {

bool FreeSideName(const std::string& path, const char* first, char series, std::string& name) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  const std::string base = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                               ? path.substr(0, dot)
                               : path;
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
  int out = ops.Open(kept.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, KeptFileMode(fd));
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
  return ok && SyncDirectory(ops, path.substr(0, path.rfind('/') + 1));
}

}  // namespace tomel
