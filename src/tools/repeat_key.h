// When two books are the same book, as tomel import and tomel duplicates
// both tell it: the same ISBN-10 (an ISBN-13 is stored as its ISBN-10), or,
// for books without a sound ISBN, the same title and first author once case,
// full and half width (the folds of the search options, both on), blanks
// and punctuation are set aside.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "store/book_record.h"

namespace tomel {

// The longest key: a mark, the folded title, a separator, the folded author.
inline constexpr std::size_t REPEAT_KEY_MAX = 2 + TITLE_WIDTH + AUTHOR_WIDTH;

// The key of a book from its stored bytes (title and first author up to
// their NULs or widths, the ten ISBN bytes), into out; its length. Two books
// are the same book exactly when their keys are equal.
std::size_t RepeatKey(std::string_view title, std::string_view author1, std::string_view isbn,
                      char (&out)[REPEAT_KEY_MAX]);
std::string RepeatKey(std::string_view title, std::string_view author1, std::string_view isbn);
// A well-mixed 64-bit hash of a key.
uint64_t RepeatHash(std::string_view key);
// The hash of the book's key.
uint64_t RepeatHash(const BookRecord& book);

}  // namespace tomel
