#include "tools/row_writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>
#include <vector>

#include "console/codec.h"
#include "console/sjis.h"
#include "console/sjis_table.h"
#include "store/catalogue_reader.h"
#include "store/isbn_dates.h"
#include "tools/loan_note.h"

namespace tomel {
namespace {

// The most one row can take: each stored byte at most six bytes of output
// (a \u escape, or a character doubled in quotes twice), with room for the
// keys, the numbers and the dates.
constexpr std::size_t kRowBound =
    8 * (TITLE_WIDTH + AUTHOR_COUNT * AUTHOR_WIDTH + PUBLISHER_WIDTH + ISBN_WIDTH +
         KEYWORD_COUNT * KEYWORD_TEXT_WIDTH + (NOTE_LINES + 1) * NOTE_WIDTH) +
    4096;

constexpr char kReplacement[] = "\xEF\xBF\xBD";

// The bytes that make a CSV field quoted, and the NUL that ends a field's
// text.
constexpr std::array<bool, 128> kCsvSpecial = [] {
  std::array<bool, 128> special{};
  special[','] = special['"'] = special['\r'] = special['\n'] = special[0] = true;
  return special;
}();
// The bytes a JSON string escapes: the controls (and among them the NUL
// that ends a field's text), the quote and the backslash.
constexpr std::array<bool, 128> kJsonEscaped = [] {
  std::array<bool, 128> escaped{};
  for (int c = 0; c < 0x20; ++c) escaped[static_cast<std::size_t>(c)] = true;
  escaped['"'] = escaped['\\'] = true;
  return escaped;
}();

// The bytes of a keyword's field, and of a note line's, copied at once,
// whatever their length up to them.
constexpr std::size_t kShortKeyword = 32, kShortLine = 64;

// The first two bytes of the registration stamp's head, 登.
uint16_t RegisteredLead();

// length bytes of from, that holds at least room bytes; up to room of them
// in one copy of that fixed size, a few moves (the row's room takes the
// bytes behind them).
template <std::size_t room>
char* PutShort(char* p, const char* from, std::size_t length) {
  if (length <= room) {
    std::memcpy(p, from, room);
  } else {
    std::memcpy(p, from, length);
  }
  return p + length;
}

// Whether two note lines (NOTE_WIDTH bytes each) are the same: seven words
// of eight bytes and the four behind them.
bool SameNoteLine(const char* a, const char* b) {
  static_assert(NOTE_WIDTH == 60);
  uint64_t differ = 0;
  for (std::size_t at = 0; at < 56; at += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + at, 8);
    std::memcpy(&y, b + at, 8);
    differ |= x ^ y;
  }
  uint32_t x, y;
  std::memcpy(&x, a + 56, 4);
  std::memcpy(&y, b + 56, 4);
  return (differ | (x ^ y)) == 0;
}

// Whether a spreadsheet cell beginning with c would be read as a formula.
bool FormulaLead(char c) {
  return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r';
}

// Whether a field holds no text: a NUL first (most fields of most books).
bool Empty(std::string_view field) { return field.empty() || field[0] == '\0'; }

char* Put(char* p, std::string_view text) {
  std::memcpy(p, text.data(), text.size());
  return p + text.size();
}

// "00" to "99": numbers are written two digits at a time.
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
    pairs[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// The two digits of value % 100.
char* PutTwoDigits(char* p, unsigned value) {
  std::memcpy(p, &kDigitPairs[2 * (value % 100)], 2);
  return p + 2;
}

// The number of decimal digits of value: from its bits (1233 / 4096 is
// just under log10(2)), one more where it reaches the next power of ten.
int DecimalDigits(uint64_t value) {
  static constexpr std::array<uint64_t, 20> kPowers = [] {
    std::array<uint64_t, 20> powers{};
    uint64_t power = 1;
    for (uint64_t& p : powers) {
      p = power;
      power *= 10;
    }
    return powers;
  }();
  const int guess = (std::bit_width(value) * 1233) >> 12;  // digits - 1, or one fewer
  return guess + (value >= kPowers[static_cast<std::size_t>(guess)] ? 1 : 0) +
         (value == 0 ? 1 : 0);
}

char* PutNumber(char* p, int64_t value) {
  uint64_t magnitude = static_cast<uint64_t>(value);
  if (value < 0) {
    *p++ = '-';
    magnitude = 0 - magnitude;
  }
  if (magnitude - 1000 < 9000) {  // four digits, as most years: at once
    PutTwoDigits(p, static_cast<unsigned>(magnitude / 100));
    return PutTwoDigits(p + 2, static_cast<unsigned>(magnitude % 100));
  }
  const int length = DecimalDigits(magnitude);
  // From the last digit back, two at a time.
  char* at = p + length;
  for (; magnitude >= 100; magnitude /= 100) {
    at -= 2;
    PutTwoDigits(at, static_cast<unsigned>(magnitude % 100));
  }
  if (magnitude >= 10)
    PutTwoDigits(at - 2, static_cast<unsigned>(magnitude));
  else
    at[-1] = static_cast<char>('0' + magnitude);
  return p + length;
}

// YYYY-MM-DD, as the stamp and loan columns write their dates.
char* PutDay(char* p, const Date& date) {
  const auto year = static_cast<unsigned>(date.year % 10000);
  p = PutTwoDigits(PutTwoDigits(p, year / 100), year);
  *p++ = '-';
  p = PutTwoDigits(p, static_cast<unsigned>(date.month % 100));
  *p++ = '-';
  return PutTwoDigits(p, static_cast<unsigned>(date.day % 100));
}

// Whether the ten bytes of an ISBN field are a valid ISBN-10 (as CheckIsbn
// has it), and then its ISBN-13 in isbn13 (as Isbn13Digits writes it). The
// first eight digits are tested and weighed in one word: a byte is a digit
// when neither it, nor it less '0', nor it plus 0x46 has its top bit set;
// the weighted sums of the digits of the even and odd places, in 16-bit
// lanes, are one multiplication each (the product's top lane adds each lane
// times the weight the constant holds for it).
bool Isbn13Of(const char* isbn, char (&isbn13)[ISBN13_WIDTH]) {
  using sjis_words::kHigh;
  using sjis_words::kLow;
  const uint64_t w = sjis_words::Load8(reinterpret_cast<const unsigned char*>(isbn));
  if (((w | (w - '0' * kLow) | (w + 0x46 * kLow)) & kHigh) != 0) return false;
  const uint64_t digits = w - '0' * kLow;  // digit i in byte i
  constexpr uint64_t kLanes = 0x00FF00FF00FF00FFu;
  const uint64_t even = digits & kLanes, odd = (digits >> 8) & kLanes;  // digits 0, 2, 4, 6 / 1, 3, 5, 7
  auto weigh = [](uint64_t lanes, uint64_t w0, uint64_t w1, uint64_t w2, uint64_t w3) {
    return static_cast<unsigned>((lanes * (w3 | w2 << 16 | w1 << 32 | w0 << 48)) >> 48);
  };
  const unsigned digit8 = static_cast<unsigned char>(isbn[8]) - unsigned{'0'};
  if (digit8 > 9) return false;
  // ISBN-10: weights 10 down to 1; ISBN-13 (978 and the first nine): 1, 3, 1, 3 ...
  unsigned sum10 = weigh(even, 10, 8, 6, 4) + weigh(odd, 9, 7, 5, 3) + 2 * digit8;
  const unsigned sum13 = 9 + 7 * 3 + 8 + 3 * weigh(even, 1, 1, 1, 1) + weigh(odd, 1, 1, 1, 1) +
                         3 * digit8;
  const char check = isbn[ISBN_WIDTH - 1];
  const unsigned last = static_cast<unsigned char>(check) - unsigned{'0'};
  if (last <= 9)
    sum10 += last;
  else if (check == 'X' || check == 'x')
    sum10 += 10;
  else
    return false;
  if (sum10 % 11 != 0) return false;
  std::memcpy(isbn13, "978", 3);
  std::memcpy(isbn13 + 3, isbn, ISBN_WIDTH - 1);
  isbn13[ISBN13_WIDTH - 1] = static_cast<char>('0' + (10 - sum13 % 10) % 10);
  return true;
}

// "00" to "ff": an escape's code is written a byte (two hex digits) at a
// time.
constexpr std::array<char, 512> kHexPairs = [] {
  constexpr char kHex[] = "0123456789abcdef";
  std::array<char, 512> pairs{};
  for (std::size_t i = 0; i < 256; ++i) {
    pairs[2 * i] = kHex[i >> 4];
    pairs[2 * i + 1] = kHex[i & 0xF];
  }
  return pairs;
}();

// \uXXXX of a code below 0x10000.
char* PutEscape(char* p, unsigned code) {
  p[0] = '\\';
  p[1] = 'u';
  std::memcpy(p + 2, &kHexPairs[2 * ((code >> 8) & 0xFF)], 2);
  std::memcpy(p + 4, &kHexPairs[2 * (code & 0xFF)], 2);
  return p + 6;
}

// The code of a character of the table (every CP932 character lies in the
// Basic Multilingual Plane).
unsigned CodeOf(const SjisTable::Utf8Char& c) {
  const auto* u = reinterpret_cast<const unsigned char*>(c.bytes);
  return c.length == 1   ? u[0]
         : c.length == 2 ? ((u[0] & 0x1Fu) << 6) | (u[1] & 0x3Fu)
                         : ((u[0] & 0x0Fu) << 12) | ((u[1] & 0x3Fu) << 6) | (u[2] & 0x3Fu);
}

}  // namespace

// The characters of two bytes by their bytes read as one number, in the
// machine's order (one load for both), each as a word to store whole and
// the length of it that counts, as they stand in memory: in UTF-8 (three
// bytes, then the length), so that a character is one look-up, one store
// and an advance by its length (the byte behind it is written over next);
// or as the four hex digits of its code, for a \u escape. 0 where the bytes
// form no character of two bytes (and, for escapes, where its code is
// ASCII).
class PairWords {
 public:
  static const PairWords& Utf8() {
    static const PairWords words(SjisTable::Get(), false);
    return words;
  }
  static const PairWords& Escapes() {
    static const PairWords words(SjisTable::Get(), true);
    return words;
  }
  uint32_t At(const unsigned char* s) const {
    uint16_t key;
    std::memcpy(&key, s, 2);
    return words_[key];
  }
  // The length of a word of UTF-8.
  static std::size_t Length(uint32_t word) {
    return std::endian::native == std::endian::little ? word >> 24 : word & 0xFF;
  }

