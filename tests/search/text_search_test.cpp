#include "search/text_search.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "console/code_forms.h"
#include "console/message_box.h"
#include "search/search_fixture.h"
#include "support/screen_text.h"

namespace tomel {
namespace {

using testing::Sj;
using testing::TestBook;
using testing::TrimmedRow;

Settings Options(unsigned char case_option, unsigned char width_option) {
  Settings s;
  s.case_option = case_option;
  s.width_option = width_option;
  return s;
}
const Settings kBothOn = Options(OPTION_ON, OPTION_ON);
const Settings kCaseOff = Options(OPTION_OFF, OPTION_ON);
const Settings kWidthOff = Options(OPTION_ON, OPTION_OFF);
const Settings kBothOff = Options(OPTION_OFF, OPTION_OFF);

std::string Folded(std::string_view text, const Settings& settings) {
  std::string out(text.size(), '\0');
  out.resize(FoldForMatch(out.data(), text, settings));
  return out;
}

TEST(FoldTest, WidthAndCaseFoldsByTheirTables) {
  struct Case {
    std::string source, width, upper;
  } cases[] = {
      {Sj("０１２９"), "0129", Sj("０１２９")},
      {Sj("ａｂｚ"), "abz", Sj("ＡＢＺ")},
      {Sj("ＡＢＺ"), "ABZ", Sj("ＡＢＺ")},
      {Sj("　"), " ", Sj("　")},
      {"abz ", "abz ", "ABZ "},
      // Katakana, half-width katakana and punctuation stay.
      {Sj("アｱ、"), Sj("アｱ、"), Sj("アｱ、")},
      // A second byte in 0x61..0x7A is no letter: ャ is 0x83 0x61.
      {Sj("ャ"), Sj("ャ"), Sj("ャ")},
      // A first byte that ends the text is kept.
      {"a\x82", "a\x82", "A\x82"},
  };
  for (const Case& c : cases) {
    std::vector<char> out(c.source.size() + 1, 'x');
    FoldWidth(out.data(), c.source.c_str());
    EXPECT_EQ(std::string(out.data()), c.width) << c.source;
    std::string text = c.source;
    FoldCase(text.data());
    EXPECT_EQ(text, c.upper) << c.source;
  }
}

TEST(FoldTest, FoldForMatchFoldsWidthFirstThenCase) {
  const std::string source = Sj("aＢｃ１　ア");
  EXPECT_EQ(Folded(source, kBothOn), source);
  EXPECT_EQ(Folded(source, kCaseOff), Sj("AＢＣ１　ア"));
  EXPECT_EQ(Folded(source, kWidthOff), "aBc1 " + Sj("ア"));
  EXPECT_EQ(Folded(source, kBothOff), "ABC1 " + Sj("ア"));
  // Only the value 1 folds.
  EXPECT_EQ(Folded(source, Options(2, 7)), source);
  // The text ends at its first NUL; a shorter result is NUL-terminated in place.
  std::string field = Sj("ａｂ") + std::string("\0zz", 3);
  EXPECT_EQ(FoldForMatch(field.data(), field, kWidthOff), 2u);
  EXPECT_EQ(field.substr(0, 3), std::string("ab\0", 3));
}

class TextScanTest : public ::testing::Test, public testing::SearchFixture {
 protected:
  std::vector<int32_t> Matches(TextField field, std::string_view text, const Settings& settings,
                               int stop_after = -1) {
    std::vector<int32_t> found;
    int result = ForEachTextMatch(state.paths, field, text, settings, state.record_count,
                                  [&](int32_t r) {
                                    found.push_back(r);
                                    return static_cast<int>(found.size()) != stop_after;
                                  });
    EXPECT_EQ(result, 0);
    return found;
  }
  bool TitleMatches(std::string_view key, std::string_view title, const Settings& settings) {
    TestBook book;
    book.title = std::string(title);
    Write({book});
    return !Matches(TextField::Title, key, settings).empty();
  }
  void ExpectBlockScanAgreesWithThePlainRule(const std::vector<std::string>& pieces,
                                             unsigned seed, bool other_forms);
};

TEST_F(TextScanTest, OptionsDecideWhatMatches) {
  struct Case {
    const char* key;
    const char* title;
    Settings settings;
    bool match;
  } cases[] = {
      {"abc", "xabcx", kBothOn, true},
      {"abc", "ABC", kBothOn, false},
      {"abc", "ａｂｃ", kBothOn, false},
      {"abc", "ABC", kCaseOff, true},
      {"abc", "aBc", kCaseOff, true},
      {"ａｂｃ", "ＡＢＣ", kCaseOff, true},
      {"abc", "ａｂｃ", kCaseOff, false},
      {"123", "１２３", kWidthOff, true},
      {"ＡＢＣ", "ABC", kWidthOff, true},
      {"abc", "ABC", kWidthOff, false},
      {"abc", "ＡＢＣ", kBothOff, true},
      {"abc", "ａｂｃ", kBothOff, true},
      {"abc", "ABC", kBothOff, true},
      {"ＡＢＣ", "abc", kBothOff, true},
      {"a　b", "a b", kWidthOff, true},
      {"a b", "a　b", kWidthOff, true},
      {"ア", "ｱ", kBothOff, false},
      {"ｱ", "ア", kBothOff, false},
      {"ア", "ｱ", kBothOn, false},
      // A match may begin on a second byte: ア is 0x83 0x41.
      {"A", "ア", kBothOn, true},
      {"A", "ア", kBothOff, true},
      {"漱石", "夏目漱石全集", kBothOff, true},
      {"目漱", "夏目漱石", kWidthOff, true},
      {"漱石ＡＢ", "漱石ab", kBothOff, true},
      {"漱石ab", "漱石ＡＢ", kCaseOff, false},
      // Neighbouring letters and digits in any mix of widths and cases.
      {"q1", "xｑ１x", kBothOff, true},
      {"QZ", "ｑｚ", kBothOff, true},
      {"qz", "ｑz", kWidthOff, true},
      {"qz", "qｚ", kWidthOff, true},
      {"q1z", "Ｑ１Ｚ", kBothOff, true},
      {"1 2", "１　２", kWidthOff, true},
      {"q1", "ｑ１", kCaseOff, false},
      {"abc", "abc", Options(2, 2), true},
      {"abc", "ABC", Options(2, 2), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TitleMatches(Sj(c.key), Sj(c.title), c.settings), c.match)
        << c.key << " in " << c.title << " case " << int(c.settings.case_option) << " width "
        << int(c.settings.width_option);
  }
}

TEST_F(TextScanTest, EachFieldIsTestedByItselfUpToItsNul) {
  std::vector<TestBook> books(7);
  books[0].authors = {"Aaa", "Bbb", "Ccc Knuth"};
  books[1].authors = {"xxKnu", "thyy", ""};  // runs from one author into the next
  books[2].notes[7] = Sj("登録日 1992年  1月  5日");
  books[3].notes[0] = std::string(57, 'n') + "Kn";
  books[3].notes[1] = "uth";  // across two note lines
  books[4].title = std::string("abc\0Knuth", 9);  // behind the NUL
  books[5].title = std::string(55, '-') + "Knuth";  // a full field, no NUL
  books[6].authors = {"Knuth", "Knuth", "Knuth"};
  Write(books);
  EXPECT_EQ(Matches(TextField::Author, "Knuth", kBothOn), (std::vector<int32_t>{0, 6}));
  EXPECT_EQ(Matches(TextField::Note, "Knuth", kBothOn), (std::vector<int32_t>{}));
  EXPECT_EQ(Matches(TextField::Note, Sj("登録日"), kBothOn), (std::vector<int32_t>{2}));
  EXPECT_EQ(Matches(TextField::Title, "Knuth", kBothOn), (std::vector<int32_t>{5}));
  EXPECT_EQ(Matches(TextField::Title, "knuth", kCaseOff), (std::vector<int32_t>{5}));
  // The key is folded once: the text after a NUL in it is no part of it.
  EXPECT_EQ(Matches(TextField::Title, std::string("Knuth\0zz", 8), kBothOn),
            (std::vector<int32_t>{5}));
  // A stop asked for is a stop at once.
  EXPECT_EQ(Matches(TextField::Author, "Knuth", kBothOn, 1), (std::vector<int32_t>{0}));
}

TEST_F(TextScanTest, FieldsAShortFileLacksNeverMatch) {
  std::vector<TestBook> books(3);
  for (auto& b : books) b.title = b.authors[0] = b.notes[0] = "Knuth";
  Write(books);
  // The author file loses its last record and half of the one before; the
  // note file is gone past its first record.
  std::string authors = dir.Read("BK_AUTH.DAT");
  dir.Write("BK_AUTH.DAT", authors.substr(0, 96 + 3));
  dir.Write("BK_NOTE.DAT", dir.Read("BK_NOTE.DAT").substr(0, 480));
  EXPECT_EQ(Matches(TextField::Author, "Knuth", kBothOn), (std::vector<int32_t>{0}));
  EXPECT_EQ(Matches(TextField::Author, "Knu", kBothOn), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(Matches(TextField::Note, "Knuth", kBothOn), (std::vector<int32_t>{0}));
  // Records past the count are not searched.
  state.record_count = 2;
  EXPECT_EQ(Matches(TextField::Title, "Knuth", kBothOn), (std::vector<int32_t>{0, 1}));
}

TEST_F(TextScanTest, AFileThatDoesNotOpenIsAFailure) {
  Write({TestBook{}});
  dir.Remove("BK_NOTE.DAT");
  std::filesystem::create_directory(dir.File("BK_NOTE.DAT"));
  dir.Remove("BK_TITL.DAT");
  for (TextField field : {TextField::Title, TextField::Note}) {
    EXPECT_EQ(ForEachTextMatch(state.paths, field, "a", kBothOn, 1, [](int32_t) { return true; }),
              -1);
  }
}

// A catalogue written by another tool may hold a character in its other
// code: 髙橋 in the IBM rows (FBFC 8BB4) is found by the typed, NEC-selected
// 髙橋 (EEE0 8BB4) and the other way round, in the title, the authors and
// the notes, whatever the options; every other match stays as it was.
TEST_F(TextScanTest, ACharacterIsFoundWhicheverOfItsCodesAFieldHolds) {
  const std::string ibm = "\xFB\xFC\x8B\xB4", nec = Sj("髙橋");
  ASSERT_EQ(nec, "\xEE\xE0\x8B\xB4");
  const std::string texts[] = {
      Sj("山") + ibm + Sj("本"),          // 0
      nec,                                // 1
      Sj("高橋"),                         // 2: another character
      "\xFA\x40\xFA\x41",                 // 3: ⅰⅱ, IBM rows
      Sj("ⅰⅱ"),                           // 4: NEC-selected EEEF EEF0
      Sj("Ⅰ"),                            // 5: NEC row 13 8754
      "\xFA\x4A",                         // 6: Ⅰ, IBM rows
      "\xFA\x54",                         // 7: ￢, IBM rows
      "\xEE\xF9",                         // 8: ￢, NEC-selected
      Sj("￢"),                           // 9: ￢, JIS row 81CA
      "\x87\x90",                         // 10: ≒, NEC row 13
      Sj("山") + "\xFA\xB1",               // 11: 山﨑, IBM rows
      "\xFB\xFC\x8B\xB4\xFB\xFC",           // 12: 髙橋髙, IBM rows
  };
  std::vector<TestBook> books;
  for (const std::string& t : texts) {
    TestBook b;
    b.title = b.authors[2] = b.notes[7] = t;
    books.push_back(b);
  }
  Write(books);
  using Found = std::vector<int32_t>;
  const struct Case {
    std::string key;
    Found found;
  } cases[] = {
      {nec, {0, 1, 12}},
      {ibm, {0, 1, 12}},
      {"\xFB\xFC", {0, 1, 12}},  // 髙 alone
      {Sj("高橋"), {2}},
      {Sj("橋"), {0, 1, 2, 12}},
      {Sj("ⅰ"), {3, 4}},
      {"\xFA\x41", {3, 4}},
      {Sj("Ⅰ"), {5, 6}},
      {"\xFA\x4A", {5, 6}},
      {Sj("￢"), {7, 8, 9}},
      {"\xEE\xF9", {7, 8, 9}},
      {"\xFA\x54", {7, 8, 9}},
      {Sj("≒"), {10}},
      {Sj("﨑"), {11}},
      {Sj("山﨑"), {11}},
      // A key that begins inside a character: its bytes stand in the field
      // once both are in NEC-selected forms (EE|E0 8B B4 EE E0).
      {"\xE0\x8B\xB4" + Sj("髙"), {12}},
      // Keys without a character of two codes match byte-wise as before,
      // also across characters: E0 8B stands only in the NEC-selected 髙橋.
      {"\xE0\x8B", {1}},
      {"\xFC\x8B", {0, 12}},
      {"\x8B\xB4", {0, 1, 2, 12}},
  };
  for (const Settings& settings : {kBothOn, kCaseOff, kWidthOff, kBothOff}) {
    for (TextField field : {TextField::Title, TextField::Author, TextField::Note}) {
      for (const Case& c : cases) {
        EXPECT_EQ(Matches(field, c.key, settings), c.found)
            << ::testing::PrintToString(c.key) << " field " << int(field) << " case "
            << int(settings.case_option) << " width " << int(settings.width_option);
      }
    }
  }
  // With the width and case folds: the folded texts are compared in their
  // NEC-selected forms.
  books.assign(2, TestBook{});
  books[0].title = "ab\xFB\xFC";
  books[1].title = Sj("ＡＢ") + "\xFB\xFC";
  Write(books);
  const struct {
    std::string key;
    Found both_on, case_off, width_off, both_off;
  } folded[] = {
      {Sj("ＡＢ髙"), {1}, {1}, {1}, {0, 1}},
      {Sj("AB髙"), {}, {0}, {1}, {0, 1}},
      {Sj("ab髙"), {0}, {0}, {0}, {0, 1}},
  };
  for (const auto& c : folded) {
    EXPECT_EQ(Matches(TextField::Title, c.key, kBothOn), c.both_on) << c.key;
    EXPECT_EQ(Matches(TextField::Title, c.key, kCaseOff), c.case_off) << c.key;
    EXPECT_EQ(Matches(TextField::Title, c.key, kWidthOff), c.width_off) << c.key;
    EXPECT_EQ(Matches(TextField::Title, c.key, kBothOff), c.both_off) << c.key;
  }
}

// The matching rule written out plainly, field by field, the two folds one
// after the other as separate walks: what the block scan must agree with.
std::string ReferenceFold(std::string text, const Settings& settings) {
  text = text.substr(0, text.find('\0'));
  if (settings.width_option == OPTION_OFF) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto b = static_cast<unsigned char>(text[i]);
      if (!IsLeadByte(b)) {
        out += text[i];
        continue;
      }
      if (i + 1 == text.size()) {
        out += text[i];
        break;
      }
      const int c = b * 256 + static_cast<unsigned char>(text[i + 1]);
      if (c >= 0x824F && c <= 0x8258) out += static_cast<char>(c - 0x824F + '0');
      else if (c >= 0x8281 && c <= 0x829A) out += static_cast<char>(c - 0x8281 + 'a');
      else if (c >= 0x8260 && c <= 0x8279) out += static_cast<char>(c - 0x8260 + 'A');
      else if (c == 0x8140) out += ' ';
      else out += text.substr(i, 2);
      ++i;
    }
    text = out;
  }
  if (settings.case_option == OPTION_OFF) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto b = static_cast<unsigned char>(text[i]);
      if (b >= 'a' && b <= 'z') {
        text[i] = static_cast<char>(b - 0x20);
      } else if (IsLeadByte(b)) {
        if (i + 1 == text.size()) break;
        const auto t = static_cast<unsigned char>(text[i + 1]);
        if (b == 0x82 && t >= 0x81 && t <= 0x9A) text[i + 1] = static_cast<char>(t - 0x21);
        ++i;
      }
    }
  }
  return text;
}

