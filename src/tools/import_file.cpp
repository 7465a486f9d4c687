#include "tools/import_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "console/sjis.h"
#include "console/sjis_table.h"
#include "tools/import_fitting.h"

namespace tomel {
namespace {

constexpr std::size_t kChunk = 1 << 18;

ssize_t ReadAt(int fd, char* buffer, std::size_t size, uint64_t offset) {
  for (;;) {
    ssize_t got = pread(fd, buffer, size, static_cast<off_t>(offset));
    if (got >= 0 || errno != EINTR) return got;
  }
}

}  // namespace

ImportFile::~ImportFile() {
  if (fd_ >= 0) close(fd_);
}

bool ImportFile::Open(const std::string& name, std::string& reason) {
  int in = name == "-" ? STDIN_FILENO : open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    reason = std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (fstat(in, &st) != 0) {
    reason = std::strerror(errno);
    if (in != STDIN_FILENO) close(in);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    reason = std::strerror(EISDIR);
    close(in);
    return false;
  }
  if (S_ISREG(st.st_mode) && in != STDIN_FILENO) {
    fd_ = in;
    return true;
  }
  // A stream: copied to a file of its own that no one else sees.
  std::FILE* spool = std::tmpfile();
  if (spool == nullptr) {
    reason = std::string("no temporary file: ") + std::strerror(errno);
    if (in != STDIN_FILENO) close(in);
    return false;
  }
  fd_ = dup(fileno(spool));
  std::fclose(spool);
  std::string buffer(kChunk, '\0');
  bool ok = fd_ >= 0;
  while (ok) {
    ssize_t got = read(in, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) reason = std::strerror(errno);
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    for (ssize_t done = 0; done < got;) {
      ssize_t put = write(fd_, buffer.data() + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) {
        reason = std::string("the temporary file: ") + std::strerror(errno);
        ok = false;
        break;
      }
      done += put;
    }
  }
  if (in != STDIN_FILENO) close(in);
  return ok;
}

bool LookAtFile(int fd, bool cp932, FileLook& look, std::string& reason) {
  look = FileLook{};
  std::string buffer(kChunk, '\0');
  Utf8Check utf8;
  uint64_t not_clean = 0;  // bytes beyond ASCII in no UTF-8 character
  uint64_t offset = 0;
  uint64_t lf = 0, cr = 0;  // LF without a CR before it; CR
  bool last_cr = false;
  for (;;) {
    ssize_t got = ReadAt(fd, buffer.data(), buffer.size(), offset);
    if (got < 0) {
      reason = std::strerror(errno);
      return false;
    }
    if (got == 0) break;
    const auto n = static_cast<std::size_t>(got);
    const char* p = buffer.data();
    if (offset == 0 && n >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) look.bom = true;
    for (std::size_t k = 0; k < n; ++k) look.high_bytes += static_cast<unsigned char>(p[k]) >> 7;
    // CR, LF and CR LF each end one line.
    cr += static_cast<uint64_t>(std::count(p, p + n, '\r'));
    for (const char* q = p; (q = static_cast<const char*>(std::memchr(q, '\n', p + n - q))); ++q)
      if (!(q == p ? last_cr : q[-1] == '\r')) ++lf;
    last_cr = p[n - 1] == '\r';
    {
      std::size_t i = 0;
      while (i < n) {
        if (utf8.need == 0 && i + 8 <= n) {
          uint64_t word;
          std::memcpy(&word, p + i, 8);
          if ((word & 0x8080808080808080ULL) == 0) {
            i += 8;
            continue;
          }
        }
        const auto b = static_cast<unsigned char>(p[i]);
        if (!utf8.Byte(b)) {
          // The bytes of the character broken here are none; this one may
          // begin the next.
          if (!look.not_utf8) look.not_utf8 = offset + i;
          if (utf8.need > 0) not_clean += static_cast<uint64_t>(utf8.length - utf8.need);
          utf8 = Utf8Check{};
          if (!utf8.Byte(b)) {
            utf8 = Utf8Check{};
            ++not_clean;
          }
        }
        ++i;
      }
    }
    offset += n;
  }
  look.line_ends = lf + cr;
  if (utf8.need > 0) {
    if (!look.not_utf8) look.not_utf8 = offset;
    not_clean += static_cast<uint64_t>(utf8.length - utf8.need);
  }
  look.utf8_clean = look.high_bytes - not_clean;
  if (!cp932 || !look.not_utf8) return true;
  const SjisTable& table = SjisTable::Get();
  for (offset = 0;;) {
    ssize_t got = ReadAt(fd, buffer.data(), buffer.size(), offset);
    if (got < 0) {
      reason = std::strerror(errno);
      return false;
    }
    if (got == 0) return true;
    const auto n = static_cast<std::size_t>(got);
    const char* p = buffer.data();
    std::size_t i = 0;
    while (i < n) {
      auto b = static_cast<unsigned char>(p[i]);
      if (b < 0x80) {
        ++i;
        continue;
      }
      if (Undefined1252(b) && !look.not_1252) look.not_1252 = offset + i;
      if (look.not_cp932) {
        ++i;
        continue;
      }
      const std::size_t length = IsLeadByte(b) ? 2 : 1;
      if (i + length > n && n == buffer.size()) break;  // read again from this byte
      if (table.BadBytes(std::string_view(p + i, std::min(length, n - i))) != 0) {
        look.not_cp932 = offset + i;
      } else if (length == 2) {
        ++(b >= 0xE0 && static_cast<unsigned char>(p[i + 1]) < 0x80 ? look.cp932_latin_pairs
                                                                    : look.cp932_other_pairs);
        // The second byte of a pair is no byte of its own.
        if (i + 1 < n && Undefined1252(static_cast<unsigned char>(p[i + 1])) && !look.not_1252)
          look.not_1252 = offset + i + 1;
      }
      i += length;
    }
    offset += i;
  }
}

int64_t LineOfOffset(int fd, uint64_t offset) {
  std::string buffer(kChunk, '\0');
  int64_t line = 1;
  bool last_cr = false;
  for (uint64_t at = 0; at < offset;) {
    ssize_t got = ReadAt(fd, buffer.data(), std::min<uint64_t>(buffer.size(), offset - at), at);
    if (got <= 0) break;
    for (ssize_t i = 0; i < got; ++i) {
      const char c = buffer[static_cast<std::size_t>(i)];
      if (c == '\r' || (c == '\n' && !last_cr)) ++line;
      last_cr = c == '\r';
    }
    at += static_cast<uint64_t>(got);
  }
  return line;
}

char FindDelimiter(int fd, uint64_t start) {
  std::string buffer(1 << 16, '\0');
  ssize_t got = ReadAt(fd, buffer.data(), buffer.size(), start);
  if (got <= 0) return ',';
  std::size_t comma = 0, semicolon = 0, tab = 0;
  bool quoted = false;
  for (ssize_t i = 0; i < got; ++i) {
    const char c = buffer[static_cast<std::size_t>(i)];
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '\n' || c == '\r') break;
    if (c == ',') ++comma;
    if (c == ';') ++semicolon;
    if (c == '\t') ++tab;
  }
  if (tab > comma && tab >= semicolon) return '\t';
  if (semicolon > comma) return ';';
  return ',';
}

}  // namespace tomel
