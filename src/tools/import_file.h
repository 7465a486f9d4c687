// The file an import reads: standard input spooled to a temporary file so
// that it can be read more than once, and what a first look at its bytes
// tells: its encoding, its separator and about how many lines it has.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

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
