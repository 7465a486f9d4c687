/*
 * Settles which character set the terminal talks and converts single characters to and from it.
 * UseTerminalLocale gives a name the TerminalCodeset constructor accepts; the constructor opens
 * one iconv descriptor per direction, with UTF-32LE on the inner side. Encode finishes a character
 * in one call, while Feed takes input byte by byte and keeps an unfinished character in pending_
 * between calls. For UTF-8 no descriptor is opened and iconv is bypassed.
 */
#include "console/terminal_codeset.h"

#include <langinfo.h>

#include <cerrno>
#include <clocale>
#include <cstring>

#include "console/screen_writer.h"

namespace tomel {
namespace {

// The names the C library gives the Japanese character sets, and the one
// the conversion uses (CP932 keeps ASCII's backslash and tilde where
// SHIFT_JIS has the yen sign and the overline).
struct JapaneseSet {
  const char* locale_name;
  const char* iconv_name;
};
constexpr JapaneseSet kJapaneseSets[] = {
    {"EUC-JP", "EUC-JP"}, {"EUC-JP-MS", "EUC-JP"}, {"EUCJP", "EUC-JP"}, {"SHIFT_JIS", "CP932"},
    {"SJIS", "CP932"},    {"SHIFT-JIS", "CP932"},  {"CP932", "CP932"},  {"WINDOWS-31J", "CP932"},
};

// Folds ASCII letters by hand, so the locale has no say. The final comparison needs both names to
// end together: "SJIS" against "SJIS2" compares NUL with '2' and fails.
bool SameName(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    char x = *a >= 'a' && *a <= 'z' ? static_cast<char>(*a - 'a' + 'A') : *a;
    char y = *b >= 'a' && *b <= 'z' ? static_cast<char>(*b - 'a' + 'A') : *b;
    if (x != y) return false;
  }
  return *a == *b;
}

void UseUtf8CharacterType() {
  const char* codeset = nl_langinfo(CODESET);
  if (codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0) return;
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
    if (std::setlocale(LC_CTYPE, name) != nullptr) return;
  }
}

}  // namespace

bool UseTerminalLocale(std::string& codeset, std::string& problem) {
  std::setlocale(LC_ALL, "");
  const char* name = nl_langinfo(CODESET);
  std::string found = name != nullptr ? name : "";
  codeset = "UTF-8";
  // "ANSI_X3.4-1968" is glibc's codeset name for the C and POSIX locales.
  if (found.empty() || found == "UTF-8" || found == "ANSI_X3.4-1968") {
    UseUtf8CharacterType();
    return true;
  }
  for (const JapaneseSet& set : kJapaneseSets) {
    if (SameName(found.c_str(), set.locale_name)) {
      codeset = set.iconv_name;
      UseUtf8CharacterType();
      return true;
    }
  }
  problem = "the locale's character set is " + found +
            "; Tomel needs a UTF-8 (or EUC-JP or Shift-JIS) terminal";
  return false;
}

TerminalCodeset::TerminalCodeset(const std::string& name) {
  if (name.empty() || name == "UTF-8") return;
  to_ = iconv_open(name.c_str(), "UTF-32LE");
  from_ = iconv_open("UTF-32LE", name.c_str());
  // If either direction fails to open, the object behaves as UTF-8; the destructor still closes
  // the one that did open.
  utf8_ = to_ == reinterpret_cast<iconv_t>(-1) || from_ == reinterpret_cast<iconv_t>(-1);
}

TerminalCodeset::~TerminalCodeset() {
  if (to_ != reinterpret_cast<iconv_t>(-1)) iconv_close(to_);
  if (from_ != reinterpret_cast<iconv_t>(-1)) iconv_close(from_);
}

void TerminalCodeset::Encode(char32_t ch, std::string& out) const {
  if (utf8_) return AppendUtf8(ch, out);
  if (ch < 0x80) {
    out += static_cast<char>(ch);
    return;
  }
  char in[4];
  for (int k = 0; k < 4; ++k) in[k] = static_cast<char>((ch >> (8 * k)) & 0xFF);
  char buffer[16];
  char* src = in;
  size_t left = sizeof in;
  char* dst = buffer;
  size_t room = sizeof buffer;
  // Back to the initial state, so a character that failed before cannot affect this one.
  iconv(to_, nullptr, nullptr, nullptr, nullptr);
  if (iconv(to_, &src, &left, &dst, &room) == static_cast<size_t>(-1) || dst == buffer) {
    out += '?';
    return;
  }
  out.append(buffer, static_cast<size_t>(dst - buffer));
}

void TerminalCodeset::Feed(unsigned char byte, std::u32string& out) {
  if (utf8_ || (pending_.empty() && byte < 0x80)) {
    // UTF-8 input is decoded by the curses layer; ASCII is itself.
    out.push_back(byte);
    return;
  }
  // In CP932 a second byte may be ASCII: 0x83 waits here, then 0x5C completes U+30BD instead of
  // being a backslash.
  pending_ += static_cast<char>(byte);
  char* src = pending_.data();
  size_t left = pending_.size();
  char buffer[4];
  char* dst = buffer;
  size_t room = sizeof buffer;
  iconv(from_, nullptr, nullptr, nullptr, nullptr);
  size_t r = iconv(from_, &src, &left, &dst, &room);
  // EINVAL means an incomplete character. The kept bytes are converted again from the first one
  // when the next arrives.
  if (r == static_cast<size_t>(-1) && errno == EINVAL && pending_.size() < 4)
    return;  // more to come
  if (dst == buffer + 4) {
    char32_t ch = 0;
    for (int k = 0; k < 4; ++k)
      ch |= static_cast<char32_t>(static_cast<unsigned char>(buffer[k])) << (8 * k);
    out.push_back(ch);
  }
  pending_.clear();
}

}  // namespace tomel
