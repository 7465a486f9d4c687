#include "search/text_search.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <string>

#include "console/code_forms.h"
#include "console/codec.h"
#include "console/line_editor.h"
#include "console/message_box.h"
#include "console/sjis.h"
#include "search/byte_search.h"
#include "search/hit_list.h"
#include "search/record_blocks.h"
#include "search/result_pages.h"
#include "search/search_menu.h"
#include "search/text_fold.h"

namespace tomel {
namespace {

struct FieldLayout {
  int file;          // RecordFile
  int record_size;   // bytes of one record
  int field_width;   // bytes of one field; a record begins with its fields side by side
  int fields;        // fields of one record (the publisher's record ends in the year)
};

FieldLayout LayoutOf(TextField field) {
  switch (field) {
    case TextField::Title:
      return {FILE_TITLE, TITLE_WIDTH, TITLE_WIDTH, 1};
    case TextField::Author:
      return {FILE_AUTHORS, AUTHOR_COUNT * AUTHOR_WIDTH, AUTHOR_WIDTH, AUTHOR_COUNT};
    case TextField::Publisher:
      return {FILE_PUBLISHER, PUBLISHER_WIDTH + 2, PUBLISHER_WIDTH, 1};
    default:
      return {FILE_NOTES, NOTE_LINES * NOTE_WIDTH, NOTE_WIDTH, NOTE_LINES};
  }
}

// What the fold to NEC-selected forms (PutInNecSelectedForms) writes, for
// the searches for a character with two codes: which codes have another, the
// first bytes of the forms it writes in place of another code, and the bytes
// it writes a byte over with (as first or as second byte).
struct TwoCodeBytes {
  static constexpr int kMostReplaced = 16;
  std::bitset<0x10000> has_other;
  bool writes_lead[256] = {};
  // replaced[b]: the bytes the fold turns into b; a count above
  // kMostReplaced says there are more than it holds.
  unsigned char replaced[256][kMostReplaced] = {};
  int replaced_count[256] = {};
};

const TwoCodeBytes& TwoCodes() {
  static const TwoCodeBytes table = [] {
    TwoCodeBytes t;
    auto note = [&t](unsigned char into, unsigned char from) {
      if (into == from) return;
      unsigned char* list = t.replaced[into];
      int& n = t.replaced_count[into];
      const int held = std::min(n, TwoCodeBytes::kMostReplaced);
      if (std::find(list, list + held, from) != list + held) return;
      if (n < TwoCodeBytes::kMostReplaced) list[n] = from;
      ++n;
    };
    for (const uint16_t code : CodesWithTwins()) {
      const uint16_t form = NecSelectedForm(code);
      if (form == code) continue;
      t.has_other.set(code);
      t.has_other.set(form);
      t.writes_lead[form >> 8] = true;
      note(static_cast<unsigned char>(form >> 8), static_cast<unsigned char>(code >> 8));
      note(static_cast<unsigned char>(form & 0xFF), static_cast<unsigned char>(code & 0xFF));
    }
    return t;
  }();
  return table;
}

// Whether the (folded) text holds a character that has two codes.
bool HoldsTwoCodeCharacter(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t len = CharLengthAt(text, i);
    if (len == 2) {
      const unsigned code = static_cast<unsigned char>(text[i]) << 8 |
                            static_cast<unsigned char>(text[i + 1]);
      if (TwoCodes().has_other.test(code)) return true;
    }
    i += len;
  }
  return false;
}

// What a block is searched for, in fields as the file holds them: the key
// itself when nothing is folded; otherwise a probe that every field whose
// folded text holds the key must hold raw (a run of the key that folding
// keeps, or one of the bytes that fold into one byte of the key), and each
// field the probe finds is then folded and searched.
//
// A key that holds a character with two codes also matches a field when the
// two, folded and then with every character in its NEC-selected form, match
// (nec_key is the key in that form): the probe then finds the fields of
// either match, and so does the test of each field.
struct BlockSearch {
  std::string_view key;  // folded
  const Settings* settings;
  bool fold = false;
  bool two_codes = false;
  std::string_view nec_key;
  std::string_view run;  // the key, or an anchor; empty: look for `set`
  unsigned char set[BYTE_SET_MAX] = {};
  int set_size = 0;
  // When not empty: a byte of `set` followed by one of these one or two
  // bytes later (the sources of the key byte behind it).
  unsigned char next_set[BYTE_SET_MAX] = {};
  int next_set_size = 0;
  // No probe fits: every field is tested. (With the C library's CP932
  // tables the first byte of a character with two codes always fits a set.)
  bool every_field = false;
};

// Folding keeps every byte from 0x80 up as it stands, in its place among
// its neighbours: a byte it writes itself is below 0x80. So a run of such
// bytes in the folded key stands unchanged in every field whose folded text
// holds the key. The longest run, when it has two bytes or more.
//
// With a key in NEC-selected forms (two_codes), a byte of the run must also
// be one that fold never writes over: it neither begins one of the forms the
// fold writes nor follows such a first byte (it could be its second byte),
// and it is not the key's first byte (the first byte of the form could stand
// in the field before it). Such a run stands in the key as typed as well.
std::string_view AnchorOf(std::string_view key, bool two_codes) {
  const TwoCodeBytes* twins = two_codes ? &TwoCodes() : nullptr;
  auto stands = [&](std::size_t j) {
    const auto b = static_cast<unsigned char>(key[j]);
    if (b < 0x80) return false;
    if (twins == nullptr) return true;
    return j > 0 && !twins->writes_lead[b] &&
           !twins->writes_lead[static_cast<unsigned char>(key[j - 1])];
  };
  std::string_view best;
  std::size_t i = 0;
  while (i < key.size()) {
    std::size_t j = i;
    while (j < key.size() && stands(j)) ++j;
    if (j - i > best.size()) best = key.substr(i, j - i);
    i = j + 1;
  }
  return best.size() >= 2 ? best : std::string_view();
}

// The bytes of a field that a byte c of its folded text can come from,
// wherever it stands: c itself, and what the folds turn into c (a small
// letter, the second byte of a full-width letter, digit or space).
int RawSourcesOf(unsigned char c, const Settings& settings, unsigned char* out) {
  const bool fold_case = settings.case_option == OPTION_OFF;
  const bool fold_width = settings.width_option == OPTION_OFF;
  const bool capital = c >= 'A' && c <= 'Z', small = IsSmallAscii(c), digit = c >= '0' && c <= '9';
  int n = 0;
  out[n++] = c;
  if (fold_case && capital) out[n++] = static_cast<unsigned char>(c + 0x20);
  if (fold_case && c >= 0x60 && c <= 0x79) out[n++] = static_cast<unsigned char>(c + 0x21);
  if (fold_width) {
    if (digit || capital) out[n++] = static_cast<unsigned char>(c + 0x1F);
    if (small && !fold_case) out[n++] = static_cast<unsigned char>(c + 0x20);
    if (capital && fold_case) out[n++] = static_cast<unsigned char>(c + 0x40);
    if (c == ' ') out[n++] = kFullWidthSpaceTrail;
  }
  return n;
}

// A rough measure of how often a byte stands in a catalogue's texts, to
// choose the byte of the key whose sources are rarest.
int Commonness(unsigned char b) {
  static const int letters[26] = {82, 15, 28, 43, 127, 22, 20, 61, 70, 2,  8,  40, 24,
                                  67, 75, 19, 1,  60, 63, 91, 28, 10, 24, 2,  20, 1};
  if (IsSmallAscii(b)) return letters[b - 'a'];
  if (b >= 'A' && b <= 'Z') return letters[b - 'A'] / 4 + 2;
  if (b == ' ') return 100;
  if (b == kFullWidthLetterLead || b == 0x83) return 150;
  if (b == kFullWidthSpaceLead) return 50;
  return b >= 0x80 ? 8 : 10;
}

// The sources of two neighbouring bytes of the key: in a field whose folded
// text holds the key, a source of the first byte is followed by a source of
// the second one byte later (a character of one byte) or two (the second byte
// of a full-width character). The pair whose sources look rarest; a key of
// one byte gives the sources of that byte alone.
//
// With a key that holds a character with two codes, a byte's sources are
// also those of the byte at its place in the key's NEC-selected form, and the
// bytes the fold to those forms turns into it (the field's character stands
// raw, as in the file). A byte with more sources than a set holds is no part
// of the probe; when none is left, every field is tested.
void ChooseSourceSets(BlockSearch& search) {
  const std::string_view key = search.key;
  unsigned char sources[TITLE_WIDTH][BYTE_SET_MAX];
  int counts[TITLE_WIDTH], scores[TITLE_WIDTH];
  const std::size_t n = std::min<std::size_t>(key.size(), TITLE_WIDTH);
  const TwoCodeBytes* twins = search.two_codes ? &TwoCodes() : nullptr;
  for (std::size_t i = 0; i < n; ++i) {
    counts[i] = RawSourcesOf(static_cast<unsigned char>(key[i]), *search.settings, sources[i]);
    if (twins != nullptr) {
      unsigned char all[2 * BYTE_SET_MAX + TwoCodeBytes::kMostReplaced];
      const auto nec = static_cast<unsigned char>(search.nec_key[i]);
      const int replaced = twins->replaced_count[nec];
      int m = 0;
      auto add = [&](unsigned char b) {
        if (std::find(all, all + m, b) == all + m) all[m++] = b;
      };
      for (int k = 0; k < counts[i]; ++k) add(sources[i][k]);
      unsigned char more[BYTE_SET_MAX];
      const int nec_count = RawSourcesOf(nec, *search.settings, more);
      for (int k = 0; k < nec_count; ++k) add(more[k]);
      for (int k = 0; k < std::min(replaced, TwoCodeBytes::kMostReplaced); ++k)
        add(twins->replaced[nec][k]);
      // 0: too many to look for
      counts[i] = m <= BYTE_SET_MAX && replaced <= TwoCodeBytes::kMostReplaced ? m : 0;
      std::memcpy(sources[i], all, static_cast<std::size_t>(std::min(m, BYTE_SET_MAX)));
    }
    scores[i] = 0;
    for (int k = 0; k < counts[i]; ++k) scores[i] += Commonness(sources[i][k]);
  }
  auto usable = [&](std::size_t i) { return counts[i] > 0; };
  auto take = [&](unsigned char* set, int& size, std::size_t i) {
    std::memcpy(set, sources[i], static_cast<std::size_t>(counts[i]));
    size = counts[i];
  };
  // The rarest pair of usable neighbours, else the rarest usable byte.
  std::size_t first = n;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    if (!usable(i) || !usable(i + 1)) continue;
    if (first == n || scores[i] * scores[i + 1] < scores[first] * scores[first + 1]) first = i;
  }
  if (first < n) {
    take(search.set, search.set_size, first);
    take(search.next_set, search.next_set_size, first + 1);
    return;
  }
  for (std::size_t i = 0; i < n; ++i)
    if (usable(i) && (first == n || scores[i] < scores[first])) first = i;
  if (first < n) {
    take(search.set, search.set_size, first);
    return;
  }
  search.every_field = true;
}

