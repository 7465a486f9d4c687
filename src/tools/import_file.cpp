#include "tools/import_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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

// Whether the eight bytes at p[i] are there and all ASCII.
bool AsciiWord(const char* p, std::size_t i, std::size_t n) {
  if (i + 8 > n) return false;
  uint64_t word;
  std::memcpy(&word, p + i, 8);
  return (word & 0x8080808080808080ULL) == 0;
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

bool FileLooker::Feed(uint64_t offset, const char* bytes, std::size_t n) {
  if (failed_) return false;
  if (offset > seen_) {
    // The bytes between: read here, so that none is passed over.
    std::string gap(static_cast<std::size_t>(std::min<uint64_t>(offset - seen_, kChunk)), '\0');
    while (seen_ < offset) {
      const std::size_t want =
          static_cast<std::size_t>(std::min<uint64_t>(gap.size(), offset - seen_));
      const ssize_t got = ReadAt(fd_, gap.data(), want, seen_);
      if (got <= 0) return !(failed_ = true);
      if (!Feed(seen_, gap.data(), static_cast<std::size_t>(got))) return false;
    }
  }
  if (offset + n <= seen_) return true;
  const auto skip = static_cast<std::size_t>(seen_ - offset);
  const char* p = bytes + skip;
  n -= skip;
  // The byte order mark: the first three bytes, whatever blocks they come in.
  for (std::size_t k = 0; seen_ + k < 3 && k < n; ++k) {
    head_[seen_ + k] = p[k];
    if (seen_ + k == 2) look_.bom = std::memcmp(head_, "\xEF\xBB\xBF", 3) == 0;
  }
  FeedUtf8(p, n);
  if (cp932_ && look_.not_utf8 && !cp932_on_) {
    // The first byte that is no UTF-8: how the file reads as CP932, from
    // its first byte.
    if (!ReadAgainAsCp932(seen_)) return false;
    cp932_on_ = true;
  }
  if (cp932_on_) FeedCp932(p, n, seen_);
  seen_ += n;
  return true;
}

namespace {

// The UTF-8 reading of the bytes, one table lookup a byte: for each state
// (how far into which character) and byte, the next state (low four
// bits) and the bytes beyond ASCII found in no character (above them),
// as Utf8Check reads them: a byte that breaks a character is read again
// as the first of the next.
struct Utf8Walk {
  std::vector<Utf8Check> states{Utf8Check{}};  // 0: between characters
  std::vector<std::array<uint8_t, 256>> next;

  Utf8Walk() {
    auto index = [&](const Utf8Check& u) {
      if (u.need == 0) return std::size_t{0};
      for (std::size_t s = 1; s < states.size(); ++s)
        if (states[s].need == u.need && states[s].length == u.length && states[s].low == u.low &&
            states[s].high == u.high)
          return s;
      states.push_back(u);
      return states.size() - 1;
    };
    for (std::size_t s = 0; s < states.size(); ++s) {
      next.emplace_back();
      for (int b = 0; b < 256; ++b) {
        Utf8Check u = states[s];
        int lost = 0;
        if (!u.Byte(static_cast<unsigned char>(b))) {
          if (u.need > 0) lost = u.length - u.need;
          u = Utf8Check{};
          if (!u.Byte(static_cast<unsigned char>(b))) {
            u = Utf8Check{};
            ++lost;
          }
        }
        next[s][static_cast<std::size_t>(b)] = static_cast<uint8_t>(index(u) | lost << 4);
      }
    }
  }
  static const Utf8Walk& Get() {
    static const Utf8Walk walk;
    return walk;
  }
};

// Whether bytes are valid UTF-8, told by a machine whose next state is a
// shift of a word the byte picks (no lookup waits for the one before):
// six bits a state, the error state sticks.
class Utf8Valid {
 public:
  enum : uint64_t { GROUND = 0, NEED1 = 6, NEED2 = 12, NEED3 = 18, E0 = 24, ED = 30, F0 = 36, F4 = 42, ERROR = 48 };
  static const Utf8Valid& Get() {
    static const Utf8Valid valid;
    return valid;
  }
  // The state after the bytes, from state.
  uint64_t Run(uint64_t state, const char* p, std::size_t n) const {
    for (std::size_t i = 0; i < n; ++i)
      state = row_[static_cast<unsigned char>(p[i])] >> state & 63;
    return state;
  }

 private:
  Utf8Valid() {
    for (int b = 0; b < 256; ++b) {
      auto on = [&](uint64_t from, uint64_t to) { row_[static_cast<std::size_t>(b)] |= to << from; };
      for (uint64_t s : {GROUND, NEED1, NEED2, NEED3, E0, ED, F0, F4, ERROR}) on(s, ERROR);
      auto in = [&](int lo, int hi) { return b >= lo && b <= hi; };
      auto set = [&](uint64_t from, uint64_t to) {
        row_[static_cast<std::size_t>(b)] &= ~(uint64_t{63} << from);
        on(from, to);
      };
      if (in(0x00, 0x7F)) set(GROUND, GROUND);
      if (in(0xC2, 0xDF)) set(GROUND, NEED1);
      if (in(0xE1, 0xEC) || in(0xEE, 0xEF)) set(GROUND, NEED2);
      if (b == 0xE0) set(GROUND, E0);
      if (b == 0xED) set(GROUND, ED);
      if (in(0xF1, 0xF3)) set(GROUND, NEED3);
      if (b == 0xF0) set(GROUND, F0);
      if (b == 0xF4) set(GROUND, F4);
      if (in(0x80, 0xBF)) {
        set(NEED1, GROUND);
        set(NEED2, NEED1);
        set(NEED3, NEED2);
      }
      if (in(0xA0, 0xBF)) set(E0, NEED1);
      if (in(0x80, 0x9F)) set(ED, NEED1);
      if (in(0x90, 0xBF)) set(F0, NEED2);
      if (in(0x80, 0x8F)) set(F4, NEED2);
    }
  }
  std::array<uint64_t, 256> row_{};
};

// The bytes of 0x80 and above, and the CRs, eight bytes at a time.
void CountHighAndCr(const char* p, std::size_t n, uint64_t& high, uint64_t& cr) {
  constexpr uint64_t kHigh = 0x8080808080808080ULL, kLow = 0x7F7F7F7F7F7F7F7FULL,
                     kOnes = 0x0101010101010101ULL;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, p + i, 8);
    // The high bits as a one in each byte, added up by a multiplication.
    high += ((word & kHigh) >> 7) * kOnes >> 56;
    // A byte of x is 0 (a CR in the word) exactly where this has no high bit.
    const uint64_t x = word ^ 0x0D0D0D0D0D0D0D0DULL;
    cr += ((~(((x & kLow) + kLow) | x) & kHigh) >> 7) * kOnes >> 56;
  }
  for (; i < n; ++i) {
    high += static_cast<unsigned char>(p[i]) >> 7;
    cr += p[i] == '\r';
  }
}

