// The file an import reads: standard input spooled to a temporary file so
// that it can be read more than once, and what a first look at its bytes
// tells: its encoding, its separator and about how many lines it has.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tools/import_fitting.h"

namespace tomel {

class ImportFile {
 public:
  ImportFile() = default;
  ~ImportFile();
  ImportFile(const ImportFile&) = delete;
  ImportFile& operator=(const ImportFile&) = delete;

  // name "-" is standard input, as is anything that cannot be read twice
  // (a pipe): both are copied to a temporary file first. false with reason.
  bool Open(const std::string& name, std::string& reason);
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

struct FileLook {
  bool bom = false;                   // a UTF-8 byte order mark leads the file
  std::optional<uint64_t> not_utf8;   // the offset of the first byte that is no UTF-8
  std::optional<uint64_t> not_cp932;  // the same for CP932 (looked for only when asked)
  std::optional<uint64_t> not_1252;   // the same for Windows-1252 (when CP932 was)
  uint64_t line_ends = 0;             // LF, CR LF or CR
  uint64_t high_bytes = 0;            // bytes of 0x80 and above
  uint64_t utf8_clean = 0;            // of them, those in valid UTF-8 characters
  // CP932 double-byte characters that read as Latin-1 letters would (a
  // byte of 0xE0 or above before an ASCII one, as é before r), and the
  // others.
  uint64_t cp932_latin_pairs = 0, cp932_other_pairs = 0;
};

// Builds the look of a file from its bytes, fed in order as they are read
// (by blocks of any size): UTF-8 and the line ends throughout; CP932 and
// Windows-1252 from the first byte that is no UTF-8 on, after reading
// again the bytes before the block that holds it.
class FileLooker {
 public:
  // fd: the file, for that reading again.
  FileLooker(int fd, bool cp932) : fd_(fd), cp932_(cp932) {}

  // The bytes of the file at offset; those looked at already are passed
  // over, and a gap before them is read. false after a read error.
  bool Feed(uint64_t offset, const char* bytes, std::size_t n);
  // Reads the file on from the bytes looked at to its end. false with
  // reason on a read error.
  bool ReadRest(std::string& reason);
  // The bytes looked at so far.
  uint64_t seen() const { return seen_; }
  bool at_end() const { return at_end_; }
  // The look of the bytes so far, as if the file ended behind them.
  FileLook Look() const;

 private:
  void FeedUtf8(const char* p, std::size_t n);
  // The first byte from p[i] (between characters) on that is no UTF-8.
  void FindNotUtf8(const char* p, std::size_t i, std::size_t n);
  void FeedCp932(const char* p, std::size_t n, uint64_t offset);
  // Once Windows-1252 is ruled out: the CP932 look of p[i, n) but for its
  // last byte, counted only when every character there is sound. Where
  // the look is to go on from (i when it was not).
  std::size_t SoundCp932(const char* p, std::size_t i, std::size_t n);
  bool ReadAgainAsCp932(uint64_t end);

  int fd_;
  bool cp932_;
  bool failed_ = false, at_end_ = false;
  uint64_t seen_ = 0;
  FileLook look_;
  unsigned utf8_state_ = 0;  // how far into a UTF-8 character (import_file.cpp)
  uint64_t not_clean_ = 0;    // bytes beyond ASCII in no UTF-8 character
  uint64_t lf_ = 0, cr_ = 0;  // LF without a CR before it; CR
  bool last_cr_ = false;
  bool cp932_on_ = false;    // the CP932 look has begun (from offset 0)
  bool lead_waits_ = false;  // a CP932 lead byte whose pair goes on in the next block
  unsigned char lead_ = 0;
  uint64_t lead_at_ = 0;
  char head_[3] = {};  // the first bytes
};

// Reads the whole file once; with cp932, when it is no UTF-8, once more to
// look how it reads as CP932 and as Windows-1252.
// false with reason on a read error.
bool LookAtFile(int fd, bool cp932, FileLook& look, std::string& reason);

// The line (from 1) that holds the byte at offset.
int64_t LineOfOffset(int fd, uint64_t offset);

// The separator of the header line at offset start: the one of comma,
// semicolon and TAB that stands most often outside quotes (comma on a tie).
char FindDelimiter(int fd, uint64_t start);

}  // namespace tomel
