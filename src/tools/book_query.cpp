/*
 * Turns command-line conditions into a query and finds the books that meet it by scanning the
 * record files. The table kConditions ties an option to its parser and to the tests that answer
 * it. ParseBookQuery fills the conditions, ResolveKeywords must then turn keyword texts into
 * dictionary slots, and ForEachSelectedBook runs the tests. It works stretch by stretch: the tests
 * mark a bit per book, the bits are combined, and the selected books are handed out in ascending
 * order. SortBooks relies on that order when it reads the sort keys.
 */
#include "tools/book_query.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>

#include "console/codec.h"
#include "search/byte_search.h"
#include "search/record_blocks.h"
#include "search/text_search.h"
#include "store/book_record.h"
#include "store/isbn_dates.h"
#include "store/record_files.h"
#include "tools/catalogue_rows.h"
#include "tools/command_line.h"
#include "tools/command_tools.h"
#include "tools/loan_note.h"

namespace tomel {
namespace {

// The books are looked at this many at a time, a bit each, so that the
// memory stays the same whatever the size of the catalogue.
constexpr int32_t kStretchBooks = SEARCH_STRETCH_BOOKS;

// A bit per book of one stretch, numbered from the stretch's first book.
class BookBits {
 public:
  // Room for one stretch, or for the whole catalogue when that is smaller, rounded up to whole
  // words: 100 books take (100 + 63) / 64 = 2 words.
  explicit BookBits(int32_t books)
      : words_(static_cast<std::size_t>(std::min(books, kStretchBooks) + 63) / 64) {}
  // Only moves the numbering. The old bits stay until Fill, so both are called for a new stretch.
  void Start(int32_t first) { first_ = first; }
  // Filling with ones also sets the spare bits behind the last book; ForEachSet stops before them.
  void Fill(bool on) { std::fill(words_.begin(), words_.end(), on ? ~uint64_t{0} : 0); }
  // n must lie in the current stretch. With first_ at 1000, book 1070 is bit 70, which is bit 6 of
  // word 1.
  void Set(int32_t n) {
    const auto i = static_cast<std::size_t>(n - first_);
    words_[i / 64] |= uint64_t{1} << (i % 64);
  }
  bool Test(int32_t n) const {
    const auto i = static_cast<std::size_t>(n - first_);
    return (words_[i / 64] >> (i % 64) & 1) != 0;
  }
  // Calls f(n) for each book whose bit is set from book `from` on, in
  // ascending order, until it returns false; false then.
  template <class F>
  bool ForEachSet(int32_t from, int32_t end, F&& f) const {
    const auto start = static_cast<std::size_t>(from - first_);
    const auto stop = static_cast<std::size_t>(end - first_);
    for (std::size_t w = start / 64; w * 64 < stop; ++w) {
      uint64_t word = words_[w];
      // Drops the bits below the starting book in its word: for start 70 the mask clears bits 0 to
      // 5 of word 1.
      if (w == start / 64) word &= ~uint64_t{0} << (start % 64);
      while (word != 0) {
        const std::size_t i = w * 64 + static_cast<std::size_t>(__builtin_ctzll(word));
        // The last word can hold set bits past the end, from Fill or from an inverted Combine.
        // Reaching one means that the walk is complete, not that f stopped it.
        if (i >= stop) return true;
        if (!f(first_ + static_cast<int32_t>(i))) return false;
        // Clears the lowest set bit, the one just handled, so a word takes only as many turns as
        // it has bits set.
        word &= word - 1;
      }
    }
    return true;
  }
  // this = this AND other, or this OR other; other negated first with invert.
  void Combine(const BookBits& other, bool invert, bool any) {
    // XOR with all ones inverts a word and XOR with 0 leaves it as it is, so one expression serves
    // both cases.
    const uint64_t flip = invert ? ~uint64_t{0} : 0;
    for (std::size_t w = 0; w < words_.size(); ++w)
      words_[w] = any ? words_[w] | (other.words_[w] ^ flip) : words_[w] & (other.words_[w] ^ flip);
  }

 private:
  std::vector<uint64_t> words_;
  int32_t first_ = 0;
};

// One test of the books, made on the blocks of one file of fixed-length
// records, a record a book: one of the six record files unless said
// otherwise.
class BookTest {
 public:
  virtual ~BookTest() = default;
  virtual int file() const { return FILE_TITLE; }  // RecordFile
  virtual std::string path(const DataPaths& paths) const {
    return paths.record_files[static_cast<std::size_t>(file())];
  }
  virtual int record_size() const { return RECORD_SIZES[file()]; }
  // What a record the file does not hold reads as.
  virtual unsigned char fill() const { return 0; }
  // Sets the bit of every book of the block that passes.
  virtual void Mark(const unsigned char* bytes, int32_t records, int32_t first_record,
                    BookBits& bits) const = 0;
};
using Tests = std::vector<std::unique_ptr<BookTest>>;

// Leaves the matching to TextMatcher, and with it the choice of the file: path() and record_size()
// follow through file(). A book reported twice would only set the same bit again.
class TextTest : public BookTest {
 public:
  TextTest(TextField field, const std::string& sjis, const Settings& settings)
      : matcher_(field, sjis, settings) {}
  int file() const override { return matcher_.file(); }
  void Mark(const unsigned char* bytes, int32_t records, int32_t first_record,
            BookBits& bits) const override {
    matcher_.Match(bytes, records, first_record, [&bits](int32_t n) {
      bits.Set(n);
      return true;
    });
  }