// The bytes of 0x80 and above.
uint64_t HighBytes(const char* p, std::size_t n) {
  uint64_t high = 0, cr = 0;
  CountHighAndCr(p, n, high, cr);
  return high;
}

// The UTF-8 characters a lead byte begins: their length and the range of
// their second byte.
struct Lead {
  uint8_t length;  // 0: no lead byte
  uint8_t low, high;
};
constexpr std::array<Lead, 256> kLeads = [] {
  std::array<Lead, 256> leads{};
  for (int b = 0xC2; b <= 0xF4; ++b)
    leads[static_cast<std::size_t>(b)] = {static_cast<uint8_t>(b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4), 0x80, 0xBF};
  leads[0xE0].low = 0xA0;
  leads[0xED].high = 0x9F;
  leads[0xF0].low = 0x90;
  leads[0xF4].high = 0x8F;
  return leads;
}();

// The length of the whole character at c, 0 when none begins there (the
// three bytes behind c are there to look at).
std::size_t WholeAt(const unsigned char* c) {
  // Without branches: in text that is no UTF-8 they would go either way.
  const Lead& lead = kLeads[c[0]];
  const bool whole = (c[1] >= lead.low) & (c[1] <= lead.high) &
                     ((lead.length < 3) | ((c[2] & 0xC0) == 0x80)) &
                     ((lead.length < 4) | ((c[3] & 0xC0) == 0x80));
  return whole ? lead.length : 0;
}