 private:
  PairWords(const SjisTable& table, bool escapes)
      : words_(std::make_unique<uint32_t[]>(1 << 16)) {
    for (unsigned lead = 0x80; lead < 256; ++lead)
      for (unsigned trail = 0; trail < 256; ++trail) {
        const SjisTable::Utf8Char& c = table.Pair(static_cast<unsigned char>(lead),
                                                  static_cast<unsigned char>(trail));
        if (c.length == 0 || (escapes && CodeOf(c) < 0x80)) continue;
        char bytes[4] = {c.bytes[0], c.bytes[1], c.bytes[2], static_cast<char>(c.length)};

        if (escapes) {
          const unsigned code = CodeOf(c);
          std::memcpy(bytes, &kHexPairs[2 * (code >> 8)], 2);
          std::memcpy(bytes + 2, &kHexPairs[2 * (code & 0xFF)], 2);
        }
        const unsigned char key_bytes[2] = {static_cast<unsigned char>(lead),
                                            static_cast<unsigned char>(trail)};
        uint16_t key;
        std::memcpy(&key, key_bytes, 2);
        std::memcpy(&words_[key], bytes, 4);
      }
  }

  std::unique_ptr<uint32_t[]> words_;  // 256 KB
};

namespace {

// Goes through the characters of a field (up to its first NUL): ascii(p,
// byte) for each byte below 0x80, other(p, character, bytes) for each other
// character, with nullptr for a byte or pair that forms none (counted in
// bad_bytes).
template <class Ascii, class Other>
char* EachCharacter(const SjisTable& table, char* p, std::string_view field,
                    std::size_t& bad_bytes, Ascii ascii, Other other) {
  std::size_t i = 0;
  while (i < field.size()) {
    const auto b = static_cast<unsigned char>(field[i]);
    if (b < 0x80) {
      if (b == 0) break;  // the text's end
      p = ascii(p, b);
      ++i;
      continue;
    }
    if (i + 1 < field.size()) {  // most characters beyond ASCII, at once
      const SjisTable::Utf8Char& pair = table.Pair(b, static_cast<unsigned char>(field[i + 1]));
      if (pair.length != 0) {
        p = other(p, &pair, std::string_view(field.data() + i, 2));
        i += 2;
        continue;
      }
    }
    // A lead byte before the NUL or the field's end forms no character
    // either way.
    std::size_t length = 1;
    const SjisTable::Utf8Char* c = table.At(field, i, length);
    if (c == nullptr) bad_bytes += length;
    p = other(p, c, std::string_view(field.data() + i, length));
    i += length;
  }
  return p;
}

// Makes the CSV field of text [start, end) quoted, its quotes doubled; the
// room behind it takes the growth.
char* QuoteField(char* start, char* end) {
  std::size_t quotes = 0;
  for (const char* q = start; q < end; ++q) quotes += *q == '"';
  char* to = end + quotes + 2;
  char* const result = to;
  *--to = '"';
  for (const char* from = end; from > start;) {
    const char c = *--from;
    *--to = c;
    if (c == '"') *--to = '"';
  }
  *--to = '"';
  return result;
}

// A character the loops' fast paths leave (a single-byte kana, bytes that
// form none, a lead byte at the field's end) at field[i], into p in UTF-8
// (utf8) or as it stands ('?' for bytes that form none); returns the bytes
// it takes.
template <bool utf8>
std::size_t OtherCharacter(const SjisTable& table, std::string_view field, std::size_t i,
                           char*& p, std::size_t& bad_bytes) {
  std::size_t length = 1;
  const SjisTable::Utf8Char* c = table.At(field, i, length);
  if (c == nullptr) {
    bad_bytes += length;
    if (utf8)
      p = Put(p, std::string_view(kReplacement, 3));
    else
      *p++ = '?';
  } else if (utf8) {
    std::memcpy(p, c->bytes, 3);
    p += c->length;
  } else {
    std::memcpy(p, field.data() + i, length);
    p += length;
  }
  return length;
}

// The characters of a field (up to its first NUL, at least one byte) in a
// CSV field, in UTF-8 (utf8) or as they stand; quoted is set when one makes
// the field quoted. The loop keeps its state in locals: a store through a
// char pointer may change anything the loop would otherwise read back.
template <bool utf8>
char* CsvCharacters(const SjisTable& table, const PairWords& pairs, char* p,
                    std::string_view field, std::size_t& bad_bytes, bool& quoted) {
  const auto* const begin = reinterpret_cast<const unsigned char*>(field.data());
  const auto* const end = begin + field.size();
  const auto* const last = end - 1;  // a character of two bytes begins before it
  bool quote = false;
  std::size_t bad = 0;
  for (const unsigned char* s = begin; s < end;) {
    const unsigned char b = *s;
    if (b < 0x80) {
      if (kCsvSpecial[b]) {  // rare: one test for the NUL and the quoting bytes
        if (b == 0) break;
        quote = true;
      }
      *p++ = static_cast<char>(b);
      ++s;
      continue;
    }
    if (s < last) {  // most characters beyond ASCII, at once
      const uint32_t pair = pairs.At(s);
      if (pair != 0) {
        if (utf8) {
          std::memcpy(p, &pair, 4);
          p += PairWords::Length(pair);
        } else {
          std::memcpy(p, s, 2);
          p += 2;
        }
        s += 2;
        continue;
      }
    }
    s += OtherCharacter<utf8>(table, field, static_cast<std::size_t>(s - begin), p, bad);
  }
  bad_bytes += bad;
  quoted = quote;
  return p;
}

// Text fields side by side, a comma before each but the first: each as
// CsvCharacters writes it, after an apostrophe where a spreadsheet would
// read a formula, quoted where it needs it. The fields of a row go through
// here in two runs (the title, authors and publisher, then the notes).
template <bool spreadsheet, bool utf8>
char* CsvFields(const SjisTable& table, const PairWords& pairs, char* p,
                const RecordField* fields, std::size_t count, std::size_t& bad_bytes) {
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) *p++ = ',';
    const std::string_view field = fields[i].bytes();
    if (Empty(field)) continue;
    char* const start = p;
    if (spreadsheet && FormulaLead(field[0])) *p++ = '\'';
    bool quoted = false;
    p = CsvCharacters<utf8>(table, pairs, p, field, bad_bytes, quoted);
    if (quoted) p = QuoteField(start, p);
  }
  return p;
}