// Whether a code has another code of the same character: some other code
// has the same NEC-selected form.
bool HasOtherCode(uint16_t code) {
  static const std::vector<int> codes_of_form = [] {
    std::vector<int> n(0x10000);
    for (int c = 0x8140; c <= 0xFCFC; ++c) ++n[NecSelectedForm(static_cast<uint16_t>(c))];
    return n;
  }();
  return codes_of_form[NecSelectedForm(code)] > 1;
}

// Whether the text, walked character by character, holds a character with
// two codes.
bool HoldsTwoCodes(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); i += CharLengthAt(text, i))
    if (CharLengthAt(text, i) == 2 &&
        HasOtherCode(static_cast<uint16_t>(static_cast<unsigned char>(text[i]) << 8 |
                                           static_cast<unsigned char>(text[i + 1]))))
      return true;
  return false;
}

// Every double-byte character of the text in its IBM-row code, where it has one.
std::string IbmText(std::string text) {
  for (std::size_t i = 0; i < text.size(); i += CharLengthAt(text, i)) {
    if (CharLengthAt(text, i) != 2) continue;
    const uint16_t form = IbmForm(static_cast<uint16_t>(static_cast<unsigned char>(text[i]) << 8 |
                                                        static_cast<unsigned char>(text[i + 1])));
    text[i] = static_cast<char>(form >> 8);
    text[i + 1] = static_cast<char>(form & 0xFF);
  }
  return text;
}

