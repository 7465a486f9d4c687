// The real file system with one operation made to fail or to end the
// program, for the tests of saves stopped or failing part way.
#pragma once

#include <cerrno>
#include <set>
#include <string>
#include <utility>

#include "store/file_ops.h"

namespace tomel::testing {

// The program ends at this point: nothing after it runs.
struct Killed {};

// The real file system, with one operation made to fail or to end the
// program. Operations count from 1.
class FaultyFiles : public FileOps {
 public:
  enum Mode { COUNT, FAIL_ONCE, FAIL_FROM, KILL };
  FaultyFiles(Mode mode, int at) : mode_(mode), at_(at) {}

  int calls() const { return calls_; }
  // The call that removed the journal last, which completes a save.
  int journal_removal() const { return journal_removal_; }
  // Also ends the program at the removal of a file of this name.
  void KillAtUnlinkOf(std::string name) { kill_name_ = std::move(name); }

  int Open(const char* path, int flags, mode_t mode) override {
    if (Strike()) return Fail(EIO);
    const int fd = real_.Open(path, flags, mode);
    if (fd >= 0) open_.insert(fd);
    return fd;
  }
  ssize_t PRead(int fd, void* buffer, std::size_t size, off_t offset) override {
    if (Strike()) return Fail(EIO);
    return real_.PRead(fd, buffer, size, offset);
  }
  // A write that goes wrong lands half its bytes: the disk fills up, or the
  // program ends in the middle of it.
  ssize_t PWrite(int fd, const void* buffer, std::size_t size, off_t offset) override {
    if (Hit()) {
      real_.PWrite(fd, buffer, size / 2, offset);
      if (mode_ == KILL) Kill();
      return Fail(ENOSPC);
    }
    return real_.PWrite(fd, buffer, size, offset);
  }
  int FileSize(int fd, off_t& size) override {
    if (Strike()) return Fail(EIO);
    return real_.FileSize(fd, size);
  }
  // Counted, not done: what a stopped program has written stays with the
  // system anyway, and the tests need not wait for the disk.
  int Fsync(int) override {
    if (Strike()) return Fail(EIO);
    return 0;
  }
  int Ftruncate(int fd, off_t length) override {
    if (Strike()) return Fail(EIO);
    return real_.Ftruncate(fd, length);
  }
  int Reserve(int fd, off_t offset, off_t length) override {
    if (Strike()) return Fail(EIO);
    return real_.Reserve(fd, offset, length);
  }
  int Close(int fd) override {
    open_.erase(fd);
    if (Strike()) {
      real_.Close(fd);  // the descriptor is gone even when close fails
      return Fail(EIO);
    }
    return real_.Close(fd);
  }
  int Rename(const char* from, const char* to) override {
    if (Strike()) return Fail(EIO);
    return real_.Rename(from, to);
  }
  int Unlink(const char* path) override {
    const std::string p(path);
    if (!kill_name_.empty() && p.ends_with(kill_name_)) Kill();
    if (Strike()) return Fail(EIO);
    if (p.ends_with("TOMEL.JNL")) journal_removal_ = calls_;
    return real_.Unlink(path);
  }

 private:
  bool Hit() {
    ++calls_;
    bool hit = mode_ == FAIL_FROM ? calls_ >= at_ : calls_ == at_;
    if (mode_ == COUNT) hit = false;
    return hit;
  }
  bool Strike() {
    bool hit = Hit();
    if (hit && mode_ == KILL) Kill();
    return hit;
  }
  // The program ends: the system closes every file it had open (a test
  // that stops hundreds of saves would otherwise run out of descriptors).
  [[noreturn]] void Kill() {
    for (int fd : open_) real_.Close(fd);
    open_.clear();
    throw Killed{};
  }
  static int Fail(int error) {
    errno = error;
    return -1;
  }

  FileOps& real_ = SystemFiles();
  Mode mode_;
  int at_;
  int calls_ = 0;
  int journal_removal_ = 0;
  std::string kill_name_;
  std::set<int> open_;
};

}  // namespace tomel::testing