// The high bit of each byte of the word (in memory order, the first byte
// lowest) that is a lead byte (C2 to F4), or a continuation byte (80 to BF).
uint64_t LeadBytes(uint64_t word) {
  constexpr uint64_t kHigh = 0x8080808080808080ULL, kLow = 0x7F7F7F7F7F7F7F7FULL;
  const uint64_t low = word & kLow;
  return word & (low + 0x3E3E3E3E3E3E3E3EULL) & ~(low + 0x0B0B0B0B0B0B0B0BULL) & kHigh;
}
uint64_t ContinuationBytes(uint64_t word) { return word & ~(word << 1) & 0x8080808080808080ULL; }

// The bytes of the whole UTF-8 characters that begin in p[i, n - 3);
// tail: where they end, or n - 3 (at least i) when that is later. Eight
// bytes are looked at together for a lead byte with a continuation byte
// behind it.
uint64_t WholeCharacters(const char* p, std::size_t i, std::size_t n, std::size_t& tail) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  uint64_t clean = 0;
  std::size_t cover = i, j = i;
  for (; j + 12 <= n; j += 8) {
    uint64_t here, next;
    std::memcpy(&here, p + j, 8);
    std::memcpy(&next, p + j + 1, 8);
    for (uint64_t maybe = LeadBytes(here) & ContinuationBytes(next); maybe != 0;
         maybe &= maybe - 1) {
      const std::size_t at = j + static_cast<std::size_t>(__builtin_ctzll(maybe) >> 3);
      const std::size_t length = WholeAt(u + at);
      clean += length;
      cover = length > 0 ? at + length : cover;
    }
  }
  for (; j + 3 < n; ++j) {
    const std::size_t length = WholeAt(u + j);
    clean += length;
    cover = length > 0 ? j + length : cover;
  }
  tail = std::max(j, cover);
  return clean;
}

}  // namespace

void FileLooker::FeedUtf8(const char* p, std::size_t n) {
  uint64_t high = 0, cr = 0;  // counted apart: the bytes could alias the look
  CountHighAndCr(p, n, high, cr);
  look_.high_bytes += high;
  // CR, LF and CR LF each end one line.
  cr_ += cr;
  for (const char* q = p; (q = static_cast<const char*>(std::memchr(q, '\n', p + n - q))); ++q)
    if (!(q == p ? last_cr_ : q[-1] == '\r')) ++lf_;
  if (n > 0) last_cr_ = p[n - 1] == '\r';
  const Utf8Walk& walk = Utf8Walk::Get();
  // A character the block before left open is finished first.
  std::size_t i = 0;
  for (; i < n && utf8_state_ != 0; ++i) {
    const uint8_t e = walk.next[utf8_state_][static_cast<unsigned char>(p[i])];
    if (e >> 4 != 0 && !look_.not_utf8) look_.not_utf8 = seen_ + i;
    not_clean_ += e >> 4;
    utf8_state_ = e & 15;
  }
  if (i == n) return;
  const uint64_t valid = Utf8Valid::Get().Run(Utf8Valid::GROUND, p + i, n - i);
  if (valid == Utf8Valid::GROUND) return;
  if (valid != Utf8Valid::ERROR) {
    // Valid, but for a character the next block goes on with: read from
    // its lead byte.
    i = n - 1;
    while ((static_cast<unsigned char>(p[i]) & 0xC0) == 0x80) --i;
  }
  // Bytes that are no UTF-8: the bytes beyond ASCII outside the whole
  // characters (each begins at its lead byte, whatever stands before it),
  // up to the last three bytes; from there the table reads them.
  if (!look_.not_utf8) FindNotUtf8(p, i, n);
  std::size_t tail = i;
  const uint64_t clean = WholeCharacters(p, i, n, tail);
  not_clean_ += HighBytes(p + i, tail - i) - clean;
  unsigned state = 0;
  for (i = tail; i < n; ++i) {
    const uint8_t e = walk.next[state][static_cast<unsigned char>(p[i])];
    not_clean_ += e >> 4;
    state = e & 15;
  }
  utf8_state_ = state;
}

