// tomel search: the books that match a text or keywords, every one of them,
// found by the full-screen search's own scans; or the books with an ISBN.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "console/codec.h"
#include "console/sjis_table.h"
#include "keywords/keyword_table.h"
#include "search/keyword_search.h"
#include "search/record_blocks.h"
#include "search/text_search.h"
#include "shell/data_paths.h"
#include "store/catalogue_reader.h"
#include "store/isbn_dates.h"
#include "store/record_files.h"
#include "tools/catalogue_rows.h"
#include "tools/command_line.h"
#include "tools/command_tools.h"
#include "tools/loan_note.h"

namespace tomel {
namespace {

constexpr int32_t kStretchBooks = SEARCH_STRETCH_BOOKS;

// Appends a text column. Tabs and line ends inside a text would break the
// line; they go out as blanks. Any other control would act on the terminal;
// it shows as '?' (the conversion's UTF-8 is always well formed, so only
// C0, DEL and C1 need looking for).
void AppendColumn(std::string& line, std::string_view sjis, std::size_t& bad_bytes) {
  const std::size_t start = line.size();
  SjisTable::Get().ToUtf8(sjis, line, bad_bytes);
  std::size_t to = start;
  for (std::size_t from = start; from < line.size(); ++from) {
    const auto c = static_cast<unsigned char>(line[from]);
    if (c == '\t' || c == '\n' || c == '\r') {
      line[to++] = ' ';
    } else if (c < 0x20 || c == 0x7F) {
      line[to++] = '?';
    } else if (c == 0xC2 && from + 1 < line.size() &&
               static_cast<unsigned char>(line[from + 1]) <= 0x9F) {
      line[to++] = '?';  // U+0080 to U+009F
      ++from;
    } else {
      line[to++] = static_cast<char>(c);
    }
  }
  line.resize(to);
}

// The result lines, written out as they fill.
class HitWriter {
 public:
  HitWriter(const ToolIo& io, CatalogueReader& reader) : io_(io), reader_(reader) {}

  // The line of book n: number, title and first author. false when the
  // record files cannot be read.
  bool Add(int32_t n) {
    std::string_view title, authors;
    if (!reader_.Record(FILE_TITLE, n, title) || !reader_.Record(FILE_AUTHORS, n, authors))
      return false;
    ++found_;
    out_ += std::to_string(static_cast<int64_t>(n) + 1);
    out_ += '\t';
    AppendColumn(out_, FieldText(title, 0, TITLE_WIDTH), bad_bytes_);
    out_ += '\t';
    AppendColumn(out_, FieldText(authors, 0, AUTHOR_WIDTH), bad_bytes_);
    out_ += '\n';
    if (out_.size() >= (1 << 16)) {
      std::fwrite(out_.data(), 1, out_.size(), io_.out);
      out_.clear();
    }
    return true;
  }

  // Writes the rest out and says what is to be said; the exit status.
  int Finish() {
    std::fwrite(out_.data(), 1, out_.size(), io_.out);
    if (!OutputWritten(io_)) return EXIT_TROUBLE;
    if (bad_bytes_ > 0)
      Complain(io_, std::to_string(bad_bytes_) +
                        " bytes that form no Shift-JIS character written as U+FFFD");
    return found_ > 0 ? EXIT_DONE : EXIT_NO;
  }