// Whether the field holds the key (its folded text, when the search folds).
bool FieldHolds(const unsigned char* field, std::size_t width, const BlockSearch& search) {
  const char* text = reinterpret_cast<const char*>(field);
  if (!search.fold) {
    const void* nul = std::memchr(text, '\0', width);
    const std::size_t n =
        nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - text) : width;
    return std::string_view(text, n).find(search.key) != std::string_view::npos;
  }
  char folded[TITLE_WIDTH + 1];
  const std::size_t n = FoldForMatch(folded, std::string_view(text, width), *search.settings);
  return std::string_view(folded, n).find(search.key) != std::string_view::npos;
}

// The same for a key with a character of two codes: the field holds the key
// as it stands, or with both in their NEC-selected forms. Kept apart, so the
// test of every other key stays as it is.
[[gnu::noinline]] bool FieldHoldsInEitherForm(const unsigned char* field, std::size_t width,
                                              const BlockSearch& search) {
  const char* text = reinterpret_cast<const char*>(field);
  char folded[TITLE_WIDTH + 1];
  std::size_t n;
  if (search.fold) {
    n = FoldForMatch(folded, std::string_view(text, width), *search.settings);
  } else {
    n = BoundedLength(text, width);
    std::memcpy(folded, text, n);
  }
  if (std::string_view(folded, n).find(search.key) != std::string_view::npos) return true;
  PutInNecSelectedForms(folded, n);
  return std::string_view(folded, n).find(search.nec_key) != std::string_view::npos;
}

