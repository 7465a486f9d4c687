/*
 * Reads a record file front to back into one buffer, which each successful Next overwrites. Open
 * sets the first record number and its byte offset, and Next moves both on, so without a
 * successful Open it yields 0. A read shorter than requested marks the end of the file.
 */
#include "search/record_blocks.h"

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "store/file_ops.h"

namespace tomel {

// The clamp keeps the divisor above zero and at least one record in a block. Records of 6 bytes
// give 262144 / 6 = 43690 per block.
RecordBlocks::RecordBlocks(int record_size, unsigned char fill)
    : record_size_(std::clamp(record_size, 1, SCAN_BLOCK_BYTES)),
      fill_(fill),
      records_per_block_(SCAN_BLOCK_BYTES / record_size_),
      data_(new unsigned char[SCAN_BLOCK_BYTES + SCAN_BLOCK_SLACK]) {}

RecordBlocks::~RecordBlocks() {
  if (fd_ >= 0) SystemFiles().Close(fd_);
  delete[] data_;
}

bool RecordBlocks::Open(const std::string& path, int32_t first_record) {
  fd_ = OpenRegularFile(SystemFiles(), path);
  next_ = first_record;
  offset_ = static_cast<int64_t>(first_record) * record_size_;
  return fd_ >= 0;
}

int32_t RecordBlocks::Next(int32_t limit) {
  if (fd_ < 0 || at_end_ || next_ >= limit) return 0;
  const int32_t records = static_cast<int32_t>(std::min<int64_t>(records_per_block_, limit - next_));
  const std::size_t want = static_cast<std::size_t>(records) * static_cast<std::size_t>(record_size_);
  const ssize_t n = ReadUpTo(SystemFiles(), fd_, data_, want, static_cast<off_t>(offset_));
  if (n < 0) return -1;
  const std::size_t got = static_cast<std::size_t>(n);
  int32_t whole = static_cast<int32_t>(got / static_cast<std::size_t>(record_size_));
  std::size_t used = got;
  if (got < want) {
    at_end_ = true;
    // With 6-byte records, 20 bytes read give 3 whole records and a cut one, so whole is 4 and
    // used is 24.
    if (got % static_cast<std::size_t>(record_size_) != 0) ++whole;  // the cut last record
    used = static_cast<std::size_t>(whole) * static_cast<std::size_t>(record_size_);
  }
  // One fill covers both the missing end of a cut record and the slack, where bytes of an earlier
  // block may remain.
  std::memset(data_ + got, fill_, used - got + SCAN_BLOCK_SLACK);
  first_ = next_;
  next_ += whole;
  offset_ += static_cast<int64_t>(used);
  return whole;
}

}  // namespace tomel