 private:
  TextMatcher matcher_;
};

// The year of BK_PUBL.DAT: in a range (never a discarded book), or the mark
// of a discarded book or its absence.
class YearTest : public BookTest {
 public:
  enum Kind { RANGE, IN_STOCK, DISCARDED };
  YearTest(Kind kind, int first, int last) : kind_(kind), first_(first), last_(last) {}
  int file() const override { return FILE_PUBLISHER; }
  void Mark(const unsigned char* bytes, int32_t records, int32_t first_record,
            BookBits& bits) const override {
    constexpr std::size_t size = PUBLISHER_WIDTH + 2;
    for (int32_t r = 0; r < records; ++r) {
      // The year stands behind the publisher's text as two bytes, the low one first: C6 07 is
      // 0x07C6, which is 1990.
      const unsigned char* y = bytes + static_cast<std::size_t>(r) * size + PUBLISHER_WIDTH;
      const auto year = static_cast<int16_t>(y[0] | y[1] << 8);
      const bool discarded = year == YEAR_DISCARDED;
      // A range asks for !discarded itself, so that an open span such as 1990- cannot take in the
      // mark of a discarded book, whatever number the mark is.
      const bool pass = kind_ == DISCARDED  ? discarded
                        : kind_ == IN_STOCK ? !discarded
                                            : !discarded && year >= first_ && year <= last_;
      if (pass) bits.Set(first_record + r);
    }
  }

 private:
  Kind kind_;
  int first_, last_;
};

class KeywordTest : public BookTest {
 public:
  explicit KeywordTest(unsigned char keyword) : keyword_(keyword) {}
  int file() const override { return FILE_KEYWORDS; }
  // A book without a record in the file must read as carrying no keyword. The 0 of the base class
  // would not do, since 0 is a slot of the dictionary.
  unsigned char fill() const override { return NO_KEYWORD; }
  void Mark(const unsigned char* bytes, int32_t records, int32_t first_record,
            BookBits& bits) const override {
    const auto count = static_cast<std::size_t>(records);
    // The search goes on one record behind the last hit, so a record is found once at most; a
    // result of count says that there is no further one.
    for (std::size_t r = FindKeywordRecord(bytes, 0, count, &keyword_, 1); r < count;
         r = FindKeywordRecord(bytes, r + 1, count, &keyword_, 1))
      bits.Set(first_record + static_cast<int32_t>(r));
  }

 private:
  unsigned char keyword_;
};

// The stored ISBN-10 (an X stored small matches too).
class IsbnTest : public BookTest {
 public:
  explicit IsbnTest(std::string isbn10) : isbn10_(std::move(isbn10)) {}
  int file() const override { return FILE_ISBN; }
  void Mark(const unsigned char* bytes, int32_t records, int32_t first_record,
            BookBits& bits) const override {
    for (int32_t r = 0; r < records; ++r) {
      const unsigned char* isbn = bytes + static_cast<std::size_t>(r) * ISBN_WIDTH;
      // Everything before the check digit must be equal byte for byte. isbn10_ must hold
      // ISBN_WIDTH characters with a capital X, which is how WantedIsbn returns one typed as an
      // ISBN-10.
      if (std::memcmp(isbn, isbn10_.data(), ISBN_WIDTH - 1) != 0) continue;
      const auto last = static_cast<char>(isbn[ISBN_WIDTH - 1] == 'x' ? 'X' : isbn[ISBN_WIDTH - 1]);
      if (last == isbn10_[ISBN_WIDTH - 1]) bits.Set(first_record + r);
    }
  }

