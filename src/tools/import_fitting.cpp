/*
 * Turns text from imported files into Shift-JIS that a record can hold. Bytes come in through
 * Windows1252ToUtf8 or RepairUtf8, which yield UTF-8, and FitToSjis then writes the Shift-JIS: the
 * whole text at once if the UnicodeTable takes it, else character by character through a chain of
 * weaker forms that ends at 〓. CutPoint is applied afterwards to the converted bytes, since field
 * widths count Shift-JIS bytes and not characters. The tables here are constant; what was altered
 * is reported through the caller's counters, which are added to and not reset.
 */
#include "tools/import_fitting.h"

#include "console/screen_writer.h"
#include "console/sjis.h"
#include "console/unicode_table.h"

namespace tomel {
namespace {

// Windows-1252 0x80 to 0x9F (0: undefined).
constexpr char16_t k1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char32_t From1252(unsigned char b) {
  // Outside 0x80 to 0x9F the byte value is the code point itself. Inside it the table decides:
  // 0x93 is entry 19, U+201C.
  if (b < 0x80 || b >= 0xA0) return b;
  const char16_t c = k1252High[b - 0x80];
  return c == 0 ? 0xFFFD : c;
}

// The length of the valid UTF-8 character at text[i]; 0 when none begins
// there.
std::size_t Utf8Length(std::string_view text, std::size_t i) {
  Utf8Check check;
  for (std::size_t k = i; k < text.size(); ++k) {
    if (!check.Byte(static_cast<unsigned char>(text[k]))) return 0;
    if (check.need == 0) return k + 1 - i;
  }
  // The text ended inside a character, so its lead byte counts as no character and the caller
  // deals with it as a single byte.
  return 0;
}

// Needs a length from Utf8Length, or 1 for a lone byte, which is returned as it is. The mask
// strips the length bits of the lead byte: for E3 81 82 n is 3, the mask is 0x0F, and 3, 1 and 2
// join to U+3042.
char32_t Decode(std::string_view text, std::size_t i, std::size_t n) {
  auto b = static_cast<unsigned char>(text[i]);
  char32_t c = n == 1 ? b : b & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) c = c << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  return c;
}

// The base letters of U+00C0 to U+017F ('?': none, or one of kSpecial).
constexpr std::string_view kLatin1Base =
    "AAAAAA?CEEEEIIIIDNOOOOO?OUUUUY??aaaaaa?ceeeeiiiidnooooo?ouuuuy?y";
// Indexed by the code point less 0x100, so a letter added or dropped would shift those behind it.
constexpr std::string_view kLatinABase =
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi??JjKkkLlLlLlLlLlNnNnNnnNnOoOoOo??RrRrRr"
    "SsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";

struct Form {
  char32_t from;
  const char* to;  // UTF-8
};
// Letters folded to more than one base letter.
constexpr Form kSpecial[] = {{0xC6, "AE"},  {0xDE, "Th"},  {0xDF, "ss"},
                             {0xE6, "ae"},  {0xFE, "th"},  {0x132, "IJ"},
                             {0x133, "ij"}, {0x152, "OE"}, {0x153, "oe"}};
// Forms CP932 lacks, as the ones it has.
constexpr Form kMapped[] = {
    {0x2014, "―"},   {0x2212, "－"},  {0x2013, "-"},   {0x301C, "～"}, {0x2016, "∥"},
    {0x00A2, "￠"},  {0x00A3, "￡"},  {0x00AC, "￢"},  {0x00A6, "￤"}, {0x203E, "￣"},
    {0x00A0, " "},   {0x2002, " "},   {0x2003, " "},   {0x2009, " "},  {0x200A, " "},
    {0x202F, " "},   {0x2022, "・"},  {0x00B7, "・"},  {0x00AB, "<<"}, {0x00BB, ">>"},
    {0x2039, "<"},   {0x203A, ">"},   {0x201A, ","},   {0x201E, ",,"}, {0x00A9, "(c)"},
    {0x00AE, "(R)"}, {0x2122, "TM"},  {0x02C6, "^"},   {0x02DC, "~"},  {0x00AD, ""},
    {0x200B, ""},    {0xFEFF, ""},    {0x2032, "′"},   {0x2033, "″"},  {0x20AC, "EUR"},
    {0x00BF, "?"},   {0x00A1, "!"},   {0x00B9, "1"},   {0x00B2, "2"},  {0x00B3, "3"},
    {0x00BD, "1/2"}, {0x00BC, "1/4"}, {0x00BE, "3/4"}, {0x0192, "f"},  {0x00AA, "a"},
    {0x00BA, "o"},   {0x00B5, "μ"},
};

// The base letters of a letter with a mark; nullptr when it has none.
const char* Folded(char32_t c, char (&one)[2]) {
  // These come first because the base tables hold only '?' for them.
  for (const Form& f : kSpecial)
    if (f.from == c) return f.to;
  char base = '?';
  if (c >= 0xC0 && c <= 0xFF) base = kLatin1Base[c - 0xC0];
  if (c >= 0x100 && c <= 0x17F) base = kLatinABase[c - 0x100];
  if (base == '?') return nullptr;
  // The result points into the caller's buffer and is good only until that is reused.
  one[0] = base;
  one[1] = '\0';
  return one;
}

// The kana sound marks U+3099 and U+309A are not among these; FitToSjis joins them to the
// character before.
bool CombiningMark(char32_t c) {
  return (c >= 0x300 && c <= 0x36F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
         (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
         (c >= 0xFE20 && c <= 0xFE2F);
}

}  // namespace

bool Undefined1252(unsigned char b) { return b >= 0x80 && b < 0xA0 && k1252High[b - 0x80] == 0; }

std::string Windows1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) AppendUtf8(From1252(static_cast<unsigned char>(c)), out);
  return out;
}

