/*
 * Turns the UTF-8 text of a cell into a value: an ISBN, a year, a date, a yes or no, or a list of
 * names, words or ISBNs. The functions keep no state between calls. The readers of ISBNs, years
 * and dates trim blanks and then fold full-width forms to ASCII, so their tests need to know only
 * the plain characters; the splitters of names and words scan the text unfolded and name the
 * full-width separators by code point. Text that cannot be read comes back as an empty optional,
 * or as empty digits with a reason, not as an exception.
 */
#include "tools/import_values.h"

#include <algorithm>
#include <array>

namespace tomel {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The code point of the UTF-8 character at text[i] and its length (1 for
// a byte that begins none).
char32_t At(std::string_view text, std::size_t i, std::size_t& length) {
  auto b = static_cast<unsigned char>(text[i]);
  auto next = [&](std::size_t k) {
    return static_cast<char32_t>(static_cast<unsigned char>(text[i + k]) & 0x3F);
  };
  // The length test keeps next() inside the text: a character cut off by the end falls through and
  // is taken as single bytes.
  if (b >= 0xE0 && b < 0xF0 && i + 2 < text.size()) {
    length = 3;
    return (b & 0x0Fu) << 12 | next(1) << 6 | next(2);
  }
  if (b >= 0xC0 && b < 0xE0 && i + 1 < text.size()) {
    length = 2;
    return (b & 0x1Fu) << 6 | next(1);
  }
  // The bytes of four-byte characters end here too, one at a time. Their values are 0x80 or more,
  // so none is taken for an ASCII separator, and loops that copy by length pass the character on
  // whole.
  length = 1;
  return b;
}

bool StartsWith(std::string_view text, std::string_view head) {
  return text.substr(0, head.size()) == head;
}

// The digits at text[pos] (at most max of them); their number.
int Digits(std::string_view text, std::size_t& pos, int& value, int max) {
  int n = 0;
  value = 0;
  // max also keeps value from overflowing. A caller that needs exactly four digits asks for five,
  // so that 20105 gives 5 and is refused instead of being read as 2010.
  while (pos < text.size() && IsDigit(text[pos]) && n < max) {
    value = value * 10 + (text[pos++] - '0');
    ++n;
  }
  return n;
}

bool LeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

bool RealDate(int y, int m, int d) {
  static const std::array<int, 12> days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be checked before it serves as an index into the table.
  if (m < 1 || m > 12 || d < 1) return false;
  return d <= days[static_cast<std::size_t>(m - 1)] + (m == 2 && LeapYear(y) ? 1 : 0);
}

}  // namespace

std::string FoldWidth(std::string_view utf8) {
  // ASCII has nothing to fold.
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return (c & 0x80) == 0; }))
    return std::string(utf8);
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t length = 1;
    char32_t c = At(utf8, i, length);
    // The full-width forms stand in the same order as ASCII from '!' on: U+FF12 (２) gives 0x11 +
    // 0x21 = 0x32, which is '2'.
    if (c >= 0xFF01 && c <= 0xFF5E)
      out.push_back(static_cast<char>(c - 0xFF01 + 0x21));
    else if (c == 0x3000)
      out.push_back(' ');
    else if ((c >= 0x2010 && c <= 0x2015) || c == 0x2212)
      out.push_back('-');
    else
      out.append(utf8.substr(i, length));
    i += length;
  }
  return out;
}

std::string_view Unguarded(std::string_view cell) {
  // Spreadsheet guard: ="0123" has 7 bytes, of which the 4 from the third on are kept. The result
  // is a view into the cell, so it lives no longer than the cell's text.
  if (cell.size() >= 3 && cell.substr(0, 2) == "=\"" && cell.back() == '"')
    return cell.substr(2, cell.size() - 3);
  // An apostrophe goes only when a character that could start a formula follows, so 'tis keeps its
  // own.
  if (cell.size() >= 2 && cell[0] == '\'' &&
      std::string_view("=+-@\t\r").find(cell[1]) != std::string_view::npos)
    return cell.substr(1);
  return cell;
}