 private:
  std::string isbn10_;
};

// A loan of now in one of the note lines (tools/loan_note.h).
class LentTest : public BookTest {
 public:
  int file() const override { return FILE_NOTES; }
  void Mark(const unsigned char* bytes, int32_t records, int32_t first_record,
            BookBits& bits) const override {
    constexpr std::size_t size = NOTE_LINES * NOTE_WIDTH;
    for (int32_t r = 0; r < records; ++r) {
      const auto* notes = reinterpret_cast<const char*>(bytes) + static_cast<std::size_t>(r) * size;
      // The note lines of a record are handed over as one text, side by side; a negative result
      // means that none of them holds a loan of now.
      if (CurrentLoanLine(std::string_view(notes, size)) >= 0) bits.Set(first_record + r);
    }
  }
};

// A text condition's value in Shift-JIS, at most width bytes.
bool TextValue(QueryCondition& c, std::size_t width, std::string& reason) {
  if (c.value.empty()) {
    reason = "an empty TEXT finds every book";
    return false;
  }
  if (!TryUtf8ToSjis(c.value, c.sjis)) {
    reason = "TEXT holds a character without a Shift-JIS form";
    return false;
  }
  // The limit counts bytes after the conversion, as the record stores them, so a kanji takes two
  // of them.
  if (c.sjis.size() > width) {
    reason = "TEXT is " + std::to_string(c.sjis.size()) +
             " bytes in Shift-JIS; the search takes at most " + std::to_string(width);
    return false;
  }
  return true;
}

// 1990, 1990-1999, -1950 or 1990-: the years from and to, both included.
bool YearValue(QueryCondition& c, std::string& reason) {
  const std::string& v = c.value;
  const std::size_t dash = v.find('-');
  // Takes one to four digits and nothing else, so a year lies between 0 and 9999, and a sign or a
  // space makes it fail.
  auto number = [](const std::string& digits, int& year) {
    if (digits.empty() || digits.size() > 4) return false;
    year = 0;
    for (char d : digits) {
      if (d < '0' || d > '9') return false;
      year = year * 10 + (d - '0');
    }
    return true;
  };
  bool sound;
  if (dash == std::string::npos) {
    sound = number(v, c.first_year);
    c.last_year = c.first_year;
  } else {
    const std::string from = v.substr(0, dash), to = v.substr(dash + 1);
    // An end left open keeps these bounds: -1950 becomes 0 to 1950, and 1990- becomes 1990 to
    // 9999. A lone dash has neither end and fails; 1990-1999-2000 fails too, because its second
    // part, 1999-2000, is longer than four characters.
    c.first_year = 0;
    c.last_year = 9999;
    sound = !(from.empty() && to.empty()) && (from.empty() || number(from, c.first_year)) &&
            (to.empty() || number(to, c.last_year));
  }
  if (!sound) {
    reason = "year '" + v + "': a year (1990), a span (1990-1999) or an open one (-1950, 1990-)";
    return false;
  }
  if (c.first_year > c.last_year) {
    reason = "year '" + v + "': the span ends before it begins";
    return false;
  }
  return true;
}

using TestMaker = void (*)(const QueryCondition&, const Settings&, Tests&);

// Makes one test per field, each with the same text. They become the parts of one condition and
// are ORed, so the free TEXT finds a book by its title, an author or a note.
template <TextField... kFields>
void MakeTextTests(const QueryCondition& c, const Settings& settings, Tests& tests) {
  (tests.push_back(std::make_unique<TextTest>(kFields, c.sjis, settings)), ...);
}

// The flags pass their years along as well, but YearTest reads them for RANGE only.
template <YearTest::Kind kKind>
void MakeYearTest(const QueryCondition& c, const Settings&, Tests& tests) {
  tests.push_back(std::make_unique<YearTest>(kKind, c.first_year, c.last_year));
}

// The conditions a command line can give, one row each: the option, the
// name of its value (none for a flag), how the value is read, and the tests
// whose OR the condition is. A new condition is a new row (and its test).
struct ConditionKind {
  const char* option;
  // Null for a flag. The name is more than a word for messages: IsTextCondition goes by "TEXT",
  // and a value name makes BuildQueryOptions declare an option that takes a value.
  const char* value_name;
  // Checks the value and fills the fields of the condition that its tests need; false with reason
  // set when it will not do.
  bool (*parse)(QueryCondition&, std::string& reason);
  // Appends its tests to the list, which already holds those of the conditions before it.
  TestMaker tests;
};

// The kind of a condition is an index into this table. Row 0 has to stay the free TEXT
// (kFreeText), because KindOf and BuildQueryOptions start at row 1; the other rows may stand in
// any order.
const ConditionKind kConditions[] = {
    // 0: the free TEXT of tomel search, given as its operand.
    {"", "TEXT", [](QueryCondition& c, std::string& r) { return TextValue(c, TITLE_WIDTH, r); },
     MakeTextTests<TextField::Title, TextField::Author, TextField::Note>},
    {"title", "TEXT",
     [](QueryCondition& c, std::string& r) { return TextValue(c, TITLE_WIDTH, r); },
     MakeTextTests<TextField::Title>},
    {"author", "TEXT",
     [](QueryCondition& c, std::string& r) { return TextValue(c, AUTHOR_WIDTH, r); },
     MakeTextTests<TextField::Author>},
    {"publisher", "TEXT",
     [](QueryCondition& c, std::string& r) { return TextValue(c, PUBLISHER_WIDTH, r); },
     MakeTextTests<TextField::Publisher>},
    {"notes", "TEXT", [](QueryCondition& c, std::string& r) { return TextValue(c, NOTE_WIDTH, r); },
     MakeTextTests<TextField::Note>},
    {"year", "YEAR", YearValue, MakeYearTest<YearTest::RANGE>},
    {"in-stock", nullptr, [](QueryCondition&, std::string&) { return true; },
     MakeYearTest<YearTest::IN_STOCK>},
    {"discarded", nullptr, [](QueryCondition&, std::string&) { return true; },
     MakeYearTest<YearTest::DISCARDED>},
    {"keyword", "WORD",
     [](QueryCondition& c, std::string& r) {
       // Only converts the word, as the dictionary is not at hand here; ResolveKeywords looks it
       // up later. A word without a Shift-JIS form gets the same message as one that is not found
       // there.
       if (TryUtf8ToSjis(c.value, c.sjis) && !c.sjis.empty()) return true;
       r = "keyword '" + c.value + "' is not in the dictionary";
       return false;
     },
     [](const QueryCondition& c, const Settings&, Tests& tests) {
       // Uses the slot in c.keyword, so ResolveKeywords must have run on the query before the
       // scan.
       tests.push_back(std::make_unique<KeywordTest>(c.keyword));
     }},
    {"lent", nullptr, [](QueryCondition&, std::string&) { return true; },
     [](const QueryCondition&, const Settings&, Tests& tests) {
       tests.push_back(std::make_unique<LentTest>());
     }},
    {"isbn", "ISBN",
     [](QueryCondition& c, std::string& r) {
       std::string why;
       // An empty result is WantedIsbn's sign of failure, with the cause in why.
       c.isbn10 = WantedIsbn(c.value, why);
       if (!c.isbn10.empty()) return true;
       r = "ISBN '" + c.value + "': " + why;
       return false;
     },
     [](const QueryCondition& c, const Settings&, Tests& tests) {
       tests.push_back(std::make_unique<IsbnTest>(c.isbn10));
     }},
};
constexpr int kFreeText = 0;

// Gives -1 for an option that is no condition, such as --any or --sort; ParseBookQuery then goes
// by its name.
int KindOf(const std::string& option) {
  for (int k = 1; k < static_cast<int>(std::size(kConditions)); ++k)
    if (option == kConditions[k].option) return k;
  return -1;
}

// Conditions come from the table, so a new row is a known option at once. The others are listed by
// hand, and each needs its own branch in ParseBookQuery, which passes over a name it does not know
// without a message.
std::vector<QueryOption> BuildQueryOptions() {
  std::vector<QueryOption> options;
  for (int k = 1; k < static_cast<int>(std::size(kConditions)); ++k)
    options.push_back({kConditions[k].option, kConditions[k].value_name != nullptr});
  for (const char* flag : {"any", "not", "ignore-case", "ignore-width", "exact"})
    options.push_back({flag, false});
  options.push_back({"sort", true});
  options.push_back({"reverse", false, 'r'});
  return options;
}

// One record file's blocks, read once from its first record to the last
// book, for every test on it.
struct FilePass {
  std::string path;
  std::unique_ptr<RecordBlocks> blocks;
  // The pointers lead to tests and bits that the running scan holds through unique_ptr, so they
  // stay good while the vectors around them grow.
  std::vector<std::pair<const BookTest*, BookBits*>> tests;
};

// What the stretch's bits of one condition hold: the OR of its tests.
struct ConditionBits {
  bool negated;
  std::vector<std::unique_ptr<BookBits>> parts;
};

}  // namespace

// Written by hand, not built from kConditions: a new condition or flag needs its lines here too.
const char kQueryHelp[] =
    "Conditions (several must all hold; with --any one is enough):\n"
    "  --title TEXT, --author TEXT, --publisher TEXT, --notes TEXT\n"
    "                   the field holds TEXT (an author: any of the three;\n"
    "                   the notes: any line), as the full-screen search finds it\n"
    "  --year YEAR      published in YEAR: 1990, 1990-1999, -1950 or 1990-\n"
    "  --in-stock, --discarded  not discarded; discarded\n"
    "  --keyword WORD   carries the dictionary's keyword WORD\n"
    "  --lent           is lent now (see tomel lend)\n"
    "  --isbn ISBN      has this ISBN: an ISBN-10, or an ISBN-13 beginning with 978,\n"
    "                   with or without hyphens\n"
    "  --not            the next condition must not hold\n"
    "                   (--title 猫 --not --publisher 岩波)\n"
    "  --any            any one condition is enough\n"
    "  --ignore-case    a equals A, ａ equals Ａ (otherwise as set in the options)\n"
    "  --ignore-width   full-width letters, digits and space equal half-width\n"
    "  --exact          neither: every byte as it stands\n"
    "  --sort KEY       number (default), title, author, publisher or year; texts\n"
    "                   in Shift-JIS code order (kana in gojūon order, kanji in\n"
    "                   JIS order), width and case folded; equal keys by number\n"
    "  -r, --reverse    the other way round\n";

const std::vector<QueryOption>& QueryOptions() {
  static const std::vector<QueryOption> options = BuildQueryOptions();
  return options;
}

// Goes through the options in the order given, which matters for --not: it waits, also across
// options such as --any, until the next condition takes it. The query is filled on the way, so
// after false it can hold a part of the conditions.
bool ParseBookQuery(const ParsedArgs& args, BookQuery& query, std::string& reason) {
  bool negate_next = false;
  for (const auto& [name, value] : args.options) {
    const int kind = KindOf(name);
    if (kind < 0) {
      if (name == "not") {
        if (negate_next) {
          reason = "--not --not: a condition is negated once";
          return false;
        }
        negate_next = true;
      } else if (name == "any") {
        query.any = true;
      } else if (name == "ignore-case") {
        query.ignore_case = true;
      } else if (name == "ignore-width") {
        query.ignore_width = true;
      } else if (name == "exact") {
        query.exact = true;
      } else if (name == "reverse") {
        query.reverse = true;
      } else if (name == "sort") {
        // Each --sort sets the key anew, so the last one given counts.
        static const std::pair<const char*, SortKey> keys[] = {{"number", SortKey::Number},
                                                               {"title", SortKey::Title},
                                                               {"author", SortKey::Author},
                                                               {"publisher", SortKey::Publisher},
                                                               {"year", SortKey::Year}};
        const std::string& wanted = value;
        auto it = std::find_if(std::begin(keys), std::end(keys),
                               [&](const auto& key) { return wanted == key.first; });
        if (it == std::end(keys)) {
          reason = "unknown sort key '" + value + "' (number, title, author, publisher or year)";
          return false;
        }
        query.sort = it->second;
      }
      continue;
    }
    QueryCondition c;
    c.kind = kind;
    c.negated = negate_next;
    negate_next = false;
    c.value = ArgumentText(value);
    // A value that is one of the options was most likely meant as one
    // (--notes --ignore-width TEXT): the text goes right after its option.
    if (kConditions[kind].value_name != nullptr && c.value.size() > 2 &&
        c.value.compare(0, 2, "--") == 0) {
      // The option's name without its dashes and without a value: --sort=title gives sort. When
      // there is no =, npos - 2 is still larger than any length, so substr takes all the rest.
      const std::string option = c.value.substr(2, c.value.find('=') - 2);
      for (const QueryOption& known : QueryOptions()) {
        if (option != known.name) continue;
        reason = "--" + name + " takes a " + kConditions[kind].value_name + " right after it; '" +
                 c.value + "' is an option (a text beginning with -- is given as --" + name +
                 "=TEXT)";
        return false;
      }
    }
    if (!kConditions[kind].parse(c, reason)) return false;
    query.conditions.push_back(std::move(c));
  }
  if (negate_next) {
    reason = "--not stands before the condition it negates";
    return false;
  }
  // Tested after the loop, so that the options exclude each other in whatever order they were
  // given.
  if (query.exact && (query.ignore_case || query.ignore_width)) {
    reason = "--exact excludes --ignore-case and --ignore-width";
    return false;
  }
  return true;
}

bool AddTextCondition(BookQuery& query, const std::string& utf8, std::string& reason) {
  QueryCondition c;
  c.kind = kFreeText;
  c.value = utf8;
  if (!kConditions[kFreeText].parse(c, reason)) return false;
  // The place in front does not change which books are found, since neither AND nor OR depends on
  // the order of the conditions. It only matters to KeptRecords, which takes the first condition
  // that fits.
  query.conditions.insert(query.conditions.begin(), std::move(c));
  return true;
}

// Goes by the value's name in the table, so a new row whose value is called TEXT counts as well.
bool IsTextCondition(const QueryCondition& condition) {
  const char* name = kConditions[condition.kind].value_name;
  return name != nullptr && std::strcmp(name, "TEXT") == 0;
}

// OPTION_ON keeps a difference of case or width, OPTION_OFF folds it away; what the query does not
// mention stays as the catalogue has it. ParseBookQuery refuses --exact together with the other
// two, so for a parsed query the order of these lines decides nothing.
Settings MatchSettings(const BookQuery& query, const Settings& catalogue) {
  Settings settings = catalogue;
  if (query.exact) settings.case_option = settings.width_option = OPTION_ON;
  if (query.ignore_case) settings.case_option = OPTION_OFF;
  if (query.ignore_width) settings.width_option = OPTION_OFF;
  return settings;
}

bool ResolveKeywords(BookQuery& query, const KeywordTable& keywords, std::string& reason) {
  for (QueryCondition& c : query.conditions) {
    if (std::strcmp(kConditions[c.kind].option, "keyword") != 0) continue;
    int found = -1;
    // Slots end below NO_KEYWORD, the byte that stands for no keyword. When the dictionary holds
    // the word twice, the first slot is taken.
    for (int slot = 0; slot < NO_KEYWORD && found < 0; ++slot)
      if (keywords.Text(slot) == c.sjis) found = slot;
    if (found < 0) {
      reason = "keyword '" + c.value + "' is not in the dictionary";
      return false;
    }
    c.keyword = static_cast<unsigned char>(found);
  }
  return true;
}

// The form for callers that need the numbers alone: -1 asks for no kept records. As in the form
// below, on_book ends the scan by returning false, and the result is still true; false from here
// means a file that could not be opened or read, named in error.
bool ForEachSelectedBook(const DataPaths& paths, const BookQuery& query, const Settings& settings,
                         int32_t count, const std::function<bool(int32_t)>& on_book,
                         std::string& error) {
  if (query.conditions.empty()) {
    for (int32_t n = 0; n < count; ++n)
      if (!on_book(n)) break;
    return true;
  }
  return ForEachSelectedBook(
      paths, query, settings, count, -1,
      [&on_book](int32_t n, std::string_view) { return on_book(n); }, error);
}

namespace {

// The records of one file that the scan of a stretch keeps for the books
// that pass one condition: those of the books it selects, when every
// selected book meets that condition.
class KeptRecords {
 public:
  // At most this many books a stretch (a megabyte of titles); the books
  // after them are read again by the caller.
  static constexpr std::size_t kMostBooks = 16384;