// The UTF-8 of a character (U+FFFD for none).
char* PutUtf8(char* p, const SjisTable::Utf8Char* c) {
  if (c == nullptr) return Put(p, std::string_view(kReplacement, 3));
  std::memcpy(p, c->bytes, 3);
  return p + c->length;
}

// A JSON escaped byte below 0x80: \" and \\, a control as \u00XX.
char* PutJsonEscaped(char* p, unsigned char b) {
  if (b < 0x20) return PutEscape(p, b);
  p[0] = '\\';
  p[1] = static_cast<char>(b);
  return p + 2;
}

// A character of the table in a JSON string of ASCII alone: its \u escape
// (every CP932 character lies in the Basic Multilingual Plane: one escape
// each), U+FFFD for none.
char* PutAsciiJson(char* p, const SjisTable::Utf8Char* c) {
  if (c == nullptr) return PutEscape(p, 0xFFFD);
  const unsigned code = CodeOf(*c);
  return code < 0x80 ? Put(p, std::string_view(c->bytes, 1)) : PutEscape(p, code);
}

// The characters of a field (up to its first NUL, at least one byte) in a
// JSON string, escaped as the rows write them: in UTF-8, or in ASCII alone
// (ascii: each character beyond it as its \u escape). The loop keeps its
// state in locals, as CsvCharacters does.
template <bool ascii>
char* JsonCharacters(const SjisTable& table, const PairWords& pairs, char* p,
                     std::string_view field, std::size_t& bad_bytes) {
  const auto* const begin = reinterpret_cast<const unsigned char*>(field.data());
  const auto* const end = begin + field.size();
  const auto* const last = end - 1;  // a character of two bytes begins before it
  std::size_t bad = 0;
  for (const unsigned char* s = begin; s < end;) {
    const unsigned char b = *s;
    if (b < 0x80) {
      if (!kJsonEscaped[b]) {
        *p++ = static_cast<char>(b);
      } else {
        if (b == 0) break;  // the text's end
        p = PutJsonEscaped(p, b);
      }
      ++s;
      continue;
    }
    if (s < last) {  // most characters beyond ASCII, at once
      if (const uint32_t pair = pairs.At(s); pair != 0) {
        if (ascii) {
          p[0] = '\\';
          p[1] = 'u';
          std::memcpy(p + 2, &pair, 4);
          p += 6;
        } else {
          std::memcpy(p, &pair, 4);
          p += PairWords::Length(pair);
        }
        s += 2;
        continue;
      }
    }
    std::size_t length = 1;
    const SjisTable::Utf8Char* c = table.At(field, static_cast<std::size_t>(s - begin), length);
    if (c == nullptr) bad += length;
    p = ascii ? PutAsciiJson(p, c) : PutUtf8(p, c);
    s += length;
  }
  bad_bytes += bad;
  return p;
}