// Every field of the block tested, when no probe fits the key.
bool MatchEveryField(const unsigned char* bytes, int32_t records, int32_t first_record,
                     const FieldLayout& layout, const BlockSearch& search,
                     const std::function<bool(int32_t)>& on_match) {
  const std::size_t width = static_cast<std::size_t>(layout.field_width);
  const std::size_t per_record = static_cast<std::size_t>(layout.fields);
  for (int32_t r = 0; r < records; ++r) {
    const unsigned char* record = bytes + static_cast<std::size_t>(r) * layout.record_size;
    for (std::size_t f = 0; f < per_record; ++f) {
      if (!FieldHoldsInEitherForm(record + f * width, width, search)) continue;
      if (!on_match(first_record + r)) return false;
      break;
    }
  }
  return true;
}

// n / d for the places of one block, by a multiplication rather than a
// division: the record and the field of each place a probe stops at.
class OffsetDivider {
 public:
  // For every n below limit.
  OffsetDivider(std::size_t d, std::size_t limit)
      : d_(d), exact_(limit <= (uint64_t{1} << 32) / d), m_((uint64_t{1} << 32) / d + 1) {}
  std::size_t Quotient(std::size_t n) const {
    // With m = 2^32 / d + 1, n * m / 2^32 is n / d for every n * d below 2^32.
    return exact_ ? static_cast<std::size_t>((uint64_t{n} * m_) >> 32) : n / d_;
  }

