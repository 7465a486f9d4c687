#include "tools/csv_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tomel {

namespace {
constexpr std::size_t kBuffer = 1 << 18;

// The high bit of each byte of the word that is byte (repeated in each
// byte of pattern); the lowest one set is exact, those above it may not be.
uint64_t BytesOf(uint64_t word, uint64_t pattern) {
  const uint64_t x = word ^ pattern;
  return (x - 0x0101010101010101ULL) & ~x & 0x8080808080808080ULL;
}
}  // namespace

CsvStream::CsvStream(int fd, uint64_t start, char delimiter, std::size_t field_cap)
    : fd_(fd), file_offset_(start), delimiter_(delimiter), cap_(field_cap), offset_(start) {
  buffer_.resize(kBuffer);
  for (char c : {delimiter, '\n', '\r', '"'}) stops_[static_cast<unsigned char>(c)] = true;
  patterns_[0] = 0x0101010101010101ULL * static_cast<unsigned char>(delimiter);
  patterns_[1] = 0x0101010101010101ULL * '\n';
  patterns_[2] = 0x0101010101010101ULL * '\r';
  patterns_[3] = 0x0101010101010101ULL * '"';
}

bool CsvStream::Fill() {
  if (failed_) return false;
  pos_ = filled_ = 0;
  for (;;) {
    ssize_t got = pread(fd_, buffer_.data(), buffer_.size(), static_cast<off_t>(file_offset_));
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
  std::size_t take = std::min(n, room_ - f.kept);
  row_.append(bytes, take);
  f.kept += take;
  f.length += n;
}

void CsvStream::StartField() {
  const std::size_t column = fields_.size();
  const bool kept = keep_.empty() || (column < keep_.size() && keep_[column]);
  room_ = kept && row_.size() < kMaxKept ? std::min(cap_, kMaxKept - row_.size()) : 0;
  fields_.push_back(Field{row_.size(), 0, 0});
}

void CsvStream::EndField() {
  if (fields_.size() >= kMaxFields) {
    if (error_.empty()) error_ = "more than " + std::to_string(kMaxFields) + " fields";
    row_.resize(fields_.back().offset);
    fields_.back() = Field{row_.size(), 0, 0};
    return;
  }
  StartField();
}

const char* CsvStream::StopIn(const char* p, const char* end) const {
  for (; p + 8 <= end; p += 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    const uint64_t stops = BytesOf(word, patterns_[0]) | BytesOf(word, patterns_[1]) |
                           BytesOf(word, patterns_[2]) | BytesOf(word, patterns_[3]);
    if (stops != 0) return p + (__builtin_ctzll(stops) >> 3);
  }
  while (p < end && !stops_[static_cast<unsigned char>(*p)]) ++p;
  return p;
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
      if (state == START) first = c;
      state = PLAIN;
      Put(static_cast<char>(c));
    }
  }
}

}  // namespace tomel
