#include "search/text_search.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "console/codec.h"
#include "console/line_editor.h"
#include "console/message_box.h"
#include "console/sjis.h"
#include "search/byte_search.h"
#include "search/hit_list.h"
#include "search/record_blocks.h"
#include "search/result_pages.h"
#include "search/search_menu.h"

namespace tomel {
namespace {

constexpr unsigned char kFullWidthSpaceLead = 0x81, kFullWidthSpaceTrail = 0x40;
constexpr unsigned char kFullWidthLetterLead = 0x82;

bool IsFullWidthSmall(unsigned char trail) { return trail >= 0x81 && trail <= 0x9A; }
bool IsFullWidthDigit(unsigned char trail) { return trail >= 0x4F && trail <= 0x58; }
bool IsFullWidthCapital(unsigned char trail) { return trail >= 0x60 && trail <= 0x79; }
bool IsSmallAscii(unsigned char b) { return b >= 'a' && b <= 'z'; }

// One walk over the text that does the width fold and then the case fold of
// every character: the width fold turns a pair into one byte that begins no
// pair, so the case fold walking the width-folded text meets the same
// characters. The scans rely on what folding leaves alone (AnchorOf) and on
// what it turns into what (RawSourcesOf): a step added here must be added to
// those two as well.
template <bool kWidth, bool kCase>
std::size_t FoldText(unsigned char* out, const unsigned char* in, std::size_t n) {
  std::size_t i = 0, o = 0;
  while (i < n) {
    const unsigned char b = in[i];
    if (b == 0) break;
    if (!IsLeadByte(b)) {
      out[o++] = kCase && IsSmallAscii(b) ? static_cast<unsigned char>(b - 0x20) : b;
      ++i;
      continue;
    }
    if (i + 1 >= n || in[i + 1] == 0) {  // a first byte that ends the text
      out[o++] = b;
      break;
    }
    const unsigned char t = in[i + 1];
    i += 2;
    if (kWidth && b == kFullWidthLetterLead) {
      if (IsFullWidthDigit(t) || IsFullWidthCapital(t)) {
        out[o++] = static_cast<unsigned char>(t - 0x1F);
        continue;
      }
      if (IsFullWidthSmall(t)) {
        out[o++] = static_cast<unsigned char>(t - (kCase ? 0x40 : 0x20));
        continue;
      }
    }
    if (kWidth && b == kFullWidthSpaceLead && t == kFullWidthSpaceTrail) {
      out[o++] = ' ';
      continue;
    }
    out[o++] = b;
    out[o++] = kCase && b == kFullWidthLetterLead && IsFullWidthSmall(t)
                   ? static_cast<unsigned char>(t - 0x21)
                   : t;
  }
  if (o < n) out[o] = 0;
  return o;
}

struct FieldLayout {
  int file;          // RecordFile
  int record_size;   // bytes of one record
  int field_width;   // bytes of one field; a record is its fields side by side
};

FieldLayout LayoutOf(TextField field) {
  switch (field) {
    case TextField::Title:
      return {FILE_TITLE, TITLE_WIDTH, TITLE_WIDTH};
    case TextField::Author:
      return {FILE_AUTHORS, AUTHOR_COUNT * AUTHOR_WIDTH, AUTHOR_WIDTH};
    default:
      return {FILE_NOTES, NOTE_LINES * NOTE_WIDTH, NOTE_WIDTH};
  }
}

// What a block is searched for, in fields as the file holds them: the key
// itself when nothing is folded; otherwise a probe that every field whose
// folded text holds the key must hold raw (a run of the key that folding
// keeps, or one of the bytes that fold into one byte of the key), and each
// field the probe finds is then folded and searched.
struct BlockSearch {
  std::string_view key;  // folded
  const Settings* settings;
  bool fold = false;
  std::string_view run;  // the key, or an anchor; empty: look for `set`
  unsigned char set[BYTE_SET_MAX] = {};
  int set_size = 0;
  // When not empty: a byte of `set` followed by one of these one or two
  // bytes later (the sources of the key byte behind it).
  unsigned char next_set[BYTE_SET_MAX] = {};
  int next_set_size = 0;
};

// Folding keeps every byte from 0x80 up as it stands, in its place among
// its neighbours: a byte it writes itself is below 0x80. So a run of such
// bytes in the folded key stands unchanged in every field whose folded text
// holds the key. The longest run, when it has two bytes or more.
std::string_view AnchorOf(std::string_view key) {
  std::string_view best;
  std::size_t i = 0;
  while (i < key.size()) {
    std::size_t j = i;
    while (j < key.size() && static_cast<unsigned char>(key[j]) >= 0x80) ++j;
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
void ChooseSourceSets(BlockSearch& search) {
  const std::string_view key = search.key;
  unsigned char sources[TITLE_WIDTH][BYTE_SET_MAX];
  int counts[TITLE_WIDTH], scores[TITLE_WIDTH];
  const std::size_t n = std::min<std::size_t>(key.size(), TITLE_WIDTH);
  for (std::size_t i = 0; i < n; ++i) {
    counts[i] = RawSourcesOf(static_cast<unsigned char>(key[i]), *search.settings, sources[i]);
    scores[i] = 0;
    for (int k = 0; k < counts[i]; ++k) scores[i] += Commonness(sources[i][k]);
  }
  std::size_t first = 0;
  if (n >= 2) {
    for (std::size_t i = 1; i + 1 < n; ++i)
      if (scores[i] * scores[i + 1] < scores[first] * scores[first + 1]) first = i;
    std::memcpy(search.next_set, sources[first + 1], static_cast<std::size_t>(counts[first + 1]));
    search.next_set_size = counts[first + 1];
  }
  std::memcpy(search.set, sources[first], static_cast<std::size_t>(counts[first]));
  search.set_size = counts[first];
}

// Whether the field holds the key (its folded text, when the search folds).
bool FieldHolds(const unsigned char* field, std::size_t width, const BlockSearch& search) {
  const char* text = reinterpret_cast<const char*>(field);
  if (!search.fold) return BoundedText(text, width).find(search.key) != std::string_view::npos;
  char folded[TITLE_WIDTH + 1];
  const std::size_t n = FoldForMatch(folded, std::string_view(text, width), *search.settings);
  return std::string_view(folded, n).find(search.key) != std::string_view::npos;
}

// The records of one block that hold the key, in ascending order. false
// when on_match asked to stop.
bool MatchBlock(const unsigned char* bytes, int32_t records, int32_t first_record,
                const FieldLayout& layout, const BlockSearch& search,
                const std::function<bool(int32_t)>& on_match) {
  const std::size_t width = static_cast<std::size_t>(layout.field_width);
  const std::size_t record_size = static_cast<std::size_t>(layout.record_size);
  const std::size_t total = static_cast<std::size_t>(records) * record_size;
  if (search.key.size() > width) return true;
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
  for (std::size_t p = next_place(0); p < end;) {
    const std::size_t field_start = p - p % width;
    std::size_t next = p + 1;
    if (by_set || (p + len <= field_start + width && std::memcmp(bytes + p, k, len) == 0)) {
      // The field is settled either way: the search goes on behind it.
      next = field_start + width;
      if (FieldHolds(bytes + field_start, width, search)) {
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
  const FieldLayout layout = LayoutOf(field);
  RecordBlocks blocks(layout.record_size, 0);
  if (!blocks.Open(paths.record_files[layout.file])) return -1;

  const std::string_view text = UntilNul(sjis_text);
  std::string key(text.size(), '\0');
  key.resize(FoldForMatch(key.data(), text, settings));
  if (key.empty()) {
    for (int32_t r = 0; r < record_count; ++r)
      if (!on_match(r)) break;
    return 0;
  }

  BlockSearch search;
  search.key = key;
  search.settings = &settings;
  search.fold = FoldChangesText(settings);
  search.run = search.fold ? AnchorOf(key) : std::string_view(key);
  if (search.run.empty()) ChooseSourceSets(search);
  for (;;) {
    const int32_t records = blocks.Next(record_count);
    if (records < 0) return -1;
    if (records == 0) return 0;
    if (!MatchBlock(blocks.Data(), records, blocks.FirstRecord(), layout, search, on_match))
      return 0;
  }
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