 private:
  std::size_t d_;
  bool exact_;
  uint64_t m_;
};

// The records of one block that hold the key, in ascending order. false
// when on_match asked to stop.
bool MatchBlock(const unsigned char* bytes, int32_t records, int32_t first_record,
                const FieldLayout& layout, const BlockSearch& search,
                const std::function<bool(int32_t)>& on_match) {
  const std::size_t width = static_cast<std::size_t>(layout.field_width);
  const std::size_t record_size = static_cast<std::size_t>(layout.record_size);
  const std::size_t total = static_cast<std::size_t>(records) * record_size;
  if (search.key.size() > width) return true;
  if (search.every_field)
    return MatchEveryField(bytes, records, first_record, layout, search, on_match);
  const bool by_set = search.run.empty();
  const std::size_t len = by_set ? 1 : search.run.size();
  const auto* k = reinterpret_cast<const unsigned char*>(search.run.data());
  const std::size_t end = total - len + 1;
  auto next_place = [&](std::size_t from) {
    if (!by_set) return FindBytePair(bytes, from, end, k[0], k[len - 1], len - 1);
    if (search.next_set_size == 0)
      return FindByteInSet(bytes, from, end, search.set, search.set_size);
    return FindSetPair(bytes, from, end, search.set, search.set_size, search.next_set,
                       search.next_set_size);
  };
  const std::size_t fields_end = static_cast<std::size_t>(layout.fields) * width;
  const OffsetDivider records_of(record_size, total), fields_of(width, record_size);
  for (std::size_t p = next_place(0); p < end;) {
    const std::size_t record_start = records_of.Quotient(p) * record_size;
    const std::size_t in_record = p - record_start;
    if (in_record >= fields_end) {  // the bytes behind the fields (the year)
      if (record_start + record_size >= end) break;
      p = next_place(record_start + record_size);
      continue;
    }
    const std::size_t field_start = record_start + fields_of.Quotient(in_record) * width;
    std::size_t next = p + 1;
    if (by_set || (p + len <= field_start + width && std::memcmp(bytes + p, k, len) == 0)) {
      // The field is settled either way: the search goes on behind it.
      next = field_start + width;
      // Unfolded, the first place in the field that holds the key's bytes
      // is this one (the scan comes to a field's places in order): the
      // field holds the key when its text does not end before the key does.
      const bool holds =
          !by_set && !search.fold && !search.two_codes
              ? std::memchr(bytes + field_start, '\0', p + len - field_start) == nullptr
          : search.two_codes ? FieldHoldsInEitherForm(bytes + field_start, width, search)
                             : FieldHolds(bytes + field_start, width, search);
      if (holds) {
        const std::size_t record = p / record_size;
        if (!on_match(first_record + static_cast<int32_t>(record))) return false;
        next = (record + 1) * record_size;  // the record's other fields are not looked at
      }
    }
    if (next >= end) break;
    p = next_place(next);
  }
  return true;
}