// The key of a column before its value, copied in one move of its room.
char* PutKey(char* p, const JsonKey& key) {
  std::memcpy(p, key.bytes, sizeof key.bytes);
  return p + key.length;
}

// Text fields side by side in a JSON row, each after the key of its column
// (the first column's, then those behind it): a JSON string each, as
// JsonCharacters writes it.
template <bool ascii>
char* JsonFields(const SjisTable& table, const PairWords& pairs, char* p, const JsonKey* keys,
                 const RecordField* fields, std::size_t count, std::size_t& bad_bytes) {
  for (std::size_t i = 0; i < count; ++i) {
    p = PutKey(p, keys[i]);
    const std::string_view field = fields[i].bytes();
    if (Empty(field)) {
      p += 2;  // the empty string the key's room holds behind it
      continue;
    }
    *p++ = '"';
    p = JsonCharacters<ascii>(table, pairs, p, field, bad_bytes);
    *p++ = '"';
  }
  return p;
}

// The first two bytes of a text (its first character, when it is of two
// bytes) as one number.
uint16_t FirstTwo(std::string_view text) {
  uint16_t two;
  std::memcpy(&two, text.data(), 2);
  return two;
}

uint16_t RegisteredLead() { return FirstTwo("登録日 "_sj); }

// The 16-bit year behind a publisher's name, low byte first.
int16_t StoredYear(const char* publisher) {
  const auto* y = reinterpret_cast<const unsigned char*>(publisher + PUBLISHER_WIDTH);
  return static_cast<int16_t>(static_cast<uint16_t>(y[0] | (y[1] << 8)));
}

}  // namespace

