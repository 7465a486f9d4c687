// The character set the terminal talks: UTF-8 (as the C library's own
// conversions see it), or EUC-JP or Shift-JIS, converted through iconv.
// Inside, the screen and the keys stay Unicode; only the bytes on the wire
// differ.
#pragma once

#include <iconv.h>

#include <string>

namespace tomel {

// Takes the C library's locale from the environment and names the
// terminal's character set in `codeset`: "UTF-8" for a UTF-8 locale and for
// C, POSIX or none (the terminal is then taken as UTF-8), "EUC-JP" or
// "CP932" for a Japanese one. The character type is UTF-8 afterwards in
// every case, as the screen's widths need. Any other character set is
// refused: false, with the message for the user in `problem`.
bool UseTerminalLocale(std::string& codeset, std::string& problem);

class TerminalCodeset {
 public:
  // name: "UTF-8", or a character set iconv knows.
  explicit TerminalCodeset(const std::string& name);
  ~TerminalCodeset();
  TerminalCodeset(const TerminalCodeset&) = delete;
  TerminalCodeset& operator=(const TerminalCodeset&) = delete;

  bool IsUtf8() const { return utf8_; }

  // Appends the bytes of a glyph; '?' for one the character set lacks.
  void Encode(char32_t ch, std::string& out) const;

  // One byte from the terminal: appends the character it completes, if any.
  // A byte that begins no character of the set is dropped.
  void Feed(unsigned char byte, std::u32string& out);

 private:
  bool utf8_ = true;
  iconv_t to_ = reinterpret_cast<iconv_t>(-1);
  iconv_t from_ = reinterpret_cast<iconv_t>(-1);
  std::string pending_;  // the first bytes of a character still coming
};

}  // namespace tomel