// The scan of one file for the dialogues.
int ScanText(RunState& state, TextField field, const char* text) {
  HitList& hits = state.hits;
  const int16_t held = hits.count;
  bool delivered = false;
  hits.count = 0;
  int result = ForEachTextMatch(state.paths, field, text, state.settings, state.record_count,
                                [&](int32_t record) {
                                  delivered = true;
                                  return AddHit(hits, record);
                                });
  if (result != 0) {
    if (!delivered) hits.count = held;  // the file did not open: nothing changed
    ShowError(state.console, ERR_FILE_OPEN);
    return -3;
  }
  return 0;
}

struct TextDialogue {
  int kind;
  const std::string& prompt;
  int longest;
  int (*scan)(RunState&, const char*);
};

void RunTextDialogue(RunState& state, const TextDialogue& dialogue) {
  Console& console = state.console;
  char text[TITLE_WIDTH + 1] = {};
  for (;;) {
    if (DrawSearchScreen(state, dialogue.kind) != 0) return;
    console.PutText(12, 10, dialogue.prompt);
    console.PutText(12, 12, ">");
    state.fep.FepOn();
    int key = EditLine(console, text, 13, 12, dialogue.longest);
    state.fep.FepOff();
    if (key != KEY_CR || text[0] == '\0') return;
    ShowSearching(console);
    if (dialogue.scan(state, text) == 0) ShowHits(state, dialogue.kind, text);
  }
}

}  // namespace

std::size_t FoldForMatch(char* destination, std::string_view source, const Settings& settings) {
  auto* out = reinterpret_cast<unsigned char*>(destination);
  const auto* in = reinterpret_cast<const unsigned char*>(source.data());
  const bool width = settings.width_option == OPTION_OFF;
  const bool fold_case = settings.case_option == OPTION_OFF;
  if (width && fold_case) return FoldText<true, true>(out, in, source.size());
  if (width) return FoldText<true, false>(out, in, source.size());
  if (fold_case) return FoldText<false, true>(out, in, source.size());
  return FoldText<false, false>(out, in, source.size());
}

bool FoldChangesText(const Settings& settings) {
  return settings.width_option == OPTION_OFF || settings.case_option == OPTION_OFF;
}

void FoldWidth(char* destination, const char* source) {
  std::size_t n = std::strlen(source);
  FoldText<true, false>(reinterpret_cast<unsigned char*>(destination),
                        reinterpret_cast<const unsigned char*>(source), n + 1);
}

