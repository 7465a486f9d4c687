#include "console/sjis_table.h"

#include "console/codec.h"
#include "console/sjis.h"

namespace tomel {
namespace {

// The UTF-8 form of one character of the Basic Multilingual Plane (every
// CP932 character lies there); false for anything else.
bool Encode(const std::u32string& unicode, char (&bytes)[3], unsigned char& length) {
  if (unicode.size() != 1) return false;
  char32_t c = unicode[0];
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
  for (int b = 0; b < 256; ++b) {
    if (IsLeadByte(static_cast<unsigned char>(b))) continue;
    const char one = static_cast<char>(b);
    Utf8Char& entry = single_[static_cast<std::size_t>(b)];
    if (!Encode(SjisCharToUnicode(std::string_view(&one, 1)), entry.bytes, entry.length))
      entry.length = 0;
  }
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (!IsLeadByte(static_cast<unsigned char>(lead))) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (!IsTrailByte(static_cast<unsigned char>(trail))) continue;
      const char two[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      Utf8Char& entry = pair_[static_cast<std::size_t>(lead * 256 + trail)];
      if (!Encode(SjisCharToUnicode(std::string_view(two, 2)), entry.bytes, entry.length))
        entry.length = 0;
    }
  }
}

const SjisTable& SjisTable::Get() {
  static const SjisTable table;
  return table;
}

const SjisTable::Utf8Char* SjisTable::At(std::string_view text, std::size_t i,
                                         std::size_t& length) const {
  auto b = static_cast<unsigned char>(text[i]);
  const Utf8Char* entry;
  if (IsLeadByte(b)) {
    // A lead byte takes the byte behind it only when that can be its second
    // byte; anything else is a (broken) character of its own.
    if (i + 1 < text.size() && IsTrailByte(static_cast<unsigned char>(text[i + 1]))) {
      length = 2;
      entry = &pair_[b * 256u + static_cast<unsigned char>(text[i + 1])];
    } else {
      length = 1;
      return nullptr;
    }
  } else {
    length = 1;
    entry = &single_[b];
  }
  return entry->length != 0 ? entry : nullptr;
}

void SjisTable::ToUtf8(std::string_view sjis, std::string& out, std::size_t& bad_bytes) const {
  std::size_t i = 0;
  while (i < sjis.size()) {
    auto b = static_cast<unsigned char>(sjis[i]);
    if (b < 0x80) {  // CP932 keeps ASCII as it is
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    std::size_t length = 1;
    const Utf8Char* c = At(sjis, i, length);
    if (c != nullptr) {
      out.append(c->bytes, c->length);
    } else {
      out.append(kReplacement, 3);
      bad_bytes += length;
    }
    i += length;
  }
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
