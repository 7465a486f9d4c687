// Reading a whole catalogue one book after the other, for the tools that
// export, search and check it: the six record files are read in large
// blocks rather than record by record.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "shell/data_paths.h"
#include "store/book_record.h"
#include "store/file_window.h"

namespace tomel {

// How one record file stands on disk.
struct RecordFileState {
  bool exists = false;
  off_t size = 0;
  int64_t records = 0;  // whole records
  int record_size = 0;
  int torn_bytes() const { return static_cast<int>(size - records * record_size); }
};

class CatalogueReader {
 public:
  // How the blocks come: copied out of the files, or mapped where the
  // system keeps the files' pages (no copy: for readers of every block).
  enum class Blocks { kRead, kMapped };

  // block_records: how many records of each file one read takes. A reader
  // that looks at every byte goes faster with blocks that stay in the
  // processor's cache; mapped blocks are best large (each is a mapping).
  explicit CatalogueReader(int32_t block_records = 4096, Blocks blocks = Blocks::kRead) {
    SetBlocks(block_records, blocks);
  }

  // Changes the blocks (those read before are read again): for a reader
  // that learns only after opening the files whether it reads them through.
  void SetBlocks(int32_t block_records, Blocks blocks) {
    block_records_ = block_records;
    mapped_.fill(blocks == Blocks::kMapped);
    block_start_.fill(-1);
  }
  ~CatalogueReader();
  CatalogueReader(const CatalogueReader&) = delete;
  CatalogueReader& operator=(const CatalogueReader&) = delete;

  // Opens the six files. false (with the failing path in error) when one
  // exists but cannot be opened or is no regular file; a missing file is
  // read as empty. The book count is that of the title file, as the program
  // counts it at start-up.
  bool Open(const DataPaths& paths, std::string& error);

  int32_t count() const { return count_; }
  const std::array<RecordFileState, RECORD_FILES>& files() const { return files_; }

  // The bytes of record n of a file (its record size). What the file does
  // not hold reads as zeros (keyword numbers: as NO_KEYWORD). Reading in
  // ascending order of n is fastest. false on a read error.
  bool Record(int file, int32_t n, std::string_view& bytes);

  // The bytes of records n, n + 1, ... of a file up to the end of the block
  // that holds n (at least record n), read as Record reads them; they stay
  // until the next read of that file.
  bool Run(int file, int32_t n, std::string_view& bytes);

  // Whether every mapped block held the bytes of its file: false when a
  // file was cut short by someone else while it was read (its lost pages
  // read as zeros), and what was read is then not to be trusted.
  bool Intact() const;

  // The whole book n into book (texts NUL-terminated).
  bool Book(int32_t n, BookRecord& book);

  // The records of books numbers[0], numbers[1], ... (count of them) of a
  // file, side by side into out (count record sizes), the bytes Record gives.
  // Books close together come in one read, each alone otherwise, so that
  // for ascending numbers no byte of the file is read twice and none far
  // from a book asked for. false on a read error.
  bool Records(int file, const int32_t* numbers, std::size_t count, char* out);

 private:
  // Makes the block of a file that holds record n: reads it or maps it.
  bool FillBlock(int file, int32_t n);
  // Into the copied block, records start.. of a file (to the block's end).
  bool ReadBlock(int file, int32_t start, int32_t records);

  int32_t block_records_ = 0;
  std::array<bool, RECORD_FILES> mapped_{};  // by file: its blocks are mapped
  std::array<int, RECORD_FILES> fds_{-1, -1, -1, -1, -1, -1};
  std::array<RecordFileState, RECORD_FILES> files_{};
  std::array<std::unique_ptr<char[]>, RECORD_FILES> blocks_;
  std::array<int32_t, RECORD_FILES> block_room_{};  // the records each block holds at most
  std::array<FileWindow, RECORD_FILES> windows_;
  std::array<const char*, RECORD_FILES> block_bytes_{};  // the block or the window
  std::array<int32_t, RECORD_FILES> block_start_{-1, -1, -1, -1, -1, -1};
  std::array<int32_t, RECORD_FILES> block_end_{};
  std::unique_ptr<char[]> span_;  // the bytes of one read of Records
  int32_t count_ = 0;
};

// A whole book from its six records (texts NUL-terminated).
void BookFromRecords(const std::array<std::string_view, RECORD_FILES>& records, BookRecord& book);

// The text of a field held in a record: its bytes up to the first NUL.
inline std::string_view FieldText(std::string_view record, std::size_t offset, std::size_t width) {
  std::string_view field = record.substr(offset, width);
  std::size_t nul = field.find('\0');
  return nul == std::string_view::npos ? field : field.substr(0, nul);
}

}  // namespace tomel
