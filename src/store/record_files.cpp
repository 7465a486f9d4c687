#include "store/record_files.h"

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "console/codec.h"
#include "console/message_box.h"
#include "store/file_ops.h"
#include "store/save_journal.h"

namespace tomel {
namespace {

// Reads record n's size bytes into buffer. Whatever the file does not hold
// (a record beyond its end, a cut last record) reads as fill bytes, never as
// what the buffer held before. false on a read error.
bool ReadRecord(std::FILE* file, int32_t n, int size, unsigned char* buffer,
                unsigned char fill = 0) {
  std::memset(buffer, fill, static_cast<std::size_t>(size));
  if (file == nullptr || n < 0) return true;
  const off_t offset = static_cast<off_t>(n) * size;
  if (fseeko(file, offset, SEEK_SET) != 0) {
    std::clearerr(file);
    return true;
  }
  std::fread(buffer, 1, static_cast<std::size_t>(size), file);
  const bool ok = !std::ferror(file);
  std::clearerr(file);
  return ok;
}

void CopyText(char* field, const unsigned char* bytes, int width) {
  std::memcpy(field, bytes, static_cast<std::size_t>(width));
  field[width] = '\0';
}

bool ReadTitleChecked(std::FILE* file, int32_t n, char* title) {
  unsigned char record[TITLE_WIDTH];
  bool ok = ReadRecord(file, n, RECORD_SIZES[FILE_TITLE], record);
  CopyText(title, record, TITLE_WIDTH);
  return ok;
}

bool ReadAuthorsChecked(std::FILE* file, int32_t n, char (*authors)[AUTHOR_WIDTH + 1]) {
  unsigned char record[AUTHOR_COUNT * AUTHOR_WIDTH];
  bool ok = ReadRecord(file, n, RECORD_SIZES[FILE_AUTHORS], record);
  for (int i = 0; i < AUTHOR_COUNT; ++i)
    CopyText(authors[i], record + i * AUTHOR_WIDTH, AUTHOR_WIDTH);
  return ok;
}

bool ReadPublisherChecked(std::FILE* file, int32_t n, char* publisher, int16_t& year) {
  unsigned char record[PUBLISHER_WIDTH + 2];
  bool ok = ReadRecord(file, n, RECORD_SIZES[FILE_PUBLISHER], record);
  CopyText(publisher, record, PUBLISHER_WIDTH);
  // Low byte first, whatever the host's order.
  year = static_cast<int16_t>(
      static_cast<uint16_t>(record[PUBLISHER_WIDTH] | (record[PUBLISHER_WIDTH + 1] << 8)));
  return ok;
}

bool ReadIsbnChecked(std::FILE* file, int32_t n, char* isbn) {
  unsigned char record[ISBN_WIDTH];
  bool ok = ReadRecord(file, n, RECORD_SIZES[FILE_ISBN], record);
  CopyText(isbn, record, ISBN_WIDTH);
  return ok;
}

// Keyword numbers the file does not hold read as "none chosen", not as
// keyword 1.
bool ReadKeywordsChecked(std::FILE* file, int32_t n, unsigned char* keywords) {
  return ReadRecord(file, n, RECORD_SIZES[FILE_KEYWORDS], keywords, NO_KEYWORD);
}

bool ReadNotesChecked(std::FILE* file, int32_t n, char (*notes)[NOTE_WIDTH + 1]) {
  unsigned char record[NOTE_LINES * NOTE_WIDTH];
  bool ok = ReadRecord(file, n, RECORD_SIZES[FILE_NOTES], record);
  for (int i = 0; i < NOTE_LINES; ++i) CopyText(notes[i], record + i * NOTE_WIDTH, NOTE_WIDTH);
  return ok;
}

bool ReadGroup(int file_index, std::FILE* file, int32_t n, BookRecord& book) {
  switch (file_index) {
    case FILE_TITLE:
      return ReadTitleChecked(file, n, book.title);
    case FILE_AUTHORS:
      return ReadAuthorsChecked(file, n, book.authors);
    case FILE_PUBLISHER:
      return ReadPublisherChecked(file, n, book.publisher, book.year);
    case FILE_ISBN:
      return ReadIsbnChecked(file, n, book.isbn);
    case FILE_KEYWORDS:
      return ReadKeywordsChecked(file, n, book.keywords);
    default:
      return ReadNotesChecked(file, n, book.notes);
  }
}

}  // namespace

void ClearBookRecord(RunState& state) {
  BookRecord& book = state.book;
  std::memset(book.title, 0, sizeof book.title);
  std::memset(book.authors, 0, sizeof book.authors);
  std::memset(book.publisher, 0, sizeof book.publisher);
  std::memset(book.isbn, 0, sizeof book.isbn);
  std::memset(book.notes, 0, sizeof book.notes);
  book.year = static_cast<int16_t>(state.clock.Today().year);
  std::memset(book.keywords, NO_KEYWORD, sizeof book.keywords);
}

std::FILE* OpenRecordFile(const std::string& path) {
  int fd = OpenRegularFile(SystemFiles(), path);
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, "rb");
  if (file == nullptr) close(fd);
  return file;
}

