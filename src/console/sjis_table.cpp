#include "console/sjis_table.h"

#include <cstring>

#include "console/sjis.h"

namespace tomel {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

}  // namespace

const SjisTable& SjisTable::Get() {
  static constexpr SjisTable table{};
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