std::string_view Trimmed(std::string_view text) {
  // Blank and ideographic space (E3 80 80), looked at byte by byte.
  auto space_at = [&](std::size_t i) {
    // The lambda holds text by reference, so it sees the view as it shrinks. E3 can only begin a
    // character, so a match is never the tail of another one.
    return i + 3 <= text.size() && text[i] == '\xE3' && text[i + 1] == '\x80' &&
           text[i + 2] == '\x80';
  };
  for (;;) {
    if (!text.empty() && text[0] == ' ') {
      text.remove_prefix(1);
    } else if (space_at(0)) {
      text.remove_prefix(3);
    } else {
      break;
    }
  }
  for (;;) {
    if (!text.empty() && text.back() == ' ') {
      // The size is tested before 3 is taken from it, as the unsigned difference would wrap round
      // on a shorter text.
      text.remove_suffix(1);
    } else if (text.size() >= 3 && space_at(text.size() - 3)) {
      text.remove_suffix(3);
    } else {
      break;
    }
  }
  return text;
}

IsbnValue ReadIsbn(std::string_view utf8) {
  IsbnValue value;
  std::string text = FoldWidth(Trimmed(utf8));
  std::string_view rest = text;
  if (rest.size() >= 4 && (rest[0] | 0x20) == 'i' && (rest[1] | 0x20) == 's' &&
      (rest[2] | 0x20) == 'b' && (rest[3] | 0x20) == 'n') {
    rest.remove_prefix(4);
    // ISBN-10:, ISBN13 and the like name the form, not the number.
    std::size_t p = 0;
    if (p < rest.size() && rest[p] == '-') ++p;
    // 10 or 13 is dropped only with a colon or blank behind it; otherwise these digits are the
    // start of the number itself.
    if (rest.substr(p, 2) == "10" || rest.substr(p, 2) == "13") {
      std::size_t q = p + 2;
      if (q < rest.size() && (rest[q] == ':' || rest[q] == ' ')) rest.remove_prefix(q);
    }
    while (!rest.empty() && (rest[0] == ':' || rest[0] == ' ')) rest.remove_prefix(1);
  }
  std::string digits;
  // Only hyphens and blanks are left out. Any other character stays in digits and so fails the
  // shape test below.
  for (char c : rest) {
    if (c == '-' || c == ' ') continue;
    digits.push_back(c);
  }
  if (digits.empty()) {
    // An empty cell gives neither digits nor a reason, so it can be told from a bad one.
    if (!utf8.empty()) value.reason = "'" + std::string(utf8) + "' is no ISBN";
    return value;
  }
  bool shape = true;
  for (std::size_t i = 0; i < digits.size(); ++i)
    shape = shape && (IsDigit(digits[i]) ||
                      (i + 1 == digits.size() && (digits[i] == 'X' || digits[i] == 'x')));
  // The zeros a spreadsheet dropped, put back when the check digit then
  // passes: only for a cell of bare digits.
  if (shape && digits.size() >= 5 && digits.size() < 10 && digits == rest) {
    // 306406152 becomes 0306406152, whose weighted sum is 27+42+24+24+3+10+2 = 132 = 12 * 11, so
    // the zero stays. When the sum does not divide by 11, digits stays short and the length test
    // refuses it.
    std::string padded = std::string(10 - digits.size(), '0') + digits;
    int sum = 0;
    for (int i = 0; i < 10; ++i) {
      const char c = padded[static_cast<std::size_t>(i)];
      sum += (c == 'X' || c == 'x' ? 10 : c - '0') * (10 - i);
    }
    if (sum % 11 == 0) digits = padded;
  }
  // The shape test lets an X stand last at any length; the second line limits it to the ten-digit
  // form. The check digit of a number given in full is not tested here.
  if (!shape || (digits.size() != 10 && digits.size() != 13) ||
      (digits.size() != 10 && !IsDigit(digits.back()))) {
    value.reason = "an ISBN has 10 digits (the last may be X) or 13";
    return value;
  }
  value.digits = digits;
  return value;
}