void RowBuffer::Grow(std::size_t least) {
  std::size_t capacity = capacity_ == 0 ? 1 << 16 : capacity_;
  while (capacity < least) capacity *= 2;
  std::unique_ptr<char[]> data(new char[capacity]);  // not filled
  if (size_ > 0) std::memcpy(data.get(), data_.get(), size_);
  data_ = std::move(data);
  capacity_ = capacity;
}

void RowBuffer::Append(std::string_view text) {
  if (!text.empty()) Commit(Put(Room(text.size()), text));
}

void RowBuffer::swap(RowBuffer& other) noexcept {
  data_.swap(other.data_);
  std::swap(size_, other.size_);
  std::swap(capacity_, other.capacity_);
}

// A book's values as the row needs them, its texts still in Shift-JIS as
// the record files hold them.
struct RowWriter::Values {
  int64_t number = 0;
  // The title, the authors and the publisher, side by side as in a row.
  std::array<RecordField, 2 + AUTHOR_COUNT> names;
  std::string_view isbn;
  std::array<RecordField, NOTE_LINES> notes;
  const char* keywords = nullptr;
  int16_t year = 0;
  bool discarded = false;
  char isbn13[ISBN13_WIDTH] = {};
  bool has_isbn13 = false;
  std::optional<Date> registered, discarded_on;
  const char* registered_day = nullptr;  // YYYY-MM-DD, when the row before wrote it
  bool lent = false;
  Loan loan;
};

