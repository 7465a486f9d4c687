// Reading a CSV file as a stream, one record at a time, in a memory that
// does not grow with the file or with one field: RFC 4180 quoting, a comma,
// semicolon or TAB between fields, CR LF, LF or CR line ends.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tomel {

class CsvStream {
 public:
  // Reads the file open at fd from offset start; field_cap: the bytes kept
  // of one field (a longer one is marked, its length still counted).
  CsvStream(int fd, uint64_t start, char delimiter, std::size_t field_cap);

  // Only the fields of these columns keep their bytes (all when empty);
  // the others are counted only.
  void Keep(std::vector<bool> keep) { keep_ = std::move(keep); }

  // Shown every block as it is read: its offset in the file and its bytes
  // (none at the end of the file).
  using Watcher = std::function<void(uint64_t offset, const char* bytes, std::size_t n)>;
  void Watch(Watcher watcher) { watcher_ = std::move(watcher); }

  enum Result { RECORD, END, READ_ERROR };
  // The next record. A malformed one comes with error() set, and the
  // reader goes on behind the next line end.
  Result Next();

  std::size_t size() const { return fields_.size(); }
  std::string_view field(std::size_t i) const {
    return std::string_view(row_).substr(fields_[i].offset, fields_[i].kept);
  }
  // Whether field i holds fewer bytes than the file (longer than
  // field_cap, or past what a record keeps, or in a column not kept).
  bool cut(std::size_t i) const { return fields_[i].length > fields_[i].kept; }
  uint64_t length(std::size_t i) const { return fields_[i].length; }
  const std::string& error() const { return error_; }
  // The line the record begins on (from 1), and its bytes in the file.
  int64_t line() const { return line_; }
  uint64_t begin() const { return begin_; }
  uint64_t end() const { return offset_; }
  // A record of one empty field: a blank line.
  bool blank() const { return fields_.size() == 1 && fields_[0].length == 0; }

  // Fields past this many make the record malformed.
  static constexpr std::size_t kMaxFields = 4096;
  // The bytes kept of one record in all.
  static constexpr std::size_t kMaxKept = 1 << 20;

 private:
  struct Field {
    std::size_t offset = 0;
    std::size_t kept = 0;
    uint64_t length = 0;
  };
  // The next byte, or -1 at the end (or after a read error).
  int Get() {
    if (pos_ == filled_ && !Fill()) return -1;
    ++offset_;
    return static_cast<unsigned char>(buffer_[pos_++]);
  }
  int Peek() {
    if (pos_ == filled_ && !Fill()) return -1;
    return static_cast<unsigned char>(buffer_[pos_]);
  }
  bool Fill();
  // The first byte from p on that ends a plain field's bulk (eight looked
  // at together), or end.
  const char* StopIn(const char* p, const char* end) const;
  void Put(char c);
  void Put(const char* bytes, std::size_t n);
  void StartField();
  void EndField();
  void SkipLine();

  int fd_;
  uint64_t file_offset_;  // of the buffer's end
  char delimiter_;
  std::array<bool, 256> stops_{};  // the bytes that end a plain field's bulk
  std::array<unsigned char, 4> stop_set_{};  // those bytes: the delimiter, LF, CR, quote
  std::size_t cap_;
  std::vector<bool> keep_;
  Watcher watcher_;
  std::size_t room_ = 0;  // for the field being read
  std::string buffer_;
  std::size_t pos_ = 0, filled_ = 0;
  bool failed_ = false;

  std::string row_;
  std::vector<Field> fields_;
  std::string error_;
  int64_t line_ = 0, next_line_ = 1;
  uint64_t begin_ = 0, offset_;
};

}  // namespace tomel