void FoldCase(char* text) {
  std::size_t n = std::strlen(text);
  auto* bytes = reinterpret_cast<unsigned char*>(text);
  FoldText<false, true>(bytes, bytes, n + 1);
}

int ForEachTextMatch(const DataPaths& paths, TextField field, std::string_view sjis_text,
                     const Settings& settings, int32_t record_count,
                     const std::function<bool(int32_t record)>& on_match) {
  return ForEachTextMatch(paths, field, sjis_text, settings, 0, record_count, on_match);
}

int ForEachTextMatch(const DataPaths& paths, TextField field, std::string_view sjis_text,
                     const Settings& settings, int32_t first_record, int32_t record_count,
                     const std::function<bool(int32_t record)>& on_match) {
  const TextMatcher matcher(field, sjis_text, settings);
  RecordBlocks blocks(matcher.record_size(), 0);
  if (!blocks.Open(paths.record_files[matcher.file()], first_record)) return -1;
  for (;;) {
    const int32_t records = blocks.Next(record_count);
    if (records < 0) return -1;
    if (records == 0) return 0;
    if (!matcher.Match(blocks.Data(), records, blocks.FirstRecord(), on_match)) return 0;
  }
}

struct TextMatcher::Prepared {
  FieldLayout layout;
  Settings settings;
  std::string key, nec_key;
  BlockSearch search;
};

TextMatcher::TextMatcher(TextField field, std::string_view sjis_text, const Settings& settings)
    : prepared_(std::make_unique<Prepared>()) {
  Prepared& p = *prepared_;
  p.layout = LayoutOf(field);
  p.settings = settings;
  const std::string_view text = UntilNul(sjis_text);
  p.key.assign(text.size(), '\0');
  p.key.resize(FoldForMatch(p.key.data(), text, settings));
  BlockSearch& search = p.search;
  search.key = p.key;
  search.settings = &p.settings;
  search.fold = FoldChangesText(settings);
  if (p.key.empty()) return;
  if (HoldsTwoCodeCharacter(p.key)) {
    p.nec_key = NecSelectedText(p.key);
    search.two_codes = true;
    search.nec_key = p.nec_key;
    search.run = AnchorOf(p.nec_key, true);
  } else {
    search.run = search.fold ? AnchorOf(p.key, false) : std::string_view(p.key);
  }
  if (search.run.empty()) ChooseSourceSets(search);
}

TextMatcher::~TextMatcher() = default;

int TextMatcher::file() const { return prepared_->layout.file; }
int TextMatcher::record_size() const { return prepared_->layout.record_size; }

bool TextMatcher::Match(const unsigned char* bytes, int32_t records, int32_t first_record,
                        const std::function<bool(int32_t record)>& on_match) const {
  if (prepared_->key.empty()) {
    for (int32_t r = 0; r < records; ++r)
      if (!on_match(first_record + r)) return false;
    return true;
  }
  return MatchBlock(bytes, records, first_record, prepared_->layout, prepared_->search, on_match);
}

int ScanTitles(RunState& state, const char* text) { return ScanText(state, TextField::Title, text); }
int ScanAuthors(RunState& state, const char* text) {
  return ScanText(state, TextField::Author, text);
}
int ScanNotes(RunState& state, const char* text) { return ScanText(state, TextField::Note, text); }

void SearchByTitle(RunState& state) {
  RunTextDialogue(state, {SEARCH_TITLE, "書名を入力して下さい.(CRのみ:終了)"_sj, TITLE_WIDTH,
                          ScanTitles});
}

void SearchByAuthor(RunState& state) {
  RunTextDialogue(state, {SEARCH_AUTHOR, "著者名を入力して下さい.(CRのみ:終了)"_sj,
                          AUTHOR_WIDTH, ScanAuthors});
}

void SearchByNote(RunState& state) {
  RunTextDialogue(state, {SEARCH_NOTE, "検索内容を入力して下さい.(CRのみ:終了)"_sj, NOTE_WIDTH,
                          ScanNotes});
}

}  // namespace tomel
