#include "console/sjis_table.h"

#include <cstring>
#include <vector>

#include "console/codec.h"
#include "console/sjis.h"

namespace tomel {
namespace {

// The UTF-8 form of one character of the Basic Multilingual Plane (every
// CP932 character lies there); false for anything else.
bool Encode(char32_t c, char (&bytes)[3], unsigned char& length) {
  if (c < 0x80) {
    bytes[0] = static_cast<char>(c);
    length = 1;
  } else if (c < 0x800) {
    bytes[0] = static_cast<char>(0xC0 | (c >> 6));
    bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
    length = 2;
  } else if (c < 0x10000 && (c < 0xD800 || c > 0xDFFF)) {
    bytes[0] = static_cast<char>(0xE0 | (c >> 12));
    bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
    length = 3;
  } else {
    return false;
  }
  return true;
}

constexpr char kReplacement[] = "\xEF\xBF\xBD";

}  // namespace

SjisTable::SjisTable() {
  // Every single byte and every pair, each kind converted at once.
  std::string singles, pairs;
  std::vector<int> single_at, pair_at;
  for (int b = 0; b < 256; ++b) {
    if (IsLeadByte(static_cast<unsigned char>(b))) continue;
    singles.push_back(static_cast<char>(b));
    single_at.push_back(b);
  }
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (!IsLeadByte(static_cast<unsigned char>(lead))) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (!IsTrailByte(static_cast<unsigned char>(trail))) continue;
      pairs.push_back(static_cast<char>(lead));
      pairs.push_back(static_cast<char>(trail));
      pair_at.push_back(lead * 256 + trail);
    }
  }
  std::vector<char32_t> chars(single_at.size() + pair_at.size());
  SjisCharsToUnicode(singles, 1, chars.data());
  SjisCharsToUnicode(pairs, 2, chars.data() + single_at.size());
  auto fill = [](Utf8Char& entry, char32_t c) {
    if (c == NO_CHARACTER || !Encode(c, entry.bytes, entry.length)) entry.length = 0;
  };
  for (std::size_t i = 0; i < single_at.size(); ++i)
    fill(single_[static_cast<std::size_t>(single_at[i])], chars[i]);
  for (std::size_t i = 0; i < pair_at.size(); ++i)
    fill(pair_[static_cast<std::size_t>(pair_at[i])], chars[single_at.size() + i]);
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    kind_[byte] = b == 0                             ? kEnd
                  : IsLeadByte(byte)                 ? kLead
                  : b < 0x80 || single_[byte].length ? kSound
                                                     : kBroken;
  }
  for (std::size_t pair = 0; pair < pair_.size(); ++pair) {
    const auto first = static_cast<unsigned char>(pair / 256);
    const auto second = static_cast<unsigned char>(pair % 256);
    const bool broken = kind_[first] == kBroken ||
                        (kind_[first] == kLead && (!IsTrailByte(second) || pair_[pair].length == 0));
    const unsigned char bytes[2] = {first, second};
    const std::size_t bit = sjis_words::PairIndex(bytes);
    broken_start_[bit] = broken;
  }
}

const SjisTable& SjisTable::Get() {
  static const SjisTable table;
  return table;
}

void SjisTable::ToUtf8(std::string_view sjis, std::string& out, std::size_t& bad_bytes) const {
  // Room for the longest result (three bytes for each byte), cut back at
  // the end: a character's bytes are copied three at a time.
  std::size_t at = out.size();
  out.resize(at + 3 * sjis.size());
  char* o = out.data();
  const auto* s = reinterpret_cast<const unsigned char*>(sjis.data());
  const std::size_t n = sjis.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b = s[i];
    if (b < 0x80) {  // CP932 keeps ASCII as it is
      o[at++] = static_cast<char>(b);
      ++i;
      continue;
    }
    // A lead byte takes the byte behind it only when that can be its
    // second byte; anything else is a (broken) character of its own.
    std::size_t length = 1;
    const Utf8Char* c = nullptr;
    if (!IsLeadByte(b)) {
      c = &single_[b];
    } else if (i + 1 < n && IsTrailByte(s[i + 1])) {
      c = &pair_[b * 256u + s[i + 1]];
      length = 2;
    }
    if (c != nullptr && c->length != 0) {
      std::memcpy(o + at, c->bytes, 3);
      at += c->length;
    } else {
      std::memcpy(o + at, kReplacement, 3);
      at += 3;
      bad_bytes += length;
    }
    i += length;
  }
  out.resize(at);
}

void SjisTable::Clean(std::string_view sjis, std::string& out, std::size_t& bad_bytes) const {
  std::size_t i = 0;
  while (i < sjis.size()) {
    std::size_t length = 1;
    if (static_cast<unsigned char>(sjis[i]) < 0x80 || At(sjis, i, length) != nullptr) {
      out.append(sjis.substr(i, length));
    } else {
      out.push_back('?');
      bad_bytes += length;
    }
    i += length;
  }
}

std::size_t SjisTable::BadBytes(std::string_view sjis) const {
  std::size_t bad = 0;
  std::size_t i = 0;
  while (i < sjis.size()) {
    std::size_t length = 1;
    if (static_cast<unsigned char>(sjis[i]) >= 0x80 && At(sjis, i, length) == nullptr)
      bad += length;
    i += length;
  }
  return bad;
}

}  // namespace tomel