 private:
  const ToolIo& io_;
  CatalogueReader& reader_;
  std::string out_;
  std::size_t bad_bytes_ = 0;
  int64_t found_ = 0;
};

int CannotRead(const ToolIo& io) {
  Complain(io, "the record files cannot be read");
  return EXIT_TROUBLE;
}

// The ISBN-10 the catalogue would hold for an ISBN given as ISBN-10 or as a
// 978 ISBN-13, with or without hyphens and spaces; empty with the reason
// when there is none.
std::string WantedIsbn(const std::string& given, std::string& reason) {
  std::string digits;
  for (char c : given)
    if (c != '-' && c != ' ') digits.push_back(c == 'x' ? 'X' : c);
  if (digits.size() == 13) {
    int sum = 0;
    bool sound = true;
    for (std::size_t i = 0; i < digits.size() && sound; ++i) {
      sound = digits[i] >= '0' && digits[i] <= '9';
      sum += (digits[i] - '0') * (i % 2 == 0 ? 1 : 3);
    }
    if (sound && sum % 10 == 0 && digits.compare(0, 3, "979") == 0) {
      reason =
          "an ISBN-13 beginning with 979 has no ISBN-10, and the catalogue holds ISBN-10s only";
      return {};
    }
    return Isbn10FromIsbn13(digits, reason);
  }
  if (digits.size() == ISBN_WIDTH && CheckIsbn(digits.c_str()) == 1) return digits;
  bool shape = digits.size() == ISBN_WIDTH;
  for (std::size_t i = 0; shape && i < digits.size(); ++i)
    shape = (digits[i] >= '0' && digits[i] <= '9') || (i == 9 && digits[i] == 'X');
  reason = shape ? "wrong check digit"
                 : "an ISBN has 10 digits (the last may be X) or 13 beginning with 978";
  return {};
}

// Every book whose stored ISBN is isbn10 (an X stored small matches too).
int SearchIsbn(const ToolIo& io, const DataPaths& paths, const std::string& isbn10,
               CatalogueReader& reader) {
  HitWriter writer(io, reader);
  const int32_t count = reader.count();
  if (count > 0) {
    RecordBlocks blocks(ISBN_WIDTH, 0);
    if (!blocks.Open(paths.record_files[FILE_ISBN])) return CannotRead(io);
    for (;;) {
      const int32_t records = blocks.Next(count);
      if (records < 0) return CannotRead(io);
      if (records == 0) break;
      const unsigned char* bytes = blocks.Data();
      for (int32_t r = 0; r < records; ++r) {
        const unsigned char* isbn = bytes + static_cast<std::size_t>(r) * ISBN_WIDTH;
        if (std::memcmp(isbn, isbn10.data(), ISBN_WIDTH - 1) != 0) continue;
        const auto last =
            static_cast<char>(isbn[ISBN_WIDTH - 1] == 'x' ? 'X' : isbn[ISBN_WIDTH - 1]);
        if (last != isbn10[ISBN_WIDTH - 1]) continue;
        if (!writer.Add(blocks.FirstRecord() + r)) return CannotRead(io);
      }
    }
  }
  return writer.Finish();
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A bit per book of one stretch.
class BookBits {
 public:
  explicit BookBits(int32_t books)
      : words_(static_cast<std::size_t>(std::min(books, kStretchBooks) + 63) / 64) {}
  void Clear() { std::fill(words_.begin(), words_.end(), 0); }
  void SetAll() { std::fill(words_.begin(), words_.end(), ~uint64_t{0}); }
  void Set(int32_t i) { words_[static_cast<std::size_t>(i) / 64] |= uint64_t{1} << (i % 64); }
  bool Test(int32_t i) const {
    return (words_[static_cast<std::size_t>(i) / 64] >> (i % 64) & 1) != 0;
  }
  void KeepOnly(const BookBits& other) {
    for (std::size_t w = 0; w < words_.size(); ++w) words_[w] &= other.words_[w];
  }

 private:
  std::vector<uint64_t> words_;
};

}  // namespace

void AppendTsvText(std::string& line, std::string_view sjis, std::size_t& bad_bytes) {
  AppendColumn(line, sjis, bad_bytes);
}

int RunSearch(const ToolIo& io, const ParsedArgs& args, const std::string& program_path) {
  std::vector<TextField> fields;
  if (args.Has("title")) fields.push_back(TextField::Title);
  if (args.Has("author")) fields.push_back(TextField::Author);
  if (args.Has("notes")) fields.push_back(TextField::Note);
  if (fields.size() > 1) return UsageError(io, "--title, --author and --notes exclude each other");
  std::vector<std::string> words;
  for (const std::string& word : args.Values("keyword")) words.push_back(ArgumentText(word));
  if (words.size() > SEARCH_KEYWORD_SLOTS) return UsageError(io, "at most three keywords");
  const std::vector<std::string> isbns = args.Values("isbn");
  const bool lent = args.Has("lent");  // only the books lent now
  const auto& operands = args.operands;
  if (operands.size() > 2) return UsageError(io, "too many operands");

  std::string isbn10;
  if (!isbns.empty()) {
    if (isbns.size() > 1) return UsageError(io, "one --isbn at a time");
    if (!fields.empty() || !words.empty())
      return UsageError(io, "--isbn excludes --title, --author, --notes and --keyword");
    if (lent) return UsageError(io, "--isbn excludes --lent");
    if (operands.size() > 1) return UsageError(io, "with --isbn the one operand is the DIRECTORY");
    std::string reason;
    isbn10 = WantedIsbn(isbns[0], reason);
    if (isbn10.empty()) return UsageError(io, "ISBN '" + isbns[0] + "': " + reason);
  }

  // With keywords or an ISBN a lone operand is the directory; without, it
  // is the text.
  std::string text, directory;
  if (!isbns.empty()) {
    if (!operands.empty()) directory = operands[0];
  } else if (words.empty() && !lent) {
    if (operands.empty()) return UsageError(io, "no TEXT to search for");
    text = ArgumentText(operands[0]);
    if (operands.size() > 1) directory = operands[1];
  } else if (operands.size() == 1) {
    directory = operands[0];
  } else if (operands.size() == 2) {
    text = ArgumentText(operands[0]);
    directory = operands[1];
  }
  // A directory given alone is searched for as a text: say so, and how to
  // search the catalogue there.
  if (words.empty() && !lent && isbns.empty() && operands.size() == 1 &&
      IsDirectory(operands[0])) {
    const std::string& path = operands[0];
    Complain(io, "'" + path + "' is taken as the TEXT, searched for in the catalogue in " +
                     ProgramDirectory(program_path));
    Complain(io, "to search the catalogue in '" + path +
                     "', give the text before it: tomel search TEXT " + path);
  }
  if (!fields.empty() && text.empty()) return UsageError(io, "no TEXT to search for");
  std::string key;
  if (!text.empty()) {
    // Converted as the screen's search prompt converts what is typed.
    if (!TryUtf8ToSjis(text, key))
      return UsageError(io, "TEXT holds a character without a Shift-JIS form");
    const std::size_t longest = fields.size() == 1 && fields[0] == TextField::Author ? 32 : 60;
    if (key.size() > longest)
      return UsageError(io, "TEXT is " + std::to_string(key.size()) +
                                " bytes in Shift-JIS; the search takes at most " +
                                std::to_string(longest));
  }
  if (fields.empty()) fields = {TextField::Title, TextField::Author, TextField::Note};

  ToolCatalogue catalogue;
  int status = EXIT_DONE;
  if (!catalogue.Open(io, directory, program_path, false, true, status, false)) return status;
  CatalogueReader reader;
  if (!isbn10.empty()) {
    if (!catalogue.OpenRecords(io, reader)) return EXIT_TROUBLE;
    return SearchIsbn(io, catalogue.paths(), isbn10, reader);
  }
  QuietRun run;
  catalogue.LoadDictionary(run);
  catalogue.LoadSettings(run);
  Settings settings = run.state.settings;
  if (args.Has("ignore-case")) settings.case_option = OPTION_OFF;
  if (args.Has("ignore-width")) settings.width_option = OPTION_OFF;

  std::vector<unsigned char> keywords;
  for (const std::string& word : words) {
    std::string sjis = Utf8ToSjis(word);
    int found = -1;
    for (int slot = 0; slot < NO_KEYWORD && found < 0; ++slot)
      if (!sjis.empty() && run.state.keywords.Text(slot) == sjis) found = slot;
    if (found < 0) {
      Complain(io, "keyword '" + word + "' is not in the dictionary");
      return EXIT_USAGE;
    }
    keywords.push_back(static_cast<unsigned char>(found));
  }

  if (!catalogue.OpenRecords(io, reader)) return EXIT_TROUBLE;
  const int32_t count = reader.count();
  const DataPaths& paths = catalogue.paths();
  HitWriter writer(io, reader);
  // Each stretch of books in turn: the text in any field, then the
  // keywords, then the lines of the books that passed both.
  BookBits hits(count), carries(keywords.empty() ? 0 : count);
  for (int32_t first = 0; first < count; first += kStretchBooks) {
    const int32_t end = count - first > kStretchBooks ? first + kStretchBooks : count;
    auto mark = [first](BookBits& bits) {
      return [&bits, first](int32_t n) {
        bits.Set(n - first);
        return true;
      };
    };
    if (text.empty()) {
      hits.SetAll();
    } else {
      hits.Clear();
      for (TextField field : fields)
        if (ForEachTextMatch(paths, field, key, settings, first, end, mark(hits)) != 0)
          return CannotRead(io);
    }
    if (!keywords.empty()) {
      carries.Clear();
      if (ForEachKeywordMatch(paths, keywords.data(), static_cast<int>(keywords.size()), first, end,
                              mark(carries)) != 0)
        return CannotRead(io);
      hits.KeepOnly(carries);
    }
    for (int32_t n = first; n < end; ++n) {
      if (!hits.Test(n - first)) continue;
      if (lent) {
        std::string_view notes;
        if (!reader.Record(FILE_NOTES, n, notes)) return CannotRead(io);
        if (CurrentLoanLine(notes) < 0) continue;
      }
      if (!writer.Add(n)) return CannotRead(io);
    }
  }
  return writer.Finish();
}

}  // namespace tomel
