#include "tools/isbn_hyphens.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace tomel {
namespace {

// A stretch of the seven digits after a prefix or group, up to and with
// `last`, whose next part takes `length` digits (0: not defined).
struct IsbnRun {
  std::uint32_t last;
  std::uint8_t length;
};

// The runs of one prefix ("978") or prefix and group ("9784").
struct IsbnRangeTable {
  std::string_view key;
  std::uint16_t first;
  std::uint16_t count;
};

#include "tools/isbn_ranges.inc"

// The length of the part that begins digits, by the table of key; 0 when
// the key has no table or its range there is not defined.
std::size_t PartLength(std::string_view key, std::string_view digits) {
  const auto table =
      std::lower_bound(std::begin(kIsbnRangeTables), std::end(kIsbnRangeTables), key,
                       [](const IsbnRangeTable& t, std::string_view k) { return t.key < k; });
  if (table == std::end(kIsbnRangeTables) || table->key != key) return 0;
  // The seven digits that follow, zeros after the last one there is.
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 7; ++i)
    value = value * 10 + static_cast<std::uint32_t>(i < digits.size() ? digits[i] - '0' : 0);
  const IsbnRun* runs = kIsbnRuns + table->first;
  const IsbnRun* run =
      std::lower_bound(runs, runs + table->count, value,
                       [](const IsbnRun& r, std::uint32_t v) { return r.last < v; });
  if (run == runs + table->count) return 0;
  // A part must leave at least one digit after it.
  return run->length < digits.size() ? run->length : 0;
}

bool IsIsbnShape(std::string_view digits) {
  if (digits.size() != 10 && digits.size() != 13) return false;
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  const char check = digits.back();
  return std::all_of(digits.begin(), digits.end() - 1, digit) &&
         (digit(check) || (digits.size() == 10 && check == 'X'));
}

}  // namespace

std::string HyphenatedIsbn(std::string_view digits) {
  if (!IsIsbnShape(digits)) return std::string(digits);
  const bool long_form = digits.size() == 13;
  // Every ISBN-10 is an ISBN-13 of prefix 978 without it.
  const std::string_view prefix = long_form ? digits.substr(0, 3) : std::string_view("978");
  std::string_view rest = digits.substr(long_form ? 3 : 0, 9);
  std::string text;
  if (long_form) (text += prefix) += '-';
  std::size_t length = PartLength(prefix, rest);
  if (length != 0) {
    std::string key(prefix);
    key += rest.substr(0, length);
    (text += rest.substr(0, length)) += '-';
    rest.remove_prefix(length);
    length = PartLength(key, rest);
    if (length != 0) {
      (text += rest.substr(0, length)) += '-';
      rest.remove_prefix(length);
    }
  }
  (text += rest) += '-';
  text += digits.back();
  return text;
}

}  // namespace tomel
