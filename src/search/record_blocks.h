// One pass over a record file in large blocks of whole records, for the
// scans of the search: one fixed buffer, read from the start of the file to
// the last counted record.
#pragma once

#include <cstdint>
#include <string>

namespace tomel {

// Bytes of one block, at most; a block always holds whole records.
inline constexpr int SCAN_BLOCK_BYTES = 256 * 1024;
// Bytes behind each block that may be read (never matched): room for the
// widest look-ahead of the scans.
inline constexpr int SCAN_BLOCK_SLACK = 256;

class RecordBlocks {
 public:
  // record_size 1..SCAN_BLOCK_BYTES; fill: what a byte the file does not hold
  // reads as.
  RecordBlocks(int record_size, unsigned char fill);
  RecordBlocks(const RecordBlocks&) = delete;
  RecordBlocks& operator=(const RecordBlocks&) = delete;
  ~RecordBlocks();

  // false when the file is not a regular file that opens for reading. The
  // first block begins at record first_record.
  bool Open(const std::string& path, int32_t first_record = 0);

  // The next block of records, at most up to record `limit` (exclusive).
  // A record the file holds only in part has its missing bytes as fill;
  // records behind the file's end are not handed out. Returns the number of
  // records in the block (0 at the end), or -1 on a read error.
  int32_t Next(int32_t limit);

  // The block's bytes (SCAN_BLOCK_SLACK bytes of fill behind its records),
  // which the caller may change, and the record number of its first record.
  unsigned char* Data() { return data_; }
  int32_t FirstRecord() const { return first_; }
  int RecordSize() const { return record_size_; }

 private:
  int record_size_;
  unsigned char fill_;
  int records_per_block_;
  int fd_ = -1;
  int64_t offset_ = 0;  // of the next block in the file
  int32_t first_ = 0;
  int32_t next_ = 0;  // record number of the next block
  bool at_end_ = false;
  unsigned char* data_;
};

}  // namespace tomel