// The matching rule on folded texts: the key's bytes stand in the field;
// and for a key that holds a character with two codes, also when they stand
// there with both texts in NEC-selected forms. Every other key matches by
// the byte-wise test alone: the extended rule changes none of its matches.
struct PlainRule {
  bool old_rule, extended;
};
PlainRule MatchesByRule(const std::string& folded_field, const std::string& folded_key) {
  PlainRule r;
  r.old_rule = folded_field.find(folded_key) != std::string::npos;
  r.extended = r.old_rule || (HoldsTwoCodes(folded_key) &&
                              NecSelectedText(folded_field).find(NecSelectedText(folded_key)) !=
                                  std::string::npos);
  return r;
}

// Random fields from pieces that folding treats differently, in catalogues
// that span several blocks: every key, folded or not, finds what the plain
// rule finds, in the same order. With other_forms, each key is also searched
// for with its characters in their IBM-row and NEC-selected codes.
void TextScanTest::ExpectBlockScanAgreesWithThePlainRule(const std::vector<std::string>& pieces,
                                                         unsigned seed, bool other_forms) {
  std::mt19937 rng(seed);
  constexpr std::size_t kAsciiPieces = 6;  // the first six
  auto field = [&](std::size_t width) {
    std::string text;
    const std::size_t want = rng() % (width + 1);
    // Some fields mostly of ASCII, for the long runs of single bytes.
    const bool ascii = rng() % 3 == 0;
    while (text.size() < want)
      text += pieces[ascii && rng() % 12 != 0 ? rng() % kAsciiPieces : rng() % pieces.size()];
    text.resize(std::min(text.size(), width));
    if (rng() % 8 == 0 && !text.empty()) text[rng() % text.size()] = '\0';
    return text;
  };
  const int kBooks = 9000;  // more than two blocks of titles
  std::vector<TestBook> books(kBooks);
  for (auto& b : books) {
    b.title = field(TITLE_WIDTH);
    for (auto& a : b.authors) a = field(AUTHOR_WIDTH);
    if (rng() % 4 == 0)
      for (auto& n : b.notes) n = field(NOTE_WIDTH);
  }
  Write(books);
  const std::string files[3] = {dir.Read("BK_TITL.DAT"), dir.Read("BK_AUTH.DAT"),
                                dir.Read("BK_NOTE.DAT")};
  const TextField kinds[3] = {TextField::Title, TextField::Author, TextField::Note};
  const int widths[3] = {TITLE_WIDTH, AUTHOR_WIDTH, NOTE_WIDTH};
  const int per_record[3] = {1, AUTHOR_COUNT, NOTE_LINES};
  int extended_finds = 0;
  for (const Settings& settings : {kBothOn, kCaseOff, kWidthOff, kBothOff}) {
    for (int f = 0; f < 3; ++f) {
      std::vector<std::string> folded;
      for (std::size_t at = 0; at < files[f].size(); at += static_cast<std::size_t>(widths[f]))
        folded.push_back(ReferenceFold(files[f].substr(at, static_cast<std::size_t>(widths[f])),
                                       settings));
      for (int k = 0; k < 25; ++k) {
        // A piece of some field, cut anywhere (also inside a character).
        std::string key = field(widths[f]);
        if (key.size() > 1) key = key.substr(rng() % key.size(), 1 + rng() % 6);
        key = key.substr(0, key.find('\0'));
        if (key.empty()) continue;
        std::vector<std::string> forms = {key};
        if (other_forms) forms.insert(forms.end(), {IbmText(key), NecSelectedText(key)});
        for (const std::string& form : forms) {
          const std::string folded_key = ReferenceFold(form, settings);
          std::vector<int32_t> expected, old_rule;
          for (int r = 0; r < kBooks; ++r) {
            PlainRule any{false, false};
            for (int i = 0; i < per_record[f]; ++i) {
              const PlainRule m =
                  MatchesByRule(folded[static_cast<std::size_t>(r * per_record[f] + i)], folded_key);
              any.old_rule = any.old_rule || m.old_rule;
              any.extended = any.extended || m.extended;
            }
            if (any.extended) expected.push_back(r);
            if (any.old_rule) old_rule.push_back(r);
          }
          if (!HoldsTwoCodes(folded_key)) {
            ASSERT_EQ(expected, old_rule);
          } else {
            extended_finds += expected.size() > old_rule.size();
          }
          ASSERT_EQ(Matches(kinds[f], form, settings), expected)
              << "field " << f << " key " << ::testing::PrintToString(form) << " case "
              << int(settings.case_option) << " width " << int(settings.width_option);
        }
      }
    }
  }
  // The extended rule was put to the test where the pieces allow it.
  if (other_forms) {
    EXPECT_GT(extended_finds, 0);
  }
}

