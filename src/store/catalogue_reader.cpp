#include "store/catalogue_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "store/file_ops.h"
#include "store/record_files.h"

namespace tomel {

CatalogueReader::~CatalogueReader() {
  for (int fd : fds_)
    if (fd >= 0) ::close(fd);
}

bool CatalogueReader::Open(const DataPaths& paths, std::string& error) {
  FileOps& ops = SystemFiles();
  for (int i = 0; i < RECORD_FILES; ++i) {
    RecordFileState& state = files_[i];
    state.record_size = RECORD_SIZES[i];
    int fd = OpenRegularFile(ops, paths.record_files[i]);
    if (fd < 0) {
      if (errno == ENOENT) continue;
      error = paths.record_files[i];
      return false;
    }
    fds_[i] = fd;
    if (ops.FileSize(fd, state.size) != 0) {
      error = paths.record_files[i];
      return false;
    }
    state.exists = true;
    state.records = state.size / RECORD_SIZES[i];
  }
  const int64_t titles = files_[FILE_TITLE].records;
  count_ = titles > INT32_MAX ? INT32_MAX : static_cast<int32_t>(titles);
  return true;
}

bool CatalogueReader::Record(int file, int32_t n, std::string_view& bytes) {
  if (!Run(file, n, bytes)) return false;
  bytes = bytes.substr(0, static_cast<std::size_t>(RECORD_SIZES[file]));
  return true;
}

bool CatalogueReader::Run(int file, int32_t n, std::string_view& bytes) {
  if (block_start_[file] < 0 || n < block_start_[file] || n >= block_end_[file]) {
    if (!FillBlock(file, n)) {
      block_start_[file] = -1;
      return false;
    }
  }
  const auto size = static_cast<std::size_t>(RECORD_SIZES[file]);
  bytes = std::string_view(block_bytes_[file] + static_cast<std::size_t>(n - block_start_[file]) * size,
                           static_cast<std::size_t>(block_end_[file] - n) * size);
  return true;
}

namespace {

// A mapped reader reads the end of a file (a torn record, the records a
// short file lacks) into blocks of this many records.
constexpr int32_t kEndRecords = 64;

}  // namespace

bool CatalogueReader::FillBlock(int file, int32_t n) {
  const int32_t start = n - n % block_records_;
  if (!mapped_[file]) return ReadBlock(file, start, block_records_);
  // The file's whole records are mapped, a block at most.
  const int64_t whole = files_[file].records;
  if (n >= whole) {
    windows_[file].Unmap();
    return ReadBlock(file, n, std::min(kEndRecords, block_records_));
  }
  const auto size = static_cast<std::size_t>(RECORD_SIZES[file]);
  const auto records = static_cast<int32_t>(std::min<int64_t>(block_records_, whole - start));
  if (!windows_[file].Map(fds_[file], static_cast<off_t>(start) * static_cast<off_t>(size),
                          static_cast<std::size_t>(records) * size)) {
    mapped_[file] = false;  // a file the system cannot map is read
    return ReadBlock(file, start, block_records_);
  }
  block_bytes_[file] = windows_[file].data();
  block_start_[file] = start;
  block_end_[file] = start + records;
  return true;
}

bool CatalogueReader::ReadBlock(int file, int32_t start, int32_t records) {
  const auto size = static_cast<std::size_t>(RECORD_SIZES[file]);
  const std::size_t block_size = size * static_cast<std::size_t>(records);
  std::unique_ptr<char[]>& block = blocks_[file];
  if (block_room_[file] < records) {
    block.reset(new char[block_size]);
    block_room_[file] = records;
  }
  block_bytes_[file] = block.get();
  block_start_[file] = start;
  block_end_[file] = start + records;
  std::size_t read = 0;
  if (fds_[file] >= 0) {
    const off_t offset = static_cast<off_t>(start) * static_cast<off_t>(size);
    ssize_t got = ReadUpTo(SystemFiles(), fds_[file], block.get(), block_size, offset);
    if (got < 0) return false;
    read = static_cast<std::size_t>(got);
  }
  // Beyond the end of the file (in a torn record too) the block holds the
  // fill bytes, as the screens read them.
  std::memset(block.get() + read, file == FILE_KEYWORDS ? NO_KEYWORD : 0, block_size - read);
  return true;
}

bool CatalogueReader::Intact() const {
  for (const FileWindow& window : windows_)
    if (window.BytesLost()) return false;
  return true;
}

bool CatalogueReader::Book(int32_t n, BookRecord& book) {
  std::array<std::string_view, RECORD_FILES> records;
  for (int file = 0; file < RECORD_FILES; ++file)
    if (!Record(file, n, records[static_cast<std::size_t>(file)])) return false;
  BookFromRecords(records, book);
  return true;
}

namespace {

// Records Records reads in one go: a gap between two books asked for
// shorter than this is read through rather than skipped by a second read
// (a read call costs about as much as copying a few kilobytes).
constexpr std::size_t kGapBytes = 4096;
constexpr std::size_t kSpanBytes = 256 * 1024;

}  // namespace

bool CatalogueReader::Records(int file, const int32_t* numbers, std::size_t count, char* out) {
  const auto size = static_cast<std::size_t>(RECORD_SIZES[file]);
  const char fill = static_cast<char>(file == FILE_KEYWORDS ? NO_KEYWORD : 0);
  if (span_ == nullptr) span_.reset(new char[kSpanBytes]);
  for (std::size_t i = 0; i < count;) {
    // The books from i to j - 1 come in one read of the records first..last.
    const int32_t first = numbers[i];
    std::size_t j = i + 1;
    while (j < count && numbers[j] > numbers[j - 1] &&
           static_cast<std::size_t>(numbers[j] - numbers[j - 1] - 1) * size <= kGapBytes &&
           static_cast<std::size_t>(numbers[j] - first + 1) * size <= kSpanBytes)
      ++j;
    const std::size_t want = static_cast<std::size_t>(numbers[j - 1] - first + 1) * size;
    std::size_t got = 0;
    if (fds_[file] >= 0) {
      const ssize_t n = ReadUpTo(SystemFiles(), fds_[file], span_.get(), want,
                                 static_cast<off_t>(first) * static_cast<off_t>(size));
      if (n < 0) return false;
      got = static_cast<std::size_t>(n);
    }
    std::memset(span_.get() + got, fill, want - got);
    for (; i < j; ++i, out += size)
      std::memcpy(out, span_.get() + static_cast<std::size_t>(numbers[i] - first) * size, size);
  }
  return true;
}

void BookFromRecords(const std::array<std::string_view, RECORD_FILES>& records, BookRecord& book) {
  // Every field is written whole: each text's bytes and the NUL behind them.
  auto text = [&](int file, char* field, std::size_t offset, std::size_t width) {
    std::memcpy(field, records[static_cast<std::size_t>(file)].data() + offset, width);
    field[width] = '\0';
  };
  text(FILE_TITLE, book.title, 0, TITLE_WIDTH);
  for (int i = 0; i < AUTHOR_COUNT; ++i)
    text(FILE_AUTHORS, book.authors[i], i * AUTHOR_WIDTH, AUTHOR_WIDTH);
  text(FILE_PUBLISHER, book.publisher, 0, PUBLISHER_WIDTH);
  const std::string_view publisher = records[FILE_PUBLISHER];
  book.year = static_cast<int16_t>(
      static_cast<uint16_t>(static_cast<unsigned char>(publisher[PUBLISHER_WIDTH]) |
                            (static_cast<unsigned char>(publisher[PUBLISHER_WIDTH + 1]) << 8)));
  text(FILE_ISBN, book.isbn, 0, ISBN_WIDTH);
  std::memcpy(book.keywords, records[FILE_KEYWORDS].data(), KEYWORD_COUNT);
  for (int i = 0; i < NOTE_LINES; ++i) text(FILE_NOTES, book.notes[i], i * NOTE_WIDTH, NOTE_WIDTH);
}

}  // namespace tomel