RowWriter::RowWriter(const KeywordTable& keywords, RowLayout layout, TextEncoding encoding,
                     bool ascii_json)
    : table_(SjisTable::Get()),
      pairs_(ascii_json ? PairWords::Escapes() : PairWords::Utf8()),
      layout_(layout),
      encoding_(encoding),
      ascii_json_(ascii_json) {
  for (std::size_t i = 0; i < COLUMN_COUNT; ++i) {
    const std::string text = (i == 0 ? "{\"" : ",\"") + ColumnNames()[i] + "\":";
    const std::string with_empty = text + "\"\"";
    std::memcpy(json_keys_[i].bytes, with_empty.data(), with_empty.size());
    json_keys_[i].length = text.size();
  }
  for (std::size_t i = 0; i < keyword_fields_.size(); ++i) {
    const std::string_view text = keywords.Text(static_cast<int>(i));
    KeywordField& k = keyword_fields_[i];
    char* start = k.bytes.data();
    char* end = layout_ == RowLayout::JSON ? JsonText(start, text, k.bad_bytes)
                                           : CsvText(start, text, k.bad_bytes);
    k.length = static_cast<std::size_t>(end - start);
  }
}

char* RowWriter::Keyword(char* p, char slot, std::size_t& bad_bytes) const {
  const KeywordField& k = keyword_fields_[static_cast<unsigned char>(slot)];
  bad_bytes += k.bad_bytes;
  return PutShort<kShortKeyword>(p, k.bytes.data(), k.length);
}

void RowWriter::Append(const BookRecords& records, int32_t n, RowBuffer& out,
                       std::size_t& bad_bytes) const {
  Values v;
  v.number = static_cast<int64_t>(n) + 1;
  v.names[0] = {records[FILE_TITLE], TITLE_WIDTH};
  for (std::size_t i = 0; i < AUTHOR_COUNT; ++i)
    v.names[1 + i] = {records[FILE_AUTHORS] + i * AUTHOR_WIDTH, AUTHOR_WIDTH};
  v.names[1 + AUTHOR_COUNT] = {records[FILE_PUBLISHER], PUBLISHER_WIDTH};
  v.year = StoredYear(records[FILE_PUBLISHER]);
  v.discarded = v.year == YEAR_DISCARDED;
  v.isbn = std::string_view(records[FILE_ISBN], ISBN_WIDTH);
  v.has_isbn13 = Isbn13Of(records[FILE_ISBN], v.isbn13);
  v.keywords = records[FILE_KEYWORDS];
  const std::string_view notes(records[FILE_NOTES], NOTE_LINES * NOTE_WIDTH);
  ReadLastLine(notes.substr((NOTE_LINES - 1) * NOTE_WIDTH));
  ReadNotes(notes, v);
  char* p = out.Room(kRowBound);
  p = layout_ == RowLayout::JSON ? Json(p, v, bad_bytes) : Csv(p, v, bad_bytes);
  out.Commit(p);
}

// Only a line that begins with the first character of a head can hold its
// stamp or loan (a note of 猫 shares the lead byte of 廃棄処理日, not its
// second byte): one pass over the lines tells which to read. A stamp holds
// no NUL, so a line reads the same with the NULs behind its text.
void RowWriter::ReadNotes(std::string_view notes, Values& v) const {
  static const uint16_t registered = RegisteredLead(), discarded = FirstTwo("廃棄処理日 "_sj),
                        lent = FirstTwo("貸出 "_sj);
  bool may_be_lent = false;
  for (std::size_t i = 0; i < NOTE_LINES; ++i) {
    const std::string_view line(notes.data() + i * NOTE_WIDTH, NOTE_WIDTH);  // in the record
    v.notes[i] = {line.data(), NOTE_WIDTH};
    if (line[0] == '\0') continue;  // most lines
    const uint16_t first = FirstTwo(line);
    if (first == registered && !v.registered && i == NOTE_LINES - 1) {
      v.registered = last_line_.registered;
      if (v.registered) v.registered_day = last_line_.registered_day;
    } else if (first == registered && !v.registered) {
      v.registered = RegistrationDate(line);
    }
    else if (first == discarded && !v.discarded_on)
      v.discarded_on = DiscardDate(line);
    else if (first == lent)
      may_be_lent = true;
  }
  v.lent = may_be_lent && CurrentLoanLine(notes, &v.loan) >= 0;
}

void RowWriter::ReadLastLine(std::string_view line) const {
  LastLine& last = last_line_;
  if (last.valid && SameNoteLine(line.data(), last.key.data())) return;  // most books
  std::memcpy(last.key.data(), line.data(), NOTE_WIDTH);
  last.valid = true;
  last.bad_bytes = 0;
  char* const start = last.bytes.data();
  char* const end = layout_ == RowLayout::JSON ? JsonText(start, line, last.bad_bytes)
                                               : CsvText(start, line, last.bad_bytes);
  last.length = static_cast<std::size_t>(end - start);
  static const uint16_t registered = RegisteredLead();
  last.registered = FirstTwo(line) == registered ? RegistrationDate(line) : std::nullopt;
  if (last.registered) PutDay(last.registered_day, *last.registered);
}