std::optional<int> ReadYear(std::string_view utf8) {
  const std::string text = FoldWidth(Trimmed(utf8));
  struct Era {
    const char* name;
    int first;
  };
  // first is the year 1 of the era, hence the minus one below: 昭和55 is 1926 + 55 - 1 = 1980.
  static const Era eras[] = {
      {"明治", 1868}, {"大正", 1912}, {"昭和", 1926}, {"平成", 1989}, {"令和", 2019}};
  for (const Era& era : eras) {
    std::string_view rest = text;
    if (!StartsWith(rest, era.name)) continue;
    rest.remove_prefix(std::string_view(era.name).size());
    rest = Trimmed(rest);
    int n = 0;
    if (StartsWith(rest, "元")) {
      n = 1;
      rest.remove_prefix(std::string_view("元").size());
    } else {
      std::size_t pos = 0;
      if (Digits(rest, pos, n, 3) == 0 || n == 0) return std::nullopt;
      rest.remove_prefix(pos);
    }
    // Whatever follows 年 is ignored, so 昭和55年3月 still gives 1980.
    if (!rest.empty() && !StartsWith(rest, "年")) return std::nullopt;
    const int year = era.first + n - 1;
    // Both ways of writing a year share this limit: 明治33 is 1900 and refused, 明治34 is 1901 and
    // taken.
    if (year <= 1900) return std::nullopt;
    return year;
  }
  std::string_view t = text;
  // c1950 (copyright), [1950] (a cataloguer's supplied year).
  if (t.size() > 1 && (t[0] == 'c' || t[0] == 'C') && IsDigit(t[1])) t.remove_prefix(1);
  if (t.size() == 6 && t[0] == '[' && t[5] == ']') t = t.substr(1, 4);
  std::size_t pos = 0;
  int year = 0;
  if (Digits(t, pos, year, 5) != 4 || year <= 1900) return std::nullopt;
  if (pos == t.size()) return year;
  std::string_view rest = t.substr(pos);
  if (rest[0] == '(') {
    // 2010(平成22)年: the era year in brackets must be the same year.
    const std::size_t close = rest.find(')');
    // The text in the brackets is read by this same function: 平成22 gives 1989 + 22 - 1 = 2010. An
    // empty optional equals no year, so brackets that cannot be read refuse the cell as well.
    if (close == std::string_view::npos || ReadYear(rest.substr(1, close - 1)) != year)
      return std::nullopt;
    rest.remove_prefix(close + 1);
    // Needed before rest[0] is looked at below.
    if (rest.empty()) return year;
  }
  if (StartsWith(rest, "年") || rest[0] == '/' || rest[0] == '-' || rest[0] == '.' ||
      rest[0] == ' ' || rest[0] == 'T')
    return year;
  return std::nullopt;
}

std::optional<Date> ReadDate(std::string_view utf8) {
  const std::string text = FoldWidth(Trimmed(utf8));
  std::string_view t = text;
  std::size_t pos = 0;
  Date date{};
  if (Digits(t, pos, date.year, 5) != 4) return std::nullopt;
  // Moves pos on only when a separator is there. Each place is tested by itself, so 2010年5/1 is
  // read too.
  auto separator = [&](std::string_view kanji) {
    if (pos < t.size() && (t[pos] == '-' || t[pos] == '/' || t[pos] == '.')) {
      ++pos;
      return true;
    }
    if (t.substr(pos, kanji.size()) == kanji) {
      pos += kanji.size();
      return true;
    }
    return false;
  };
  if (!separator("年")) return std::nullopt;
  while (pos < t.size() && t[pos] == ' ') ++pos;
  if (Digits(t, pos, date.month, 2) == 0 || !separator("月")) return std::nullopt;
  while (pos < t.size() && t[pos] == ' ') ++pos;
  if (Digits(t, pos, date.day, 2) == 0) return std::nullopt;
  // A third digit makes the day unreadable; other text behind it, such as 日 or a time, is ignored.
  if (pos < t.size() && IsDigit(t[pos])) return std::nullopt;
  if (!RealDate(date.year, date.month, date.day)) return std::nullopt;
  return date;
}

std::optional<bool> ReadMark(std::string_view utf8) {
  std::string text(Trimmed(utf8));
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // A blank cell counts as no, while an unknown word gives an empty optional. The text is not
  // folded, so a full-width １ is unknown.
  if (text.empty() || text == "false" || text == "no" || text == "0") return false;
  if (text == "true" || text == "yes" || text == "1") return true;
  return std::nullopt;
}