void FileLooker::FindNotUtf8(const char* p, std::size_t i, std::size_t n) {
  const Utf8Walk& walk = Utf8Walk::Get();
  for (unsigned state = 0; i < n; ++i) {
    const uint8_t e = walk.next[state][static_cast<unsigned char>(p[i])];
    if (e >> 4 != 0) {
      look_.not_utf8 = seen_ + i;
      return;
    }
    state = e & 15;
  }
}

namespace {

// Which CP932 pairs and single bytes form a character, and which bytes
// Windows-1252 leaves undefined, as tables (made once, from the codec's).
struct Cp932Bytes {
  std::vector<bool> pair = std::vector<bool>(1 << 16);  // lead << 8 | trail
  std::array<bool, 256> single{}, undefined_1252{};
  Cp932Bytes() {
    const SjisTable& table = SjisTable::Get();
    for (int b = 0x80; b < 0x100; ++b) {
      const char one = static_cast<char>(b);
      single[static_cast<std::size_t>(b)] = table.BadBytes(std::string_view(&one, 1)) == 0;
      undefined_1252[static_cast<std::size_t>(b)] = Undefined1252(static_cast<unsigned char>(b));
      if (!IsLeadByte(static_cast<unsigned char>(b))) continue;
      for (int trail = 0; trail < 0x100; ++trail) {
        const char two[2] = {one, static_cast<char>(trail)};
        pair[static_cast<std::size_t>(b << 8 | trail)] =
            table.BadBytes(std::string_view(two, 2)) == 0;
      }
    }
  }
  static const Cp932Bytes& Get() {
    static const Cp932Bytes bytes;
    return bytes;
  }
};

}  // namespace

void FileLooker::FeedCp932(const char* p, std::size_t n, uint64_t offset) {
  const Cp932Bytes& table = Cp932Bytes::Get();
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  auto undefined_1252 = [&](std::size_t i) {
    if (!look_.not_1252 && table.undefined_1252[u[i]]) look_.not_1252 = offset + i;
  };
  std::size_t i = 0;
  if (lead_waits_ && n > 0) {
    // The second byte of a pair begun in the block before.
    lead_waits_ = false;
    if (!table.pair[static_cast<std::size_t>(lead_ << 8 | u[0])]) {
      look_.not_cp932 = lead_at_;
    } else {
      ++(lead_ >= 0xE0 && u[0] < 0x80 ? look_.cp932_latin_pairs : look_.cp932_other_pairs);
      undefined_1252(0);
    }
    i = 1;
  }
  if (look_.not_1252 && !look_.not_cp932) i = SoundCp932(p, i, n);
  while (i < n && !look_.not_cp932) {
    const unsigned char b = u[i];
    if (b < 0x80) {
      i += AsciiWord(p, i, n) ? 8 : 1;
      continue;
    }
    undefined_1252(i);
    if (!IsLeadByte(b)) {
      if (!table.single[b]) look_.not_cp932 = offset + i;
      ++i;
      continue;
    }
    if (i + 1 == n) {
      // The pair goes on in the next block.
      lead_waits_ = true;
      lead_ = b;
      lead_at_ = offset + i;
      return;
    }
    const unsigned char trail = u[i + 1];
    if (!table.pair[static_cast<std::size_t>(b << 8 | trail)]) {
      look_.not_cp932 = offset + i;
    } else {
      ++(b >= 0xE0 && trail < 0x80 ? look_.cp932_latin_pairs : look_.cp932_other_pairs);
      undefined_1252(i + 1);
    }
    i += 2;
  }
  // Past a byte that is no CP932 only Windows-1252 is looked for.
  for (; i < n && !look_.not_1252; ++i) undefined_1252(i);
}