char* RowWriter::PutLastLine(char* p, std::size_t& bad_bytes) const {
  const LastLine& last = last_line_;
  bad_bytes += last.bad_bytes;
  return PutShort<kShortLine>(p, last.bytes.data(), last.length);
}

char* RowWriter::PutRowNumber(char* p, int64_t number) const {
  LastNumber& last = last_number_;
  if (last.value < 1 || number != last.value + 1) {
    last.length = static_cast<std::size_t>(PutNumber(last.digits, number) - last.digits);
  } else {
    // One more: the nines at the end turn to zeros and the digit before
    // them is one more, or a 1 stands before them all.
    std::size_t at = last.length;
    while (at > 0 && last.digits[at - 1] == '9') last.digits[--at] = '0';
    if (at > 0) {
      ++last.digits[at - 1];
    } else {
      std::memmove(last.digits + 1, last.digits, last.length++);
      last.digits[0] = '1';
    }
  }
  last.value = number;
  return PutShort<sizeof last.digits>(p, last.digits, last.length);
}

char* RowWriter::CsvText(char* p, std::string_view field, std::size_t& bad_bytes) const {
  const RecordField one{field.data(), field.size()};
  return CsvTexts(p, &one, 1, bad_bytes);
}

char* RowWriter::CsvTexts(char* p, const RecordField* fields, std::size_t count,
                          std::size_t& bad_bytes) const {
  const bool utf8 = encoding_ == TextEncoding::UTF8;
  if (layout_ == RowLayout::SPREADSHEET)
    return utf8 ? CsvFields<true, true>(table_, pairs_, p, fields, count, bad_bytes)
                : CsvFields<true, false>(table_, pairs_, p, fields, count, bad_bytes);
  return utf8 ? CsvFields<false, true>(table_, pairs_, p, fields, count, bad_bytes)
              : CsvFields<false, false>(table_, pairs_, p, fields, count, bad_bytes);
}

char* RowWriter::JsonTexts(char* p, int column, const RecordField* fields,
                           std::size_t count, std::size_t& bad_bytes) const {
  const JsonKey* keys = &json_keys_[static_cast<std::size_t>(column)];
  return ascii_json_ ? JsonFields<true>(table_, pairs_, p, keys, fields, count, bad_bytes)
                     : JsonFields<false>(table_, pairs_, p, keys, fields, count, bad_bytes);
}

char* RowWriter::JsonText(char* p, std::string_view field, std::size_t& bad_bytes) const {
  if (Empty(field)) return Put(p, "\"\"");
  return JsonChars(p, field, bad_bytes);
}

char* RowWriter::JsonChars(char* p, std::string_view field, std::size_t& bad_bytes) const {
  *p++ = '"';
  p = ascii_json_ ? JsonCharacters<true>(table_, pairs_, p, field, bad_bytes)
                  : JsonCharacters<false>(table_, pairs_, p, field, bad_bytes);
  *p++ = '"';
  return p;
}

// ="0140268863", the formula that gives the ISBN's text, as one CSV field.
char* RowWriter::SpreadsheetIsbn(char* p, std::string_view isbn, bool valid,
                                 std::size_t& bad_bytes) const {
  if (Empty(isbn)) return p;
  if (valid) {  // digits alone, ten or thirteen: each a copy of its fixed size
    p = Put(p, "\"=\"\"");
    p = isbn.size() == ISBN13_WIDTH ? Put(p, std::string_view(isbn.data(), ISBN13_WIDTH))
                                    : Put(p, std::string_view(isbn.data(), ISBN_WIDTH));
    return Put(p, "\"\"\"");
  }
  char* const start = p;
  *p++ = '=';
  char* const text = p;
  p = EachCharacter(
      table_, p, isbn, bad_bytes,
      [](char* q, unsigned char b) {
        *q = static_cast<char>(b);
        return q + 1;
      },
      [](char* q, const SjisTable::Utf8Char* c, std::string_view) { return PutUtf8(q, c); });
  return QuoteField(start, QuoteField(text, p));
}

