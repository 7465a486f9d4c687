// The real file system, with every operation noted in order: what a power
// loss would keep depends on that order (data reaches the disk only at a
// sync of its file, a directory entry only at a sync of its directory).
#pragma once

#include <fcntl.h>

#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "store/file_ops.h"

namespace tomel::testing {

class RecordingFiles : public FileOps {
 public:
  enum Kind {
    OPEN,
    CREATE,
    READ,
    WRITE,
    SIZE,
    SYNC,
    SYNC_DIRECTORY,
    TRUNCATE,
    RESERVE,
    CLOSE,
    RENAME,
    UNLINK
  };
  struct Event {
    Kind kind;
    std::string path;  // the file (for RENAME the old name)
    std::string to;    // RENAME: the new name
  };

  const std::vector<Event>& events() const { return events_; }

  // The index of the first event at or after `from` (the last one before
  // `before`, for Last) of that kind and path; -1 when there is none.
  int First(Kind kind, const std::string& path, int from = 0) const {
    for (int i = from; i < static_cast<int>(events_.size()); ++i)
      if (events_[i].kind == kind && events_[i].path == path) return i;
    return -1;
  }
  int Last(Kind kind, const std::string& path, int before = -1) const {
    if (before < 0) before = static_cast<int>(events_.size());
    for (int i = before - 1; i >= 0; --i)
      if (events_[i].kind == kind && events_[i].path == path) return i;
    return -1;
  }

  // The whole trace, one event a line, for failure messages.
  std::string Dump() const {
    static const char* const names[] = {"open",     "create",   "read",    "write",
                                        "size",     "sync",     "sync-dir", "truncate",
                                        "reserve",  "close",    "rename",   "unlink"};
    static_assert(std::size(names) == UNLINK + 1);
    std::string out;
    for (std::size_t i = 0; i < events_.size(); ++i)
      out += std::to_string(i) + " " + names[events_[i].kind] + " " + events_[i].path +
             (events_[i].to.empty() ? "" : " -> " + events_[i].to) + "\n";
    return out;
  }

  int Open(const char* path, int flags, mode_t mode) override {
    int fd = real_.Open(path, flags, mode);
    if (fd >= 0) {
      paths_[fd] = path;
      if (flags & O_DIRECTORY) directories_.insert(fd);
      Note((flags & O_CREAT) ? CREATE : OPEN, path);
    }
    return fd;
  }
  ssize_t PRead(int fd, void* buffer, std::size_t size, off_t offset) override {
    Note(READ, paths_[fd]);
    return real_.PRead(fd, buffer, size, offset);
  }
  ssize_t PWrite(int fd, const void* buffer, std::size_t size, off_t offset) override {
    Note(WRITE, paths_[fd]);
    return real_.PWrite(fd, buffer, size, offset);
  }
  int FileSize(int fd, off_t& size) override {
    Note(SIZE, paths_[fd]);
    return real_.FileSize(fd, size);
  }
  int Fsync(int fd) override {
    Note(directories_.count(fd) ? SYNC_DIRECTORY : SYNC, paths_[fd]);
    return real_.Fsync(fd);
  }
  int Ftruncate(int fd, off_t length) override {
    Note(TRUNCATE, paths_[fd]);
    return real_.Ftruncate(fd, length);
  }
  int Reserve(int fd, off_t offset, off_t length) override {
    Note(RESERVE, paths_[fd]);
    return real_.Reserve(fd, offset, length);
  }
  int Close(int fd) override {
    Note(CLOSE, paths_[fd]);
    directories_.erase(fd);
    paths_.erase(fd);
    return real_.Close(fd);
  }
  int Rename(const char* from, const char* to) override {
    int r = real_.Rename(from, to);
    if (r == 0) events_.push_back(Event{RENAME, from, to});
    return r;
  }
  int Unlink(const char* path) override {
    int r = real_.Unlink(path);
    if (r == 0) Note(UNLINK, path);
    return r;
  }

 private:
  void Note(Kind kind, const std::string& path) { events_.push_back(Event{kind, path, {}}); }

  FileOps& real_ = SystemFiles();
  std::vector<Event> events_;
  std::map<int, std::string> paths_;
  std::set<int> directories_;
};

}  // namespace tomel::testing
