#include "store/catalogue_reader.h"

#include <unistd.h>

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
  const auto size = static_cast<std::size_t>(RECORD_SIZES[file]);
  const std::size_t block_size = size * block_records_;
  std::unique_ptr<char[]>& block = blocks_[file];
  if (block_start_[file] < 0 || n < block_start_[file] || n >= block_start_[file] + block_records_) {
    const int32_t start = n - n % block_records_;
    if (block == nullptr) block.reset(new char[block_size]);
    block_start_[file] = start;
    std::size_t read = 0;
    if (fds_[file] >= 0) {
      const off_t offset = static_cast<off_t>(start) * static_cast<off_t>(size);
      ssize_t got = ReadUpTo(SystemFiles(), fds_[file], block.get(), block_size, offset);
      if (got < 0) {
        block_start_[file] = -1;
        return false;
      }
      read = static_cast<std::size_t>(got);
    }
    // Beyond the end of the file (in a torn last record too) the block
    // holds the fill bytes, as the screens read them.
    std::memset(block.get() + read, file == FILE_KEYWORDS ? NO_KEYWORD : 0, block_size - read);
  }
  const auto at = static_cast<std::size_t>(n - block_start_[file]) * size;
  bytes = std::string_view(block.get() + at, block_size - at);
  return true;
}

bool CatalogueReader::Book(int32_t n, BookRecord& book) {
  std::memset(&book, 0, sizeof book);
  std::string_view r;
  auto text = [&](char* field, std::size_t offset, std::size_t width) {
    std::memcpy(field, r.data() + offset, width);
    field[width] = '\0';
  };
  if (!Record(FILE_TITLE, n, r)) return false;
  text(book.title, 0, TITLE_WIDTH);
  if (!Record(FILE_AUTHORS, n, r)) return false;
  for (int i = 0; i < AUTHOR_COUNT; ++i) text(book.authors[i], i * AUTHOR_WIDTH, AUTHOR_WIDTH);
  if (!Record(FILE_PUBLISHER, n, r)) return false;
  text(book.publisher, 0, PUBLISHER_WIDTH);
  book.year = static_cast<int16_t>(
      static_cast<uint16_t>(static_cast<unsigned char>(r[PUBLISHER_WIDTH]) |
                            (static_cast<unsigned char>(r[PUBLISHER_WIDTH + 1]) << 8)));
  if (!Record(FILE_ISBN, n, r)) return false;
  text(book.isbn, 0, ISBN_WIDTH);
  if (!Record(FILE_KEYWORDS, n, r)) return false;
  std::memcpy(book.keywords, r.data(), KEYWORD_COUNT);
  if (!Record(FILE_NOTES, n, r)) return false;
  for (int i = 0; i < NOTE_LINES; ++i) text(book.notes[i], i * NOTE_WIDTH, NOTE_WIDTH);
  return true;
}

}  // namespace tomel
