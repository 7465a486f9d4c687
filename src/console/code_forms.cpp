#include "console/code_forms.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "console/sjis.h"

namespace tomel {
namespace {

// Consecutive codes of characters that have more than one code, whose
// NEC-selected and IBM forms follow one another as well: code first + k has
// the forms nec_selected + k and ibm + k. These are the C library's CP932
// tables: codes that decode to the same character form a group; the code the
// encoder gives that character is its NEC-selected form, unless that lies in
// the IBM rows and the group has a code in the NEC-selected rows; its IBM
// form is the group's code in the IBM rows, else the code itself. The tests
// hold every code of this table to those tables.
struct Run {
  uint16_t first, last, nec_selected, ibm;
};

constexpr Run kRuns[] = {
    {0x81BE, 0x81BF, 0x81BE, 0x81BE},  // ∪ ∩
    {0x81CA, 0x81CA, 0x81CA, 0xFA54},  // ￢
    {0x81DA, 0x81DB, 0x81DA, 0x81DA},  // ∠ ⊥
    {0x81DF, 0x81E0, 0x81DF, 0x81DF},  // ≡ ≒
    {0x81E3, 0x81E3, 0x81E3, 0x81E3},  // √
    {0x81E6, 0x81E6, 0x81E6, 0xFA5B},  // ∵
    {0x81E7, 0x81E7, 0x81E7, 0x81E7},  // ∫
    {0x8754, 0x875D, 0x8754, 0xFA4A},  // Ⅰ...Ⅹ
    {0x8782, 0x8782, 0x8782, 0xFA59},  // №
    {0x8784, 0x8784, 0x8784, 0xFA5A},  // ℡
    {0x878A, 0x878A, 0x878A, 0xFA58},  // ㈱
    {0x8790, 0x8790, 0x81E0, 0x8790},  // ≒
    {0x8791, 0x8791, 0x81DF, 0x8791},  // ≡
    {0x8792, 0x8792, 0x81E7, 0x8792},  // ∫
    {0x8795, 0x8795, 0x81E3, 0x8795},  // √
    {0x8796, 0x8796, 0x81DB, 0x8796},  // ⊥
    {0x8797, 0x8797, 0x81DA, 0x8797},  // ∠
    {0x879A, 0x879A, 0x81E6, 0xFA5B},  // ∵
    {0x879B, 0x879B, 0x81BF, 0x879B},  // ∩
    {0x879C, 0x879C, 0x81BE, 0x879C},  // ∪
    {0xED40, 0xED62, 0xED40, 0xFA5C},  // 纊...兊
    {0xED63, 0xED7E, 0xED63, 0xFA80},  // 兤...﨏
    {0xED80, 0xEDE0, 0xED80, 0xFA9C},  // 塚...浯
    {0xEDE1, 0xEDFC, 0xEDE1, 0xFB40},  // 涖...犱
    {0xEE40, 0xEE62, 0xEE40, 0xFB5C},  // 犾...神
    {0xEE63, 0xEE7E, 0xEE63, 0xFB80},  // 祥...蕙
    {0xEE80, 0xEEE0, 0xEE80, 0xFB9C},  // 蕫...髙
    {0xEEE1, 0xEEEC, 0xEEE1, 0xFC40},  // 髜...黑
    {0xEEEF, 0xEEF8, 0xEEEF, 0xFA40},  // ⅰ...ⅹ
    {0xEEF9, 0xEEF9, 0x81CA, 0xFA54},  // ￢
    {0xEEFA, 0xEEFC, 0xEEFA, 0xFA55},  // ￤...＂
    {0xFA40, 0xFA49, 0xEEEF, 0xFA40},  // ⅰ...ⅹ
    {0xFA4A, 0xFA53, 0x8754, 0xFA4A},  // Ⅰ...Ⅹ
    {0xFA54, 0xFA54, 0x81CA, 0xFA54},  // ￢
    {0xFA55, 0xFA57, 0xEEFA, 0xFA55},  // ￤...＂
    {0xFA58, 0xFA58, 0x878A, 0xFA58},  // ㈱
    {0xFA59, 0xFA59, 0x8782, 0xFA59},  // №
    {0xFA5A, 0xFA5A, 0x8784, 0xFA5A},  // ℡
    {0xFA5B, 0xFA5B, 0x81E6, 0xFA5B},  // ∵
    {0xFA5C, 0xFA7E, 0xED40, 0xFA5C},  // 纊...兊
    {0xFA80, 0xFA9B, 0xED63, 0xFA80},  // 兤...﨏
    {0xFA9C, 0xFAFC, 0xED80, 0xFA9C},  // 塚...浯
    {0xFB40, 0xFB5B, 0xEDE1, 0xFB40},  // 涖...犱
    {0xFB5C, 0xFB7E, 0xEE40, 0xFB5C},  // 犾...神
    {0xFB80, 0xFB9B, 0xEE63, 0xFB80},  // 祥...蕙
    {0xFB9C, 0xFBFC, 0xEE80, 0xFB9C},  // 蕫...髙
    {0xFC40, 0xFC4B, 0xEEE1, 0xFC40},  // 髜...黑
};

// Whether any code of the table has this first byte.
constexpr std::array<bool, 256> kLeadUsed = [] {
  std::array<bool, 256> used{};
  for (const Run& run : kRuns)
    for (unsigned lead = run.first >> 8; lead <= (run.last >> 8); ++lead) used[lead] = true;
  return used;
}();

// Whether any code of the table with this first byte has an NEC-selected
// form other than itself.
constexpr std::array<bool, 256> kLeadOfOtherForms = [] {
  std::array<bool, 256> other{};
  for (const Run& run : kRuns)
    for (unsigned code = run.first; code <= run.last; ++code)
      if (run.nec_selected + (code - run.first) != code) other[code >> 8] = true;
  return other;
}();
// Whether a code is one of the table's, a bit for each code.
constexpr std::array<uint64_t, 1024> kHasTwin = [] {
  std::array<uint64_t, 1024> bits{};
  for (const Run& run : kRuns)
    for (unsigned code = run.first; code <= run.last; ++code) bits[code >> 6] |= uint64_t{1} << (code & 63);
  return bits;
}();

const Run* Find(uint16_t code) {
  if (!kLeadUsed[code >> 8]) return nullptr;
  const Run* run = std::upper_bound(std::begin(kRuns), std::end(kRuns), code,
                                    [](uint16_t c, const Run& r) { return c < r.first; });
  if (run == std::begin(kRuns)) return nullptr;
  --run;
  return code <= run->last ? run : nullptr;
}

}  // namespace

uint16_t NecSelectedForm(uint16_t code) {
  const Run* run = Find(code);
  return run != nullptr ? static_cast<uint16_t>(run->nec_selected + (code - run->first)) : code;
}

uint16_t IbmForm(uint16_t code) {
  const Run* run = Find(code);
  return run != nullptr ? static_cast<uint16_t>(run->ibm + (code - run->first)) : code;
}

const std::vector<uint16_t>& CodesWithTwins() {
  static const std::vector<uint16_t> codes = [] {
    std::vector<uint16_t> out;
    for (const Run& run : kRuns)
      for (unsigned code = run.first; code <= run.last; ++code)
        out.push_back(static_cast<uint16_t>(code));
    return out;
  }();
  return codes;
}

std::string NecSelectedText(std::string_view sjis) {
  std::string out(sjis);
  PutInNecSelectedForms(out.data(), out.size());
  return out;
}

void PutInNecSelectedForms(char* text, std::size_t size) {
  for (std::size_t i = 0; i < size;) {
    // ASCII, and the characters that have no twin, stay.
    const auto lead = static_cast<unsigned char>(text[i]);
    const auto trail = static_cast<unsigned char>(i + 1 < size ? text[i + 1] : 0);
    if (!IsLeadByte(lead) || !IsTrailByte(trail)) {
      ++i;
      continue;
    }
    const auto code = static_cast<uint16_t>(lead << 8 | trail);
    if (kHasTwin[code >> 6] >> (code & 63) & 1) {
      const uint16_t form = NecSelectedForm(code);
      text[i] = static_cast<char>(form >> 8);
      text[i + 1] = static_cast<char>(form & 0xFF);
    }
    i += 2;
  }
}

bool LeadOfOtherForms(unsigned char lead) { return kLeadOfOtherForms[lead]; }

}  // namespace tomel
