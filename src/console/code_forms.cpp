#include "console/code_forms.h"

#include <algorithm>
#include <map>
#include <vector>

#include "console/codec.h"
#include "console/sjis.h"

namespace tomel {
namespace {

constexpr bool InNecSelectedRows(uint16_t code) { return code >= 0xED40 && code <= 0xEEFC; }
constexpr bool InIbmRows(uint16_t code) { return code >= 0xFA40 && code <= 0xFC4B; }

struct Entry {
  uint16_t code;
  uint16_t nec_selected;
  uint16_t ibm;
  bool operator<(uint16_t other) const { return code < other; }
};

struct Table {
  std::vector<Entry> entries;  // sorted by code
  bool lead_used[256] = {};    // whether any entry has this first byte
};

// Every code of a character that has more than one. Built from the C
// library's CP932 tables: codes that decode to the same character form a
// group, and the code the encoder gives that character names it.
const Table& Twins() {
  static const Table table = [] {
    std::map<uint16_t, std::vector<uint16_t>> groups;  // encoder's code -> codes
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
      if (!IsLeadByte(static_cast<unsigned char>(lead))) continue;
      for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
        if (!IsTrailByte(static_cast<unsigned char>(trail))) continue;
        auto code = static_cast<uint16_t>(lead << 8 | trail);
        std::string bytes{static_cast<char>(lead), static_cast<char>(trail)};
        std::u32string u = SjisCharToUnicode(bytes);
        if (u.size() != 1) continue;
        std::string back = CharToSjis(u[0]);
        if (back.size() != 2) continue;
        auto encoded = static_cast<uint16_t>(static_cast<unsigned char>(back[0]) << 8 |
                                             static_cast<unsigned char>(back[1]));
        groups[encoded].push_back(code);
      }
    }
    Table out;
    for (const auto& [encoded, codes] : groups) {
      if (codes.size() < 2 && codes[0] == encoded) continue;
      uint16_t nec = encoded;
      uint16_t ibm = 0;
      for (uint16_t c : codes) {
        if (InNecSelectedRows(c) && InIbmRows(encoded)) nec = c;
        if (InIbmRows(c)) ibm = c;
      }
      for (uint16_t c : codes) {
        out.entries.push_back({c, nec, ibm != 0 ? ibm : c});
        out.lead_used[c >> 8] = true;
      }
    }
    std::sort(out.entries.begin(), out.entries.end(),
              [](const Entry& a, const Entry& b) { return a.code < b.code; });
    return out;
  }();
  return table;
}

const Entry* Find(uint16_t code) {
  const Table& table = Twins();
  if (!table.lead_used[code >> 8]) return nullptr;
  auto it = std::lower_bound(table.entries.begin(), table.entries.end(), code);
  return it != table.entries.end() && it->code == code ? &*it : nullptr;
}

}  // namespace

uint16_t NecSelectedForm(uint16_t code) {
  const Entry* e = Find(code);
  return e != nullptr ? e->nec_selected : code;
}

uint16_t IbmForm(uint16_t code) {
  const Entry* e = Find(code);
  return e != nullptr ? e->ibm : code;
}

std::string NecSelectedText(std::string_view sjis) {
  std::string out(sjis);
  PutInNecSelectedForms(out.data(), out.size());
  return out;
}

void PutInNecSelectedForms(char* text, std::size_t size) {
  const std::string_view view(text, size);
  for (std::size_t i = 0; i < size;) {
    const std::size_t len = CharLengthAt(view, i);
    if (len == 2) {
      const auto code = static_cast<uint16_t>(static_cast<unsigned char>(text[i]) << 8 |
                                              static_cast<unsigned char>(text[i + 1]));
      const uint16_t form = NecSelectedForm(code);
      text[i] = static_cast<char>(form >> 8);
      text[i + 1] = static_cast<char>(form & 0xFF);
    }
    i += len;
  }
}

}  // namespace tomel