TEST_F(TextScanTest, BlockScanAgreesWithThePlainRule) {
  const std::vector<std::string> pieces = {
      "a", "b", "A", "B", "1", " ", Sj("ａ"), Sj("ｂ"), Sj("Ａ"), Sj("Ｂ"), Sj("１"), Sj("　"),
      Sj("ア"), Sj("ャ"), Sj("ｱ"), Sj("の"), Sj("幻"), Sj("夏"), "\x82", "\x81", "\xFC\x40"};
  ExpectBlockScanAgreesWithThePlainRule(pieces, 7, false);
}

// The same with characters of two codes in both their forms among the
// pieces (and a form that shares a second byte with a letter: ⅱ is FA41 in
// the IBM rows), keys searched for in either form.
TEST_F(TextScanTest, BlockScanAgreesWithThePlainRuleForCharactersOfTwoCodes) {
  const std::vector<std::string> pieces = {
      "a", "b", "A", "B", "1", " ", Sj("ａ"), Sj("Ａ"), Sj("１"), Sj("　"), Sj("橋"), Sj("の"),
      Sj("ア"), "\x82", "\x81", "\xEE", "\xFB",
      Sj("髙"), "\xFB\xFC",                        // 髙: NEC-selected EEE0, IBM FBFC
      Sj("ⅱ"), "\xFA\x41",                        // ⅱ: EEF0, FA41
      Sj("﨑"), "\xFA\xB1",                        // 﨑: ED95, FAB1
      Sj("Ⅰ"), "\xFA\x4A",                        // Ⅰ: NEC row 13 8754, FA4A
      Sj("￢"), "\xEE\xF9", "\xFA\x54",           // ￢: 81CA, EEF9, FA54
      Sj("∵"), "\x87\x9A", "\xFA\x5B",           // ∵: 81E6, 879A, FA5B
      Sj("≒"), "\x87\x90",                        // ≒: 81E0, 8790
      "\xED\xEE", "\xEE\xE0\x8B"};                 // bytes that a form can straddle
  ExpectBlockScanAgreesWithThePlainRule(pieces, 11, true);
}

