#include "console/codec.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "console/code_forms.h"
#include "console/sjis.h"

namespace tomel {
namespace {

// One iconv descriptor per direction, opened on first use.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
      std::fprintf(stderr, "tomel: the C library cannot convert %s to %s\n", from, to);
      std::abort();
    }
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts `in`; an unconvertible or invalid input sequence is handled by
  // `on_bad` (which gets the remaining input and returns how many bytes to
  // skip, appending any replacement to out). Returns false if any was bad.
  template <typename OnBad>
  bool Convert(std::string_view in, std::string& out, OnBad on_bad) {
    bool clean = true;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    size_t left = in.size();
    char buffer[256];
    while (left > 0) {
      char* dst = buffer;
      size_t room = sizeof buffer;
      size_t r = iconv(cd_, &src, &left, &dst, &room);
      out.append(buffer, static_cast<size_t>(dst - buffer));
      if (r == static_cast<size_t>(-1)) {
        if (errno == E2BIG) continue;
        clean = false;
        size_t skip = on_bad(std::string_view(src, left), out);
        if (skip > left) skip = left;
        src += skip;
        left -= skip;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
      }
    }
    return clean;
  }

  // Converts many pieces into UTF-32 in one call: in holds them side by
  // side, each followed by a NUL, which becomes a NUL unit of the output;
  // piece(i, bytes) gets what piece i turned into. A piece at which the
  // conversion stops on an invalid sequence has none (empty bytes). Where it
  // stops otherwise, or its output cannot be told apart piece by piece,
  // alone(i) is asked to convert piece i by itself.
  template <typename Piece, typename Alone>
  void ConvertEachToUtf32(std::string_view in, std::size_t count, Piece piece, Alone alone) {
    if (count == 0) return;
    const std::size_t stride = in.size() / count;
    std::string out(in.size() * 4 + 16, '\0');
    std::vector<std::size_t> ends;  // of each piece's output, in out
    ends.reserve(count);
    std::size_t i = 0;
    while (i < count) {
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
      char* const start = const_cast<char*>(in.data()) + i * stride;
      char* src = start;
      size_t left = (count - i) * stride;
      char* dst = out.data();
      size_t room = out.size();
      const size_t r = iconv(cd_, &src, &left, &dst, &room);
      const int error = r == static_cast<size_t>(-1) ? errno : 0;
      const auto consumed = static_cast<std::size_t>(src - start);
      const std::size_t done = consumed / stride;
      // Stopped by an invalid sequence at the start of a piece: the piece
      // has no form, whatever follows it.
      const bool bad = error == EILSEQ && consumed % stride == 0;
      ends.clear();
      const auto made = static_cast<std::size_t>(dst - out.data());
      for (std::size_t at = 0; at + 4 <= made; at += 4) {
        uint32_t unit;
        std::memcpy(&unit, out.data() + at, 4);
        if (unit == 0) ends.push_back(at);
      }
      if (ends.size() == done) {
        std::size_t from = 0;
        for (std::size_t k = 0; k < done; ++k) {
          piece(i + k, std::string_view(out.data() + from, ends[k] - from));
          from = ends[k] + 4;
        }
      } else {
        for (std::size_t k = 0; k < done; ++k) alone(i + k);
      }
      i += done;
      if (i < count && bad) {
        piece(i++, std::string_view());
      } else if (i < count && (error != 0 || done == 0)) {
        alone(i++);
      }
    }
  }

 private:
  iconv_t cd_;
};

Converter& Utf8ToUcs4() {
  static Converter c("UTF-32LE", "UTF-8");
  return c;
}
Converter& Ucs4ToSjis() {
  static Converter c("CP932", "UTF-32LE");
  return c;
}
Converter& FromSjis() {
  static Converter c("UTF-8", "CP932");
  return c;
}
Converter& FromSjisToUcs4() {
  static Converter c("UTF-32LE", "CP932");
  return c;
}

// Length of the UTF-8 sequence that begins with b (1 for a stray byte).
size_t Utf8SequenceLength(unsigned char b) {
  if (b >= 0xF0 && b <= 0xF4) return 4;
  if (b >= 0xE0) return b <= 0xEF ? 3 : 1;
  if (b >= 0xC2) return 2;
  return 1;
}