std::string RepairUtf8(std::string_view bytes, std::size_t& bad) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t n = Utf8Length(bytes, i);
    if (n == 0) {
      AppendUtf8(From1252(static_cast<unsigned char>(bytes[i])), out);
      ++bad;
      // One byte is passed over, not the length its lead promised, so a sound character right
      // behind is still found: E3 41 gives ã and A, with one bad byte.
      ++i;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

void FitToSjis(std::string_view utf8, std::string& out, FitCounts& counts) {
  const UnicodeTable& table = UnicodeTable::Get();
  const std::size_t before = out.size();
  if (table.ToSjis(utf8, out)) return;
  // Drops whatever the failed attempt may have appended, while keeping the text the caller already
  // had in out.
  out.resize(before);
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t n = Utf8Length(utf8, i);
    if (n == 0) n = 1;
    const char32_t c = Decode(utf8, i, n);
    // A character with the sound marks that follow it, as one.
    std::size_t end = i + n;
    while (end + 3 <= utf8.size() && utf8.substr(end, 2) == "\xE3\x82" &&
           (utf8[end + 2] == '\x99' || utf8[end + 2] == '\x9A'))
      end += 3;
    const std::size_t size = out.size();
    if (table.ToSjis(utf8.substr(i, end - i), out)) {
      i = end;
      continue;
    }
    out.resize(size);
    char one[2];
    const char* to = nullptr;
    if (CombiningMark(c)) {
      to = "";
      ++counts.folded;
    } else if ((to = Folded(c, one)) != nullptr) {
      ++counts.folded;
    } else {
      for (const Form& f : kMapped)
        if (f.from == c) to = f.to;
      if (to != nullptr) ++counts.mapped;
    }
    if (to == nullptr || !table.ToSjis(to, out)) {
      out.resize(size);
      out += "\x81\xAC";  // 〓
      ++counts.replaced;
    }
    // Moves past the character alone, not to end: sound marks that did not convert with it get
    // their own turn in the next round.
    i += n;
  }
}

// Walks from the start because a second byte can look like a lead byte. With 82 A0 82 A2 and a
// width of 3 the second pair would reach 4, so the result is 2. A lead byte at the very end counts
// as one byte.
std::size_t CutPoint(std::string_view sjis, std::size_t width) {
  std::size_t at = 0;
  while (at < sjis.size()) {
    const std::size_t n =
        IsLeadByte(static_cast<unsigned char>(sjis[at])) && at + 1 < sjis.size() ? 2 : 1;
    if (at + n > width) break;
    at += n;
  }
  return at;
}

}  // namespace tomel
