// One program at a time on a catalogue: an exclusive lock on the data
// directory itself, held for the whole run. It leaves no file behind; the
// system drops it when the program ends in any way.
#pragma once

#include <string>

namespace tomel {

class DataLock {
 public:
  enum Result {
    LOCK_TAKEN,  // this run holds the catalogue
    LOCK_BUSY,   // another run holds it
    LOCK_NONE    // no lock could be made (the directory cannot be opened,
                 // or its file system has no locks); the run goes on
  };

  DataLock() = default;
  ~DataLock() { Release(); }
  DataLock(const DataLock&) = delete;
  DataLock& operator=(const DataLock&) = delete;

  // directory: the data directory ("" for the current one).
  Result Acquire(const std::string& directory);
  void Release();

 private:
  int fd_ = -1;
};

}  // namespace tomel