constexpr char32_t kVoicedMark = U'\u3099';
constexpr char32_t kSemiVoicedMark = U'\u309A';

char32_t SpacingSoundMark(char32_t mark) { return mark == kVoicedMark ? U'゛' : U'゜'; }

// ｦ to ﾝ: the half-width katakana (the half-width marks themselves excluded).
bool IsHalfWidthKatakana(char32_t ch) { return ch >= U'\uFF66' && ch <= U'\uFF9D'; }

// The precomposed kana of a kana and a combining mark, or 0 when they do
// not compose. Katakana follow hiragana 0x60 code points later.
char32_t ComposeKana(char32_t base, char32_t mark) {
  bool katakana = base >= U'ァ' && base <= U'ヿ';
  char32_t h = katakana ? base - 0x60 : base;
  bool ha_row = h >= U'は' && h <= U'ほ' && (h - U'は') % 3 == 0;
  if (mark == kSemiVoicedMark) return ha_row ? base + 2 : 0;
  if (mark != kVoicedMark) return 0;
  bool ka_to_chi = h >= U'か' && h <= U'ち' && (h - U'か') % 2 == 0;  // か き ... ち
  if (ka_to_chi || h == U'つ' || h == U'て' || h == U'と' || ha_row || h == U'ゝ') return base + 1;
  if (base == U'う') return U'ゔ';
  if (base == U'ウ') return U'ヴ';
  if (base >= U'ワ' && base <= U'ヲ') return base + 8;  // ヷ ヸ ヹ ヺ
  return 0;
}

// ゔ and ヷ ヸ ヹ ヺ have no CP932 code: the kana without its mark, for a
// spacing ゛ to follow (as when they come decomposed); 0 for any other.
char32_t BaseOfVoicedKana(char32_t ch) {
  switch (ch) {
    case U'ゔ': return U'う';
    case U'ヷ': return U'ワ';
    case U'ヸ': return U'ヰ';
    case U'ヹ': return U'ヱ';
    case U'ヺ': return U'ヲ';
    default: return 0;
  }
}

}  // namespace

bool TryUtf8ToSjis(std::string_view utf8, std::string& out) {
  std::string raw;
  bool clean = Utf8ToUcs4().Convert(utf8, raw, [](std::string_view rest, std::string&) {
    size_t n = Utf8SequenceLength(static_cast<unsigned char>(rest[0]));
    return n <= rest.size() ? n : rest.size();
  });
  std::u32string text;
  for (size_t i = 0; i + 4 <= raw.size(); i += 4) {
    auto u = [&](size_t k) {
      return static_cast<char32_t>(static_cast<unsigned char>(raw[i + k]));
    };
    text.push_back(u(0) | (u(1) << 8) | (u(2) << 16) | (u(3) << 24));
  }
  return TryUnicodeToSjis(text, out) && clean;
}

std::string CharToSjis(char32_t ch) {
  std::string in(4, '\0');
  for (int k = 0; k < 4; ++k) in[k] = static_cast<char>((ch >> (8 * k)) & 0xFF);
  std::string out;
  if (!Ucs4ToSjis().Convert(in, out,
                            [](std::string_view rest, std::string&) { return rest.size(); })) {
    return {};
  }
  return out;
}

bool IsCombiningSoundMark(char32_t ch) { return ch == kVoicedMark || ch == kSemiVoicedMark; }

bool MayTakeSoundMark(char32_t ch) {
  return IsHalfWidthKatakana(ch) || ComposeKana(ch, kVoicedMark) != 0 ||
         ComposeKana(ch, kSemiVoicedMark) != 0;
}