TEST_F(TextScanTest, ScansFillTheHitListOnceARecordAndStopAtTheThousandth) {
  std::vector<TestBook> books(1200);
  for (std::size_t i = 0; i < books.size(); ++i) {
    books[i].title = i % 2 == 0 ? "Knuth" : "Other";
    books[i].authors = {"Knuth", "Knuth", "x"};
    books[i].notes[3] = i == 5 ? "Knuth" : "";
  }
  Write(books);
  ASSERT_EQ(ScanTitles(state, "Knuth"), 0);
  EXPECT_EQ(state.hits.count, 600);
  EXPECT_EQ(state.hits.records[599], 1198);
  ASSERT_EQ(ScanNotes(state, "Knuth"), 0);
  EXPECT_EQ(Hits(), (std::vector<int32_t>{5}));
  ASSERT_EQ(ScanAuthors(state, "Knuth"), 0);
  EXPECT_EQ(state.hits.count, HITS_TOO_MANY);
  // The 1000th match is stored; nothing after it is.
  EXPECT_EQ(state.hits.records[998], 998);
  EXPECT_EQ(state.hits.records[999], 999);
  // Exactly 1000 matches are already too many; 999 are listed.
  state.record_count = 1000;
  ASSERT_EQ(ScanAuthors(state, "Knuth"), 0);
  EXPECT_EQ(state.hits.count, HITS_TOO_MANY);
  state.record_count = 999;
  ASSERT_EQ(ScanAuthors(state, "Knuth"), 0);
  EXPECT_EQ(state.hits.count, 999);
}

TEST_F(TextScanTest, AScanWhoseFileDoesNotOpenSaysSoAndKeepsTheHitList) {
  Write({TestBook{"Knuth"}});
  ASSERT_EQ(ScanTitles(state, "Knuth"), 0);
  dir.Remove("BK_TITL.DAT");
  keys.Then([](const Console& c) {
        EXPECT_EQ(TrimmedRow(c, MESSAGE_ROW), "ファイルオープンエラー。何かキーを押して下さい");
      })
      .Key(' ');
  EXPECT_EQ(ScanTitles(state, "Knuth"), -3);
  EXPECT_EQ(Hits(), (std::vector<int32_t>{0}));
  EXPECT_EQ(keys.KeysLeft(), 0u);
}

}  // namespace
}  // namespace tomel