  // The condition whose books are kept: one not negated, that every
  // selected book meets (the only one, or one of conditions that all must
  // hold), whose tests all read the kept file. Without one nothing is kept.
  KeptRecords(const BookQuery& query, const std::vector<ConditionBits>& conditions,
              const std::vector<std::vector<std::string>>& condition_files, const std::string& path)
      : path_(path) {
    // Takes the first condition that fits. A book chosen by --any may have met only another
    // condition, and a negated condition is met by the books its tests do not mark, so neither
    // would keep the right records. A test on another file rules a condition out as well: its bits
    // may not be set yet when Take looks at them.
    for (std::size_t c = 0; c < conditions.size() && condition_ == nullptr; ++c) {
      const auto& files = condition_files[c];
      if (!conditions[c].negated && (!query.any || conditions.size() == 1) &&
          std::all_of(files.begin(), files.end(), [&](const std::string& f) { return f == path; }))
        condition_ = &conditions[c];
    }
  }

  // Take uses condition_ without a check, so it may only be called when this is true.
  bool Keeps(const FilePass& pass) const { return condition_ != nullptr && pass.path == path_; }
  void Clear() {
    numbers_.clear();
    bytes_.clear();
    next_ = 0;
  }
  // After the block's tests: the records of the books that pass the condition.
  void Take(RecordBlocks& blocks, int32_t records) {
    const auto size = static_cast<std::size_t>(blocks.RecordSize());
    const int32_t first = blocks.FirstRecord();
    auto take = [&](int32_t n) {
      // A full store stops without an error: Of then returns an empty view for the later books,
      // and the caller reads those itself.
      if (numbers_.size() == kMostBooks) return false;
      numbers_.push_back(n);
      bytes_.append(reinterpret_cast<const char*>(blocks.Data()) +
                        static_cast<std::size_t>(n - first) * size,
                    size);
      return true;
    };
    // The bits of a single test can be walked directly. With several, a book marked by two of them
    // must still be kept once, so each book is looked at in turn; both ways leave numbers_
    // ascending, which Of needs.
    if (condition_->parts.size() == 1) {
      condition_->parts[0]->ForEachSet(first, first + records, take);
    } else {
      for (int32_t n = first; n < first + records; ++n)
        if (std::any_of(condition_->parts.begin(), condition_->parts.end(),
                        [n](const auto& part) { return part->Test(n); }) &&
            !take(n))
          break;
    }
    size_ = size;
  }
  // The kept record of book n, asked for in ascending order; empty when
  // it was not kept.
  std::string_view Of(int32_t n) {
    while (next_ < numbers_.size() && numbers_[next_] < n) ++next_;
    // next_ only moves forward within a stretch. With books 3 and 8 kept, asking for 5 stops at 8
    // and returns an empty view, and 8 is still found when its turn comes.
    if (next_ == numbers_.size() || numbers_[next_] != n) return {};
    // The view points into bytes_, which is emptied for the next stretch, so on_book has to copy
    // what it wants to keep.
    return std::string_view(bytes_).substr(next_ * size_, size_);
  }