bool TryUnicodeToSjis(std::u32string_view text, std::string& out) {
  bool clean = true;
  std::string sjis;
  auto put = [&](char32_t ch) {
    std::string bytes = CharToSjis(ch);
    if (bytes.empty()) {
      if (char32_t base = BaseOfVoicedKana(ch)) bytes = CharToSjis(base) + CharToSjis(U'゛');
    }
    if (bytes.empty()) clean = false;
    sjis += bytes;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t ch = text[i];
    char32_t mark = i + 1 < text.size() && IsCombiningSoundMark(text[i + 1]) ? text[i + 1] : 0;
    if (IsCombiningSoundMark(ch)) {
      put(SpacingSoundMark(ch));  // a mark that joins nothing
    } else if (mark == 0) {
      put(ch);
    } else if (IsHalfWidthKatakana(ch)) {
      put(ch);
      put(mark == kVoicedMark ? U'\uFF9E' : U'\uFF9F');
      ++i;
    } else if (char32_t joined = ComposeKana(ch, mark);
               joined != 0 && !CharToSjis(joined).empty()) {
      put(joined);
      ++i;
    } else {
      put(ch);  // the mark then stands as a spacing mark of its own
    }
  }
  out += NecSelectedText(sjis);
  return clean;
}

std::string Utf8ToSjis(std::string_view utf8) {
  std::string out;
  TryUtf8ToSjis(utf8, out);
  return out;
}

std::string SjisToUtf8(std::string_view sjis) {
  std::string out;
  FromSjis().Convert(sjis, out, [](std::string_view rest, std::string& o) {
    o += "\xEF\xBF\xBD";
    // A lead byte takes the byte behind it only when that can be its second
    // byte; anything else is a character of its own.
    bool pair = rest.size() >= 2 && IsLeadByte(static_cast<unsigned char>(rest[0])) &&
                IsTrailByte(static_cast<unsigned char>(rest[1]));
    return pair ? size_t{2} : size_t{1};
  });
  return out;
}

std::u32string SjisCharToUnicode(std::string_view sjis_char) {
  std::string raw;
  bool ok = FromSjisToUcs4().Convert(
      sjis_char, raw, [](std::string_view rest, std::string&) { return rest.size(); });
  if (!ok || raw.size() % 4 != 0) return {};
  std::u32string out;
  for (size_t i = 0; i < raw.size(); i += 4) {
    auto u = [&](size_t k) {
      return static_cast<char32_t>(static_cast<unsigned char>(raw[i + k]));
    };
    out.push_back(u(0) | (u(1) << 8) | (u(2) << 16) | (u(3) << 24));
  }
  return out;
}

void SjisCharsToUnicode(std::string_view sjis, std::size_t length, char32_t* chars) {
  const std::size_t count = sjis.size() / length;
  auto alone = [&](std::size_t i) {
    const std::u32string u = SjisCharToUnicode(sjis.substr(i * length, length));
    chars[i] = u.size() == 1 ? u[0] : NO_CHARACTER;
  };
  // A NUL behind each sequence; a sequence of NULs itself is converted by
  // itself, so that every NUL of the output ends a sequence.
  std::string in(count * (length + 1), '\0');
  std::vector<std::size_t> index;
  index.reserve(count);
  char* put = in.data();
  for (std::size_t i = 0; i < count; ++i) {
    const char* one = sjis.data() + i * length;
    if (one[0] == '\0' && (length == 1 || one[1] == '\0')) {
      alone(i);
      continue;
    }
    std::memcpy(put, one, length);
    put += length + 1;
    index.push_back(i);
  }
  in.resize(static_cast<std::size_t>(put - in.data()));
  FromSjisToUcs4().ConvertEachToUtf32(
      in, index.size(),
      [&](std::size_t k, std::string_view bytes) {
        if (bytes.size() != 4) {
          chars[index[k]] = NO_CHARACTER;
          return;
        }
        auto u = [&](std::size_t b) {
          return static_cast<char32_t>(static_cast<unsigned char>(bytes[b]));
        };
        chars[index[k]] = u(0) | (u(1) << 8) | (u(2) << 16) | (u(3) << 24);
      },
      [&](std::size_t k) { alone(index[k]); });
}

const std::string& ProgramText(std::string_view utf8) {
  static std::map<std::string, std::string, std::less<>> cache;
  // The tools make rows on several threads.
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  auto it = cache.find(utf8);
  if (it != cache.end()) return it->second;
  std::string sjis;
  if (!TryUtf8ToSjis(utf8, sjis)) {
    std::fprintf(stderr, "tomel: program text without a Shift-JIS form: %.*s\n",
                 static_cast<int>(utf8.size()), utf8.data());
    std::abort();
  }
  return cache.emplace(std::string(utf8), std::move(sjis)).first->second;
}

}  // namespace tomel