void ReadTitle(std::FILE* file, int32_t n, char* title) { ReadTitleChecked(file, n, title); }
void ReadAuthors(std::FILE* file, int32_t n, char (*authors)[AUTHOR_WIDTH + 1]) {
  ReadAuthorsChecked(file, n, authors);
}
void ReadPublisher(std::FILE* file, int32_t n, char* publisher, int16_t& year) {
  ReadPublisherChecked(file, n, publisher, year);
}
void ReadIsbn(std::FILE* file, int32_t n, char* isbn) { ReadIsbnChecked(file, n, isbn); }
void ReadKeywords(std::FILE* file, int32_t n, unsigned char* keywords) {
  ReadKeywordsChecked(file, n, keywords);
}
void ReadNotes(std::FILE* file, int32_t n, char (*notes)[NOTE_WIDTH + 1]) {
  ReadNotesChecked(file, n, notes);
}

// The book is read whole into a copy first: a file that cannot be read
// leaves the BookRecord as it was rather than half one book, half another.
int LoadBook(RunState& state, int32_t n) {
  BookRecord book = state.book;
  for (int i = 0; i < RECORD_FILES; ++i) {
    std::FILE* file = OpenRecordFile(state.paths.record_files[i]);
    bool ok = file != nullptr && ReadGroup(i, file, n, book);
    if (file != nullptr && std::fclose(file) != 0) ok = false;
    if (!ok) {
      ShowError(state.console, ERR_FILE_OPEN);
      return -3;
    }
  }
  state.book = book;
  return 0;
}

int SaveBook(RunState& state, int32_t n) { return SaveBookWith(state, n, SystemFiles()); }

int SaveBookWith(RunState& state, int32_t n, FileOps& ops) {
  Console& console = state.console;
  console.BlankCells(1, MESSAGE_ROW, 79);
  if (state.book.title[0] == '\0') {
    ShowError(console, ERR_NOTHING_ENTERED);
    return -3;
  }
  console.PutText(1, MESSAGE_ROW, "データ保存中..."_sj);

  const bool append = n == APPEND_RECORD;
  int32_t record = n;
  SaveResult result = SAVE_FAILED;
  if (append || (n >= 0 && n < state.record_count))
    result = WriteCatalogueRecord(state.paths, record, state.record_count == 0,
                                  BookImages(state.book), ops);
  if (result == SAVE_UNSYNCED) {
    // The book is saved: no error that would make the user save it again.
    // Only the directory's sync is still owed, which the next start does.
    const std::string note =
        "a book was saved, but the data directory could not be put on disk afterwards (" +
        std::string(std::strerror(errno)) +
        "); the next start puts it on disk. Until then a power loss could undo that save.";
    if (std::find(state.farewell.begin(), state.farewell.end(), note) == state.farewell.end())
      state.farewell.push_back(note);
  } else if (result != SAVE_DONE) {
    ShowError(console, result == SAVE_FULL ? ERR_CATALOGUE_FULL : ERR_FILE_OPEN);
    return -3;
  }
  // Counted only once all six files hold it, from the record the files gave.
  if (append) state.record_count = record + 1;
  return 0;
}

}  // namespace tomel
