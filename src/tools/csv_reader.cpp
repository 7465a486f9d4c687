/*
 * Parses delimited text from a file descriptor into records of fields, one per call of Next. Bytes
 * come in blocks through Fill, and Next runs a small state machine over them. It appends the field
 * text to row_ and notes in fields_ where each field begins, how much was kept and how long it
 * really was. Every call of Next clears both, so a record must be used before the next one is
 * asked for. A malformed row still comes back as a record, with error_ set, and reading goes on
 * behind it.
 */
#include "tools/csv_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tomel {

namespace {
constexpr std::size_t kBuffer = 1 << 18;
// Bytes behind the block that the search for a field's end may read.
constexpr std::size_t kReadBehind = 64;
}  // namespace

// file_offset_ is where the next block is read; offset_ is how far parsing has come, so it lags
// behind while the block holds unread bytes. The delimiter must stay first in stop_set_, since
// StopIn takes it from there.
CsvStream::CsvStream(int fd, uint64_t start, char delimiter, std::size_t field_cap)
    : fd_(fd), file_offset_(start), delimiter_(delimiter), cap_(field_cap), offset_(start) {
  buffer_.resize(kBuffer + kReadBehind);
  stop_set_ = {static_cast<unsigned char>(delimiter), '\n', '\r', '"'};
  for (unsigned char c : stop_set_) stops_[c] = true;
}

// Replaces the block, so it may run only when everything in it has been consumed. pread leaves the
// descriptor's own position alone. A read error sticks in failed_, which is how callers tell it
// from the end of the file; the watcher is told of the end by a length of 0.
bool CsvStream::Fill() {
  if (failed_) return false;
  pos_ = filled_ = 0;
  for (;;) {
    ssize_t got = pread(fd_, buffer_.data(), kBuffer, static_cast<off_t>(file_offset_));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) failed_ = true;
    if (got == 0 && watcher_) watcher_(file_offset_, buffer_.data(), 0);
    if (got <= 0) return false;
    filled_ = static_cast<std::size_t>(got);
    if (watcher_) watcher_(file_offset_, buffer_.data(), filled_);
    file_offset_ += filled_;
    return true;
  }
}

void CsvStream::Put(char c) {
  Field& f = fields_.back();
  if (f.kept < room_) {
    row_.push_back(c);
    ++f.kept;
  }
  ++f.length;
}

void CsvStream::Put(const char* bytes, std::size_t n) {
  Field& f = fields_.back();
  // kept never exceeds room_, so the subtraction cannot wrap. length grows by all n bytes, which
  // shows that a field was cut.
  std::size_t take = std::min(n, room_ - f.kept);
  row_.append(bytes, take);
  f.kept += take;
  f.length += n;
}

void CsvStream::StartField() {
  const std::size_t column = fields_.size();
  const bool kept = keep_.empty() || (column < keep_.size() && keep_[column]);
  // With a cap of 100 and 30 bytes left below kMaxKept, the field may keep 30. A column not wanted
  // gets 0 and is still parsed and measured.
  room_ = kept && row_.size() < kMaxKept ? std::min(cap_, kMaxKept - row_.size()) : 0;
  fields_.push_back(Field{row_.size(), 0, 0});
}

void CsvStream::EndField() {
  if (fields_.size() >= kMaxFields) {
    if (error_.empty()) error_ = "more than " + std::to_string(kMaxFields) + " fields";
    // Fields past the limit reuse the last slot, each dropping the text of the one before. room_
    // stays right because the slot's offset does not change.
    row_.resize(fields_.back().offset);
    fields_.back() = Field{row_.size(), 0, 0};
    return;
  }
  StartField();
}

// Sixteen bytes at a time (eight without SSE2): the buffer may be read up
// to kReadBehind bytes past the end of what it holds.
const char* CsvStream::StopIn(const char* p, const char* end) const {
#if defined(__SSE2__)
  const __m128i delimiter = _mm_set1_epi8(static_cast<char>(stop_set_[0]));
  const __m128i newline = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'), quote = _mm_set1_epi8('"');
  for (; p < end; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i stops =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, delimiter), _mm_cmpeq_epi8(v, newline)),
                     _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, quote)));
    // The last load may match leftover bytes behind the block, hence the limit to end.
    if (const int mask = _mm_movemask_epi8(stops); mask != 0)
      return std::min(p + __builtin_ctz(static_cast<unsigned>(mask)), end);
  }
  return end;
