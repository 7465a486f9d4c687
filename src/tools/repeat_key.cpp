#include "tools/repeat_key.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "console/sjis.h"
#include "search/text_fold.h"
#include "store/isbn_dates.h"

namespace tomel {
namespace {

constexpr bool IsAsciiPunctuation(unsigned char b) {
  return (b >= 0x21 && b <= 0x2F) || (b >= 0x3A && b <= 0x40) || (b >= 0x5B && b <= 0x60) ||
         (b >= 0x7B && b <= 0x7E);
}

// The punctuation and symbols of the first row of double-byte codes:
// 、。，．・：；？！, accents, dashes, slashes, quotes, brackets and the
// signs behind them. The marks that belong to words (゛゜ヽヾゝゞ〃仝々〆〇ー)
// stay.
bool IsWidePunctuation(unsigned char lead, unsigned char trail) {
  if (lead != 0x81) return false;
  return (trail >= 0x41 && trail <= 0x49) || (trail >= 0x4C && trail <= 0x51) || trail >= 0x5C;
}

// The single bytes a key keeps: no blank, control or punctuation.
constexpr std::array<bool, 256> kKept = [] {
  std::array<bool, 256> kept{};
  for (int b = 0; b < 256; ++b) {
    const auto c = static_cast<unsigned char>(b);
    kept[c] = c > 0x20 && c != 0x7F && !IsAsciiPunctuation(c) && !(c >= 0xA1 && c <= 0xA5);
  }
  return kept;
}();

// What a key keeps of the folded text: no blank, control or punctuation.
struct KeepWords {
  static bool Single(unsigned char b) { return kKept[b]; }
  static bool Pair(unsigned char lead, unsigned char trail) {
    return !IsWidePunctuation(lead, trail);
  }
};

// text folded for width and case, without blanks and punctuation, into out.
std::size_t FoldedWords(std::string_view text, std::size_t width, char* out) {
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  auto* to = reinterpret_cast<unsigned char*>(out);
  const std::size_t n = std::min(text.size(), width);
  const std::size_t kept = FoldText<true, true, KeepWords>(to, in, n);
  // A text of nothing but punctuation is kept whole: "…" and "？" are two
  // titles.
  return kept > 0 ? kept : FoldText<true, true>(to, in, n);
}

}  // namespace

std::size_t RepeatKey(std::string_view title, std::string_view author1, std::string_view isbn,
                      char (&out)[REPEAT_KEY_MAX]) {
  char digits[ISBN_WIDTH + 1] = {};
  std::memcpy(digits, isbn.data(), std::min<std::size_t>(isbn.size(), ISBN_WIDTH));
  if (CheckIsbn(digits) == 1) {
    out[0] = 'I';
    std::memcpy(out + 1, digits, ISBN_WIDTH);
    if (out[ISBN_WIDTH] == 'x') out[ISBN_WIDTH] = 'X';
    return 1 + ISBN_WIDTH;
  }
  std::size_t n = 0;
  out[n++] = 'T';
  n += FoldedWords(title, TITLE_WIDTH, out + n);
  out[n++] = '\0';
  n += FoldedWords(author1, AUTHOR_WIDTH, out + n);
  return n;
}

std::string RepeatKey(std::string_view title, std::string_view author1, std::string_view isbn) {
  char key[REPEAT_KEY_MAX];
  return std::string(key, RepeatKey(title, author1, isbn, key));
}

// Eight bytes at a time, each word multiplied in whole (the high half of
// the product folded back), the length in first: keys that differ only in
// trailing NULs differ.
uint64_t RepeatHash(std::string_view key) {
  constexpr uint64_t kOdd = 0x9E3779B97F4A7C15ULL;
  uint64_t h = 0xcbf29ce484222325ULL ^ (key.size() * kOdd);
  auto mix = [&h](uint64_t word) {
    const unsigned __int128 product = static_cast<unsigned __int128>(h ^ word) * kOdd;
    h = static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
  };
  std::size_t i = 0;
  for (; i + 8 <= key.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, key.data() + i, 8);
    mix(word);
  }
  if (i < key.size()) {
    uint64_t word = 0;
    std::memcpy(&word, key.data() + i, key.size() - i);
    mix(word);
  }
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  return h;
}

uint64_t RepeatHash(const BookRecord& book) {
  char key[REPEAT_KEY_MAX];
  const std::size_t n = RepeatKey(std::string_view(book.title, TITLE_WIDTH),
                                  std::string_view(book.authors[0], AUTHOR_WIDTH),
                                  std::string_view(book.isbn, ISBN_WIDTH), key);
  return RepeatHash(std::string_view(key, n));
}

}  // namespace tomel