 private:
  const std::string path_;
  const ConditionBits* condition_ = nullptr;
  // Ascending; the record of numbers_[k] starts at k * size_ in bytes_.
  std::vector<int32_t> numbers_;
  std::string bytes_;
  std::size_t size_ = 0, next_ = 0;
};

}  // namespace

bool ForEachSelectedBook(const DataPaths& paths, const BookQuery& query, const Settings& settings,
                         int32_t count, int kept_file,
                         const std::function<bool(int32_t, std::string_view kept)>& on_book,
                         std::string& error) {
  if (count <= 0) return true;
  if (query.conditions.empty()) {
    for (int32_t n = 0; n < count; ++n)
      if (!on_book(n, {})) break;
    return true;
  }
  // Each condition's tests, and for each file the tests on it.
  Tests tests;
  std::vector<ConditionBits> conditions;
  std::vector<std::vector<std::string>> condition_files;
  std::vector<FilePass> files;
  for (const QueryCondition& c : query.conditions) {
    // The tests from this index on belong to the condition at hand, since its maker appends to the
    // list shared by all conditions.
    const std::size_t before = tests.size();
    kConditions[c.kind].tests(c, settings, tests);
    ConditionBits& bits = conditions.emplace_back(ConditionBits{c.negated, {}});
    auto& condition_paths = condition_files.emplace_back();
    for (std::size_t t = before; t < tests.size(); ++t) {
      bits.parts.push_back(std::make_unique<BookBits>(count));
      const std::string path = tests[t]->path(paths);
      condition_paths.push_back(path);
      // Conditions on the same file share one pass over it: --year and --discarded both test the
      // publisher file, which is then read once.
      auto pass = std::find_if(files.begin(), files.end(),
                               [&path](const FilePass& p) { return p.path == path; });
      if (pass == files.end()) {
        pass = files.insert(files.end(), FilePass{path, nullptr, {}});
        // Record size and fill come from the first test on a file, so tests that share a path have
        // to agree on both.
        pass->blocks = std::make_unique<RecordBlocks>(tests[t]->record_size(), tests[t]->fill());
        if (!pass->blocks->Open(path)) {
          error = path;
          return false;
        }
      }
      pass->tests.emplace_back(tests[t].get(), bits.parts.back().get());
    }
  }
  KeptRecords kept(query, conditions, condition_files,
                   kept_file >= 0 ? paths.record_files[static_cast<std::size_t>(kept_file)] : "");
  BookBits selected(count), one(count);
  for (int32_t first = 0; first < count; first += kStretchBooks) {
    const int32_t end = count - first > kStretchBooks ? first + kStretchBooks : count;
    for (ConditionBits& c : conditions)
      for (auto& part : c.parts) {
        part->Start(first);
        part->Fill(false);
      }
    kept.Clear();
    for (FilePass& pass : files) {
      if (!pass.blocks) continue;
      for (;;) {
        // Reads on from where the file stood, up to the end of the stretch, and gives 0 there.
        // Each file thus reaches the same book before the bits are combined, and goes on from it
        // in the next stretch.
        const int32_t records = pass.blocks->Next(end);
        if (records < 0) {
          error = pass.path;
          return false;
        }
        if (records == 0) break;
        for (auto& [test, bits] : pass.tests)
          test->Mark(pass.blocks->Data(), records, pass.blocks->FirstRecord(), *bits);
        // Must come after the tests, since Take picks the records by the bits they have just set
        // for this block.
        if (kept.Keeps(pass)) kept.Take(*pass.blocks, records);
      }
    }
    selected.Start(first);
    // The neutral start for what follows: all ones when the conditions are ANDed, all zeros when
    // they are ORed.
    selected.Fill(!query.any);
    one.Start(first);
    // The tests of a condition are ORed first and only then negated, so --not means that none of
    // them holds. If a title test marks books 1 and 2 and a negated publisher test marks 2 and 3,
    // the AND leaves book 1.
    for (const ConditionBits& c : conditions) {
      one.Fill(false);
      for (const auto& part : c.parts) one.Combine(*part, false, true);
      selected.Combine(one, c.negated, query.any);
    }
    // on_book has had enough: the remaining stretches are not read, and that is no error.
    if (!selected.ForEachSet(first, end, [&](int32_t n) { return on_book(n, kept.Of(n)); }))
      return true;
  }
  return true;
}

// When this holds, the order in which ForEachSelectedBook hands out the books is already the
// wanted one, without a list or a call of SortBooks.
bool SortedByNumber(const BookQuery& query) {
  return query.sort == SortKey::Number && !query.reverse;
}

bool SortBooks(const DataPaths& paths, const BookQuery& query, std::vector<int32_t>& numbers,
               std::string& error) {
  // numbers must be ascending, as SelectBooks fills it. An order by number is then at most a
  // reversal, and the keys below can be read in one pass through the file.
  if (query.sort == SortKey::Number || numbers.empty()) {
    if (query.reverse) std::reverse(numbers.begin(), numbers.end());
    return true;
  }
  // Each book's key, side by side: a folded text of the field's width, or
  // the year (a discarded book after every year).
  int file = FILE_TITLE, offset = 0, width = TITLE_WIDTH;
  if (query.sort == SortKey::Author) file = FILE_AUTHORS, width = AUTHOR_WIDTH;
  if (query.sort == SortKey::Publisher) file = FILE_PUBLISHER, width = PUBLISHER_WIDTH;
  // The year is stored in 2 bytes, but its key has 4, because the value given to a discarded book
  // needs more than 16 bits.
  if (query.sort == SortKey::Year) file = FILE_PUBLISHER, offset = PUBLISHER_WIDTH, width = 4;
  const auto key_size = static_cast<std::size_t>(width);
  // One block for all keys, that of the i-th book at i * key_size. It starts as zeros, so bytes
  // that a short text leaves unwritten compare as equal.
  std::string keys(numbers.size() * key_size, '\0');
  // Sorting folds case and width whatever the query or the catalogue says about matching.
  Settings folded;
  folded.case_option = folded.width_option = OPTION_OFF;
  RecordBlocks blocks(RECORD_SIZES[file], 0);
  if (!blocks.Open(paths.record_files[static_cast<std::size_t>(file)])) {
    error = paths.record_files[static_cast<std::size_t>(file)];
    return false;
  }
  // The last number is the largest, so nothing behind its record has to be read.
  const int32_t limit = numbers.empty() ? 0 : numbers.back() + 1;
  std::size_t i = 0;
  // i stays at the first book still without a key. A block that holds none of the wanted books
  // leaves it where it is, and the next block is read.
  for (int32_t records; i < numbers.size() && (records = blocks.Next(limit)) != 0;) {
    if (records < 0) {
      error = paths.record_files[static_cast<std::size_t>(file)];
      return false;
    }
    const int32_t block_end = blocks.FirstRecord() + records;
    for (; i < numbers.size() && numbers[i] < block_end; ++i) {
      const unsigned char* record = blocks.Data() +
                                    static_cast<std::size_t>(numbers[i] - blocks.FirstRecord()) *
                                        static_cast<std::size_t>(RECORD_SIZES[file]) +
                                    offset;
      char* key = keys.data() + i * key_size;
      if (query.sort == SortKey::Year) {
        const auto year = static_cast<int16_t>(record[0] | record[1] << 8);
        // Big-endian and offset, so that bytes compare as the years do.
        const uint32_t value =
            year == YEAR_DISCARDED ? 0x20000u : static_cast<uint32_t>(year + 0x8000);
        // The highest byte goes first, because memcmp decides at the first difference. 1990
        // becomes 0x87C6 and the key 00 00 87 C6; a discarded book has 00 02 00 00, above the
        // largest year, 00 00 FF FF.
        for (int b = 0; b < 4; ++b) key[b] = static_cast<char>(value >> (24 - 8 * b));
      } else {
        FoldForMatch(key, BoundedText(reinterpret_cast<const char*>(record), key_size), folded);
      }
    }
  }
  std::vector<std::size_t> order(numbers.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  const bool reverse = query.reverse;
  // The comparison is turned round rather than the finished list, so that books with equal keys
  // stay in ascending number with --reverse too. Only positions are moved; the keys stay where
  // they are.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const int c = std::memcmp(keys.data() + a * key_size, keys.data() + b * key_size, key_size);
    return reverse ? c > 0 : c < 0;
  });
  std::vector<int32_t> sorted(numbers.size());
  // order holds positions in numbers: for the books 4, 7, 9 the order 2, 0, 1 gives 9, 4, 7.
  for (std::size_t k = 0; k < order.size(); ++k) sorted[k] = numbers[order[k]];
  numbers.swap(sorted);
  return true;
}