std::size_t FileLooker::SoundCp932(const char* p, std::size_t i, std::size_t n) {
  const Cp932Bytes& table = Cp932Bytes::Get();
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  uint64_t pairs = 0, latin = 0;
  bool bad = false;
  const std::size_t from = i;
  while (i + 1 < n) {
    const unsigned char b = u[i];
    if (b < 0x80) {
      i += AsciiWord(p, i, n) ? 8 : 1;
    } else if (!IsLeadByte(b)) {
      bad = bad || !table.single[b];
      ++i;
    } else {
      const unsigned char trail = u[i + 1];
      bad = bad || !table.pair[static_cast<std::size_t>(b << 8 | trail)];
      ++pairs;
      latin += b >= 0xE0 && trail < 0x80;
      i += 2;
    }
  }
  if (bad) return from;
  look_.cp932_latin_pairs += latin;
  look_.cp932_other_pairs += pairs - latin;
  return i;
}

bool FileLooker::ReadAgainAsCp932(uint64_t end) {
  std::string buffer(kChunk, '\0');
  for (uint64_t at = 0; at < end;) {
    const ssize_t got = ReadAt(fd_, buffer.data(), std::min<uint64_t>(buffer.size(), end - at), at);
    if (got <= 0) return !(failed_ = true);
    FeedCp932(buffer.data(), static_cast<std::size_t>(got), at);
    at += static_cast<uint64_t>(got);
  }
  return true;
}

bool FileLooker::ReadRest(std::string& reason) {
  if (at_end_) return true;
  std::string buffer(kChunk, '\0');
  for (;;) {
    const ssize_t got = failed_ ? -1 : ReadAt(fd_, buffer.data(), buffer.size(), seen_);
    if (got < 0 ||
        !Feed(seen_, buffer.data(), static_cast<std::size_t>(std::max<ssize_t>(got, 0)))) {
      reason = std::strerror(errno);
      return false;
    }
    if (got == 0) break;
  }
  // The end: a character still open is broken.
  if (utf8_state_ != 0) {
    const Utf8Check& open = Utf8Walk::Get().states[utf8_state_];
    if (!look_.not_utf8) look_.not_utf8 = seen_;
    not_clean_ += static_cast<uint64_t>(open.length - open.need);
    utf8_state_ = 0;
  }
  if (cp932_ && look_.not_utf8 && !cp932_on_) {
    if (!ReadAgainAsCp932(seen_)) {
      reason = std::strerror(errno);
      return false;
    }
    cp932_on_ = true;
  }
  if (lead_waits_) {
    lead_waits_ = false;
    const char lead = static_cast<char>(lead_);
    if (SjisTable::Get().BadBytes(std::string_view(&lead, 1)) != 0) look_.not_cp932 = lead_at_;
  }
  at_end_ = true;
  return true;
}

FileLook FileLooker::Look() const {
  FileLook look = look_;
  look.line_ends = lf_ + cr_;
  look.utf8_clean = look.high_bytes - not_clean_;
  return look;
}

bool LookAtFile(int fd, bool cp932, FileLook& look, std::string& reason) {
  FileLooker looker(fd, cp932);
  if (!looker.ReadRest(reason)) return false;
  look = looker.Look();
  return true;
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