char* RowWriter::Csv(char* p, const Values& v, std::size_t& bad_bytes) const {
  const bool spreadsheet = layout_ == RowLayout::SPREADSHEET;
  p = PutRowNumber(p, v.number);  // never a formula's lead
  *p++ = ',';
  p = CsvTexts(p, v.names.data(), v.names.size(), bad_bytes);
  *p++ = ',';
  if (!v.discarded) {
    if (spreadsheet && v.year < 0) *p++ = '\'';
    p = PutNumber(p, v.year);
  }
  p = v.discarded ? Put(p, ",true,") : Put(p, ",false,");  // each a copy of its fixed size
  if (spreadsheet) {
    p = SpreadsheetIsbn(p, v.isbn, v.has_isbn13, bad_bytes);
    *p++ = ',';
    if (v.has_isbn13)
      p = SpreadsheetIsbn(p, std::string_view(v.isbn13, ISBN13_WIDTH), true, bad_bytes);
  } else {
    // A valid ISBN is ten digits (or X) that need no conversion nor quotes.
    p = v.has_isbn13 ? Put(p, std::string_view(v.isbn.data(), ISBN_WIDTH)) : CsvText(p, v.isbn, bad_bytes);
    *p++ = ',';
    if (v.has_isbn13) p = Put(p, std::string_view(v.isbn13, ISBN13_WIDTH));
  }
  for (int i = 0; i < KEYWORD_COUNT; ++i) {
    *p++ = ',';
    if (static_cast<unsigned char>(v.keywords[i]) != NO_KEYWORD)
      p = Keyword(p, v.keywords[i], bad_bytes);
  }
  *p++ = ',';
  p = CsvTexts(p, v.notes.data(), NOTE_LINES - 1, bad_bytes);
  *p++ = ',';
  p = PutLastLine(p, bad_bytes);
  *p++ = ',';
  p = v.registered_day != nullptr ? Put(p, std::string_view(v.registered_day, 10))
      : v.registered              ? PutDay(p, *v.registered)
                                  : p;
  *p++ = ',';
  if (v.discarded_on) p = PutDay(p, *v.discarded_on);
  *p++ = ',';
  if (v.lent) p = CsvText(p, v.loan.name, bad_bytes);
  *p++ = ',';
  if (v.lent) p = PutDay(p, v.loan.lent_on);
  *p++ = ',';
  if (v.lent && v.loan.due_on) p = PutDay(p, *v.loan.due_on);
  return Put(p, "\r\n");
}

char* RowWriter::Json(char* p, const Values& v, std::size_t& bad_bytes) const {
  auto key = [this](char* q, int column) {
    return PutKey(q, json_keys_[static_cast<std::size_t>(column)]);
  };
  auto text = [&](char* q, int column, std::string_view field) {
    return JsonText(key(q, column), field, bad_bytes);
  };
  auto day = [&](char* q, int column, const std::optional<Date>& date) {
    q = key(q, column);
    if (!date) return Put(q, "null");
    *q++ = '"';
    q = PutDay(q, *date);
    *q++ = '"';
    return q;
  };
  p = PutRowNumber(key(p, COL_NUMBER), v.number);
  p = JsonTexts(p, COL_TITLE, v.names.data(), v.names.size(), bad_bytes);
  p = key(p, COL_YEAR);
  p = v.discarded ? Put(p, "null") : PutNumber(p, v.year);
  p = key(p, COL_DISCARDED);
  p = v.discarded ? Put(p, "true") : Put(p, "false");  // each a copy of its fixed size
  if (v.has_isbn13) {  // ten digits (or X), as they stand
    p = key(p, COL_ISBN10);
    *p++ = '"';
    p = Put(p, std::string_view(v.isbn.data(), ISBN_WIDTH));
    *p++ = '"';
  } else {
    p = text(p, COL_ISBN10, v.isbn);
  }
  p = key(p, COL_ISBN13);
  *p++ = '"';
  if (v.has_isbn13) p = Put(p, std::string_view(v.isbn13, ISBN13_WIDTH));
  *p++ = '"';
  for (int i = 0; i < KEYWORD_COUNT; ++i) {
    p = key(p, COL_KEYWORD1 + i);
    p = static_cast<unsigned char>(v.keywords[i]) == NO_KEYWORD
            ? p + 2  // the empty string behind the key
            : Keyword(p, v.keywords[i], bad_bytes);
  }
  p = JsonTexts(p, COL_NOTE1, v.notes.data(), NOTE_LINES - 1, bad_bytes);
  p = PutLastLine(key(p, COL_NOTE1 + NOTE_LINES - 1), bad_bytes);
  if (v.registered_day != nullptr) {
    p = key(p, COL_REGISTERED_ON);
    *p++ = '"';
    p = Put(p, std::string_view(v.registered_day, 10));
    *p++ = '"';
  } else {
    p = day(p, COL_REGISTERED_ON, v.registered);
  }
  p = day(p, COL_DISCARDED_ON, v.discarded_on);
  if (v.lent) {
    p = text(p, COL_LENT_TO, v.loan.name);
  } else {
    p = Put(key(p, COL_LENT_TO), "null");
  }
  p = day(p, COL_LENT_ON, v.lent ? std::optional<Date>(v.loan.lent_on) : std::nullopt);
  p = day(p, COL_DUE_ON, v.lent ? v.loan.due_on : std::nullopt);
  return Put(p, "}\n");
}

}  // namespace tomel