// Collects the selected books in a list, which takes memory for each of them, unlike the scan
// itself. After false the list may hold a part of the books or be unsorted.
bool SelectBooks(const DataPaths& paths, const BookQuery& query, const Settings& settings,
                 int32_t count, std::vector<int32_t>& numbers, std::string& error) {
  numbers.clear();
  if (!ForEachSelectedBook(
          paths, query, settings, count,
          [&numbers](int32_t n) {
            numbers.push_back(n);
            return true;
          },
          error))
    return false;
  return SortBooks(paths, query, numbers, error);
}

std::string WantedIsbn(const std::string& given, std::string& reason) {
  std::string digits;
  // Hyphens and spaces are dropped wherever they stand, so the number of characters left tells an
  // ISBN-13 from an ISBN-10.
  for (char c : given)
    if (c != '-' && c != ' ') digits.push_back(c == 'x' ? 'X' : c);
  if (digits.size() == 13) {
    int sum = 0;
    bool sound = true;
    for (std::size_t i = 0; i < digits.size() && sound; ++i) {
      sound = digits[i] >= '0' && digits[i] <= '9';
      // The digits count 1 and 3 times in turn, and the sum must be a multiple of 10. For 979,
      // nine zeros and a 1 it is 9 + 21 + 9 + 1 = 40, so the number is sound.
      sum += (digits[i] - '0') * (i % 2 == 0 ? 1 : 3);
    }
    // Only a sound 979 number gets this message; all other input of 13 characters goes to
    // Isbn10FromIsbn13, which sets its own reason.
    if (sound && sum % 10 == 0 && digits.compare(0, 3, "979") == 0) {
      reason =
          "an ISBN-13 beginning with 979 has no ISBN-10, and the catalogue holds ISBN-10s only";
      return {};
    }
    return Isbn10FromIsbn13(digits, reason);
  }
  if (digits.size() == ISBN_WIDTH && CheckIsbn(digits.c_str()) == 1) return digits;
  // The number is refused by now, and this only chooses the message: ten characters of the right
  // kind must have failed on the check digit, while 123456789, one short, is told what an ISBN
  // looks like.
  bool shape = digits.size() == ISBN_WIDTH;
  for (std::size_t i = 0; shape && i < digits.size(); ++i)
    shape = (digits[i] >= '0' && digits[i] <= '9') || (i == 9 && digits[i] == 'X');
  reason = shape ? "wrong check digit"
                 : "an ISBN has 10 digits (the last may be X) or 13 beginning with 978";
  return {};
}

}  // namespace tomel