namespace {

// A part of a cell that is a name of its own: a blank inside, or Japanese.
bool WholeName(std::string_view part) {
  part = Trimmed(part);
  if (part.find(' ') != std::string_view::npos) return true;
  for (std::size_t i = 0; i < part.size();) {
    std::size_t length = 1;
    // Kana and the common kanji lie above this bound, and so does the ideographic space, which
    // therefore parts a name just as the blank tested above does.
    if (At(part, i, length) >= 0x3000) return true;
    i += length;
  }
  return false;
}

}  // namespace

std::vector<std::string> SplitNames(std::string_view utf8) {
  std::vector<std::string> names;
  std::vector<std::string> pieces;
  std::string piece;
  auto flush = [&] {
    pieces.push_back(piece);
    piece.clear();
  };
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t length = 1;
    char32_t c = At(utf8, i, length);
    // These separators part names without further question; the comma is left for the second pass,
    // since it may also stand inside one name.
    if (c == '|' || c == ';' || c == 0x3001 || c == 0xFF0C || c == 0xFF0F || c == 0xFF1B) {
      flush();
    } else if (utf8.substr(i, 3) == " & ") {
      flush();
      length = 3;
    } else {
      piece.append(utf8.substr(i, length));
    }
    i += length;
  }
  flush();
  for (const std::string& p : pieces) {
    // Commas part whole names only.
    std::vector<std::string_view> parts;
    std::string_view rest = p;
    for (std::size_t comma; (comma = rest.find(',')) != std::string_view::npos;) {
      parts.push_back(rest.substr(0, comma));
      rest.remove_prefix(comma + 1);
    }
    parts.push_back(rest);
    // All or nothing: "Donald Knuth, Alan Turing" becomes two names, but "Knuth, Donald" stays one
    // because neither part is a whole name.
    const bool split =
        parts.size() > 1 && std::all_of(parts.begin(), parts.end(),
                                        [](std::string_view part) { return WholeName(part); });
    if (!split) parts.assign(1, p);
    for (std::string_view part : parts)
      if (!Trimmed(part).empty()) names.emplace_back(Trimmed(part));
  }
  return names;
}

std::vector<std::string> IsbnList(std::string_view utf8) {
  std::string_view text = Trimmed(utf8);
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']')
    text = text.substr(1, text.size() - 2);
  std::vector<std::string> values;
  auto add = [&](std::string_view part) {
    part = Trimmed(part);
    if (part.empty()) return;
    // 9781234567897 1234567890: several ISBNs between blanks.
    if (ReadIsbn(part).digits.empty() && part.find(' ') != std::string_view::npos) {
      std::vector<std::string> words;
      std::string_view rest = part;
      for (std::size_t blank; (blank = rest.find(' ')) != std::string_view::npos;) {
        // Skips the empty words that a run of blanks would give.
        if (blank > 0) words.emplace_back(rest.substr(0, blank));
        rest.remove_prefix(blank + 1);
      }
      if (!rest.empty()) words.emplace_back(rest);
      // One word that is no ISBN keeps the part in one piece, so the list can hold text that is no
      // ISBN at all.
      if (std::all_of(words.begin(), words.end(),
                      [](const std::string& w) { return !ReadIsbn(w).digits.empty(); })) {
        values.insert(values.end(), words.begin(), words.end());
        return;
      }
    }
    values.emplace_back(part);
  };
  for (std::size_t cut; (cut = text.find_first_of(",;")) != std::string_view::npos;) {
    add(text.substr(0, cut));
    text.remove_prefix(cut + 1);
  }
  add(text);
  return values;
}

std::vector<std::string> SplitList(std::string_view utf8, bool with_blanks) {
  std::vector<std::string> parts;
  std::string part;
  auto flush = [&] {
    // t points into part, so it must be copied into parts before part is cleared.
    std::string_view t = Trimmed(part);
    if (!t.empty()) parts.emplace_back(t);
    part.clear();
  };
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t length = 1;
    char32_t c = At(utf8, i, length);
    const bool blank = c == ' ' || c == 0x3000;
    // Unlike in the list of names, a comma parts here always and '|' never does. Order and
    // duplicates are kept.
    if (c == ',' || c == ';' || c == 0x3001 || c == 0xFF0C || c == 0xFF0F || c == 0xFF1B ||
        (with_blanks && blank))
      flush();
    else
      part.append(utf8.substr(i, length));
    i += length;
  }
  flush();
  return parts;
}

}  // namespace tomel