#else
  const uint64_t delimiter = 0x0101010101010101ULL * stop_set_[0];
  auto bytes_of = [](uint64_t word, uint64_t pattern) {
    // The high bit of each byte of the word that is byte (repeated in each
    // byte of pattern); the lowest one set is exact, those above it may not be.
    const uint64_t x = word ^ pattern;
    return (x - 0x0101010101010101ULL) & ~x & 0x8080808080808080ULL;
  };
  for (; p < end; p += 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    const uint64_t stops = bytes_of(word, delimiter) | bytes_of(word, 0x0101010101010101ULL * '\n') |
                           bytes_of(word, 0x0101010101010101ULL * '\r') |
                           bytes_of(word, 0x0101010101010101ULL * '"');
    // A stop in the third byte sets bit 23, and 23 >> 3 gives 2.
    if (stops != 0) return std::min(p + (__builtin_ctzll(stops) >> 3), end);
  }
  return end;
#endif
}

void CsvStream::SkipLine() {
  for (int c = Get(); c >= 0; c = Get()) {
    if (c == '\n') break;
    if (c == '\r') {
      if (Peek() == '\n') Get();
      break;
    }
  }
  ++next_line_;
}

CsvStream::Result CsvStream::Next() {
  row_.clear();
  fields_.clear();
  error_.clear();
  begin_ = offset_;
  line_ = next_line_;
  // Only an end before the first byte is END; an empty line is a record with one empty field.
  if (Peek() < 0) return failed_ ? READ_ERROR : END;
  StartField();
  enum { START, PLAIN, QUOTED, CLOSED } state = START;
  bool keep_quotes = false;  // ="..." as spreadsheets write it: kept whole
  int first = -1;            // the first byte of an unquoted field
  for (;;) {
    if (state == START && pos_ < filled_ && !stops_[static_cast<unsigned char>(buffer_[pos_])]) {
      // An unquoted field.
      first = static_cast<unsigned char>(buffer_[pos_]);
      state = PLAIN;
    }
    if (state == PLAIN && pos_ < filled_) {
      // The bulk of a field: up to the next byte that means something.
      const char* p = buffer_.data() + pos_;
      const char* end = buffer_.data() + filled_;
      const char* q = StopIn(p, end);
      if (q > p) {
        Put(p, static_cast<std::size_t>(q - p));
        pos_ += static_cast<std::size_t>(q - p);
        offset_ += static_cast<uint64_t>(q - p);
        continue;
      }
    }
    const int c = Get();
    if (c < 0) {
      if (failed_) return READ_ERROR;
      if (state == QUOTED) error_ = "a quoted field that never ends";
      ++next_line_;
      return RECORD;
    }
    if (state == QUOTED) {
      if (c == '"') {
        if (Peek() == '"') {
          Get();
          Put('"');
        } else {
          if (keep_quotes) Put('"');
          state = CLOSED;
        }
      } else {
        // "\r\n" counts once, at its '\n'.
        if (c == '\n' || (c == '\r' && Peek() != '\n')) ++next_line_;
        Put(static_cast<char>(c));
      }
      continue;
    }
    if (c == delimiter_) {
      EndField();
      state = START;
      keep_quotes = false;
    } else if (c == '\n' || c == '\r') {
      if (c == '\r' && Peek() == '\n') Get();
      ++next_line_;
      return RECORD;
    } else if (c == '"') {
      if (state == START) {
        state = QUOTED;
      } else if (state == PLAIN && fields_.back().length == 1 && first == '=') {
        Put('"');
        keep_quotes = true;
        state = QUOTED;
      } else {
        error_ = state == CLOSED ? "text after the closing quote of a field"
                                 : "a quote inside a field that does not begin with one";
        SkipLine();
        return RECORD;
      }
    } else if (state == CLOSED) {
      error_ = "text after the closing quote of a field";
      SkipLine();
      return RECORD;
    } else {
      // Reached when the block ran out before the field's first byte, which Get then fetched from
      // a new one.
      if (state == START) first = c;
      state = PLAIN;
      Put(static_cast<char>(c));
    }
  }
}

}  // namespace tomel
