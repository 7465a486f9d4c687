#include "tools/isbn_hyphens.h"

#include <algorithm>
#include <array>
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

// A key's digits as one number that sorts as the keys do: the digits
// padded with zeros to twelve, then the key's length (a key is a prefix of
// the keys that follow it).
constexpr std::uint64_t KeyNumber(std::string_view key) {
  std::uint64_t number = 0;
  for (std::size_t i = 0; i < 12; ++i)
    number = number * 10 + (i < key.size() ? static_cast<std::uint64_t>(key[i] - '0') : 0);
  return number * 16 + key.size();
}

constexpr auto kKeyNumbers = [] {
  std::array<std::uint64_t, std::size(kIsbnRangeTables)> numbers{};
  for (std::size_t i = 0; i < numbers.size(); ++i) numbers[i] = KeyNumber(kIsbnRangeTables[i].key);
  return numbers;
}();
static_assert(std::is_sorted(kKeyNumbers.begin(), kKeyNumbers.end()));

// The place of a key's table, or none. A catalogue's ISBNs are mostly of
// one prefix and one or two groups: the last prefix and the last group
// found are tried first.
const IsbnRangeTable* TableOf(std::uint64_t key) {
  struct Found {
    std::uint64_t key = 0;
    const IsbnRangeTable* table = nullptr;
  };
  thread_local Found last[2];  // of a prefix, of a group
  Found& memo = last[(key & 15) == 3 ? 0 : 1];
  if (key == memo.key) return memo.table;
  const auto found = std::lower_bound(kKeyNumbers.begin(), kKeyNumbers.end(), key);
  memo.key = key;
  memo.table = found == kKeyNumbers.end() || *found != key
                   ? nullptr
                   : &kIsbnRangeTables[found - kKeyNumbers.begin()];
  return memo.table;
}

// The length of the part that begins digits, by the table of the key
// (given as its KeyNumber); 0 when the key has no table or its range there
// is not defined.
std::size_t PartLength(std::uint64_t key, std::string_view digits) {
  const IsbnRangeTable* found = TableOf(key);
  if (found == nullptr) return 0;
  const IsbnRangeTable& table = *found;
  // The seven digits that follow, zeros after the last one there is.
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 7; ++i)
    value = value * 10 + static_cast<std::uint32_t>(i < digits.size() ? digits[i] - '0' : 0);
  const IsbnRun* runs = kIsbnRuns + table.first;
  const IsbnRun* run =
      std::lower_bound(runs, runs + table.count, value,
                       [](const IsbnRun& r, std::uint32_t v) { return r.last < v; });
  if (run == runs + table.count) return 0;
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

void AppendHyphenatedIsbn(std::string& out, std::string_view digits) {
  if (!IsIsbnShape(digits)) {
    out += digits;
    return;
  }
  const bool long_form = digits.size() == 13;
  // Every ISBN-10 is an ISBN-13 of prefix 978 without it.
  const std::string_view prefix = long_form ? digits.substr(0, 3) : std::string_view("978");
  std::string_view rest = digits.substr(long_form ? 3 : 0, 9);
  // Made in place and appended once: 13 digits and 4 hyphens at most.
  char text[20];
  std::size_t at = 0;
  const auto part = [&](std::string_view digits_of_part) {
    digits_of_part.copy(text + at, digits_of_part.size());
    at += digits_of_part.size();
    text[at++] = '-';
  };
  if (long_form) part(prefix);
  std::size_t length = PartLength(KeyNumber(prefix), rest);
  if (length != 0) {
    char key[12] = {prefix[0], prefix[1], prefix[2]};
    rest.copy(key + 3, length);
    part(rest.substr(0, length));
    rest.remove_prefix(length);
    length = PartLength(KeyNumber(std::string_view(key, 3 + length)), rest);
    if (length != 0) {
      part(rest.substr(0, length));
      rest.remove_prefix(length);
    }
  }
  part(rest);
  text[at++] = digits.back();
  out.append(text, at);
}

std::string HyphenatedIsbn(std::string_view digits) {
  std::string text;
  AppendHyphenatedIsbn(text, digits);
  return text;
}

}  // namespace tomel
