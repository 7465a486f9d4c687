// A stretch of a file mapped into memory for reading, for the tools that
// read whole catalogues: the bytes are read where the system keeps them,
// with no copy. A file cut short by someone else while it is mapped would
// end the program at the first byte gone (SIGBUS); here such a page reads
// as zeros instead, and the window says that it lost bytes, so that what was
// read from it is not trusted.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace tomel {

class FileWindow {
 public:
  FileWindow() = default;
  ~FileWindow() { Unmap(); }
  FileWindow(const FileWindow&) = delete;
  FileWindow& operator=(const FileWindow&) = delete;

  // Maps size bytes of fd from offset (any offset: the mapping begins at the
  // page that holds it), in place of what the window held. false when the
  // system cannot map the file (the window is then empty).
  bool Map(int fd, off_t offset, std::size_t size);
  void Unmap();

  // The byte at the offset given to Map.
  const char* data() const { return data_; }
  std::size_t size() const { return size_; }

  // Whether a page of any mapping this window has held was gone when it
  // was read (its file cut short): what was read then is not what the file
  // held.
  bool BytesLost() const;

 private:
  void* base_ = nullptr;  // the page-aligned mapping
  std::size_t length_ = 0;
  const char* data_ = nullptr;
  std::size_t size_ = 0;
  int slot_ = -1;  // where the guard knows the mapping
  bool lost_ = false;  // of the mappings before this one
};

}  // namespace tomel
