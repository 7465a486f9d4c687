// tomel check: whether the record files agree and hold sound values; with
// --repair, the mends that lose nothing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "console/sjis_table.h"
#include "keywords/keyword_table.h"
#include "shell/printable_text.h"
#include "store/catalogue_reader.h"
#include "store/file_ops.h"
#include "store/isbn_dates.h"
#include "store/record_files.h"
#include "store/save_journal.h"
#include "tools/catalogue_repair.h"
#include "tools/catalogue_rows.h"
#include "tools/check_report.h"
#include "tools/command_line.h"
#include "tools/command_tools.h"
#include "tools/record_links.h"

namespace tomel {
namespace {

constexpr char CTRL_Z = 0x1A;

// What one run of the check found.
struct Findings {
  std::vector<std::string> lines;  // the report
  int faults = 0;
  bool unreadable = false;
  bool dictionary = false;  // KEYWORD.DAT was found
  void Fault(std::string line) {
    lines.push_back(std::move(line));
    ++faults;
  }
};

// The dictionary as the program reads it, with a fault for each line over
// 20 bytes and each line that is not Shift-JIS.
void CheckDictionary(const DataPaths& paths, KeywordTable& table, Findings& found) {
  FileOps& ops = SystemFiles();
  const std::string name = FileName(paths, paths.keyword_file);
  int fd = OpenRegularFile(ops, paths.keyword_file);
  if (fd < 0) {
    found.lines.push_back(name + ": missing; keyword numbers not checked");
    return;
  }
  found.dictionary = true;
  std::string text;
  char chunk[4096];
  off_t offset = 0;
  for (;;) {
    ssize_t n = ReadUpTo(ops, fd, chunk, sizeof chunk, offset);
    if (n <= 0) {
      if (n < 0) {
        found.Fault(name + ": cannot be read");
        found.unreadable = true;
      }
      break;
    }
    offset += n;
    text.append(chunk, static_cast<std::size_t>(n));
    if (text.find(CTRL_Z) != std::string::npos) break;
  }
  ops.Close(fd);
  text = text.substr(0, text.find(CTRL_Z));
  std::erase(text, '\r');
  bool loading = true;  // the program stops loading at the first long line
  std::size_t start = 0;
  for (int slot = 0; slot < KEYWORD_SLOTS; ++slot) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) break;  // a last line without its end is not read
    std::string_view line = std::string_view(text).substr(start, end - start);
    const std::string where = name + ":" + std::to_string(slot + 1) + ": ";
    if (line.size() > KEYWORD_TEXT_WIDTH) {
      found.Fault(where + std::to_string(line.size()) + " bytes, at most 20" +
                  (loading ? " (Tomel reads no keyword from here on)" : ""));
      loading = false;
    } else {
      if (loading) std::copy(line.begin(), line.end(), table.slots[slot].data());
      if (SjisTable::Get().BadBytes(line) > 0)
        found.Fault(where + "bytes that form no Shift-JIS character");
    }
    start = end + 1;
  }
}

// Anything at all at the journal's name is reported: a whole journal waits
// to be undone; anything else keeps the repair from changing record files.
void CheckJournal(const DataPaths& paths, Findings& found) {
  const JournalFound journal = InspectJournal(paths);
  const std::string name = FileName(paths, JournalPath(paths));
  const std::string covers = journal.covers.empty() ? "" : " (" + journal.covers + ")";
  switch (journal.standing) {
    case JOURNAL_NONE:
      break;
    case JOURNAL_WHOLE:
      found.Fault(name + ": left by an interrupted save" + covers + ", not yet undone");
      break;
    case JOURNAL_DAMAGED:
      found.Fault(name + ": the journal of an interrupted save" + covers +
                  " is damaged and cannot be undone");
      break;
    case JOURNAL_NOT_A_FILE:
      found.Fault(name + ": something other than a journal stands there (" +
                  std::strerror(journal.problem.error) + "); nothing is repaired while it stands");
      break;
    case JOURNAL_UNREADABLE:
      found.Fault(name + ": cannot be read: " + std::strerror(journal.problem.error));
      found.unreadable = true;
      break;
  }
  // A restore stopped in the middle: the files may be half old, half
  // restored until a start finishes it.
  if (NameTaken(paths.directory + "TOMEL.RJL"))
    found.Fault("TOMEL.RJL: a restore stopped in the middle; the next start of Tomel or of any "
                "other command finishes it");
  // Damaged journals an earlier repair kept aside, for the user to look at.
  for (int i = 0; i < 100; ++i) {
    char ext[8];
    std::snprintf(ext, sizeof ext, i == 0 ? ".JBK" : ".J%02d", i);
    const std::string kept = paths.directory + "TOMEL" + ext;
    if (NameTaken(kept))
      found.lines.push_back(FileName(paths, kept) +
                            ": a damaged journal kept aside by an earlier repair");
  }
}

// Books whose six keyword bytes are all 0: keyword 1 in every place, which
// a book hardly ever carries, but what a file system gives for bytes it
// never wrote (a file whose length was kept and not its data). A book
// without keywords holds six 0xFF bytes.
struct ZeroKeywords {
  static constexpr int kNamed = 10;
  int64_t books = 0;
  std::string numbers;
  void Add(int32_t n) {
    if (++books <= kNamed) numbers += (books == 1 ? "" : ", ") + std::to_string(int64_t{n} + 1);
  }
  std::string Line(const std::string& file) const {
    return file + ": " + Plural(books, "book holds", "books hold") +
           " six zero bytes (keyword 1 in all six places), as a file system leaves bytes it "
           "never wrote; a book without keywords holds six 0xFF bytes: " +
           (books == 1 ? "book " : "books ") + numbers +
           (books > kNamed ? " and " + std::to_string(books - kNamed) + " more" : "");
  }
};

// Where each text of a book lies in its record file, in the report's order.
struct TextPlace {
  int file;
  int column;
  std::size_t offset, width;
};

constexpr std::array<TextPlace, 1 + AUTHOR_COUNT + 1 + NOTE_LINES> TextPlaces() {
  std::array<TextPlace, 1 + AUTHOR_COUNT + 1 + NOTE_LINES> places{};
  std::size_t at = 0;
  places[at++] = {FILE_TITLE, COL_TITLE, 0, TITLE_WIDTH};
  for (int i = 0; i < AUTHOR_COUNT; ++i)
    places[at++] = {FILE_AUTHORS, COL_AUTHOR1 + i, std::size_t(i) * AUTHOR_WIDTH, AUTHOR_WIDTH};
  places[at++] = {FILE_PUBLISHER, COL_PUBLISHER, 0, PUBLISHER_WIDTH};
  for (int i = 0; i < NOTE_LINES; ++i)
    places[at++] = {FILE_NOTES, COL_NOTE1 + i, std::size_t(i) * NOTE_WIDTH, NOTE_WIDTH};
  return places;
}

// The faults of one book's records: texts that are no Shift-JIS, an ISBN
// that fails its check, keyword numbers of empty dictionary slots.
class RecordScan {
 public:
  RecordScan(const KeywordTable& keywords, bool dictionary, Findings& found, ZeroKeywords& zeros)
      : found_(found), zeros_(zeros) {
    for (int k = 0; k < KEYWORD_SLOTS; ++k)
      empty_slot_[k] = dictionary && k != NO_KEYWORD && keywords.Text(k).empty();
  }

  // records: where each file's record of book n begins; at least 16 bytes
  // may be read behind each.
  void Book(int32_t n, const std::array<const char*, RECORD_FILES>& records) {
    Texts(n, records, std::make_index_sequence<kPlaces.size()>());
    const char* isbn = records[FILE_ISBN];
    if (std::memcmp(isbn, kNoIsbn, ISBN_WIDTH) != 0 && CheckIsbn(isbn) != 1) {
      std::string shown;
      std::size_t ignored = 0;
      table_.ToUtf8(BoundedText(isbn, ISBN_WIDTH), shown, ignored);
      found_.Fault(Head(n) + "isbn10: '" + shown + "' fails the ISBN-10 check");
    }
    const auto* k = reinterpret_cast<const unsigned char*>(records[FILE_KEYWORDS]);
    if (std::all_of(k, k + KEYWORD_COUNT, [](unsigned char b) { return b == 0; })) {
      zeros_.Add(n);
      return;
    }
    for (int i = 0; i < KEYWORD_COUNT; ++i)
      if (empty_slot_[k[i]])
        found_.Fault(Head(n) + names_[COL_KEYWORD1 + i] + ": keyword number " +
                     std::to_string(k[i] + 1) + " names an empty dictionary slot");
  }

 private:
  static constexpr char kNoIsbn[ISBN_WIDTH] = {};
  static constexpr auto kPlaces = TextPlaces();

  // Each text of the book, each place known when the program is built.
  template <std::size_t... kAt>
  void Texts(int32_t n, const std::array<const char*, RECORD_FILES>& records,
             std::index_sequence<kAt...>) {
    (Text<kPlaces[kAt]>(n, records), ...);
  }
  template <TextPlace kPlace>
  void Text(int32_t n, const std::array<const char*, RECORD_FILES>& records) {
    const char* field = records[kPlace.file] + kPlace.offset;
    if (field[0] != '\0' && !table_.FieldSoundPadded<kPlace.width>(field))
      found_.Fault(Head(n) + names_[kPlace.column] + ": bytes that form no Shift-JIS character");
  }
  static std::string Head(int32_t n) { return "book " + std::to_string(int64_t{n} + 1) + ": "; }

  Findings& found_;
  ZeroKeywords& zeros_;
  const SjisTable& table_ = SjisTable::Get();
  const std::array<std::string, COLUMN_COUNT>& names_ = ColumnNames();
  std::array<bool, KEYWORD_SLOTS> empty_slot_{};
};

// Copies of a book's records with room behind each to be read past.
class PaddedRecords {
 public:
  std::array<const char*, RECORD_FILES> Hold(const std::array<const char*, RECORD_FILES>& records) {
    std::array<const char*, RECORD_FILES> held;
    for (int file = 0; file < RECORD_FILES; ++file) {
      std::memcpy(bytes_[file].data(), records[file], RECORD_SIZES[file]);
      held[file] = bytes_[file].data();
    }
    return held;
  }

 private:
  static constexpr std::size_t kPadding = 16;
  static constexpr std::size_t kLongest = *std::max_element(RECORD_SIZES, RECORD_SIZES + RECORD_FILES);
  std::array<std::array<char, kLongest + kPadding>, RECORD_FILES> bytes_{};
};

// Every book's records where they lie in the reader's blocks, without a
// copy (but for the last of each block). false on a read error.
bool ScanRecords(CatalogueReader& reader, const KeywordTable& keywords, Findings& found,
                 ZeroKeywords& zeros) {
  RecordScan scan(keywords, found.dictionary, found, zeros);
  PaddedRecords last;
  std::array<std::string_view, RECORD_FILES> runs;
  std::array<const char*, RECORD_FILES> records;
  for (int32_t n = 0; n < reader.count();) {
    int32_t books = reader.count() - n;
    for (int file = 0; file < RECORD_FILES; ++file) {
      if (!reader.Run(file, n, runs[file])) return false;
      books = std::min<int32_t>(books, static_cast<int32_t>(runs[file].size() / RECORD_SIZES[file]));
    }
    for (int32_t i = 0; i < books; ++i, ++n) {
      for (int file = 0; file < RECORD_FILES; ++file)
        records[file] = runs[file].data() + static_cast<std::size_t>(i) * RECORD_SIZES[file];
      // The last records of a run have nothing behind them to be read.
      if (i == books - 1) records = last.Hold(records);
      scan.Book(n, records);
    }
  }
  return true;
}

void CheckBooks(const DataPaths& paths, const KeywordTable& keywords, Findings& found) {
  // The files' pages are looked at where they lie, 32,768 books (some
  // 22 MB) at a time.
  CatalogueReader reader(32768, CatalogueReader::Blocks::kMapped);
  std::string error;
  if (!reader.Open(paths, error)) {
    found.Fault(FileName(paths, error) + ": cannot be read");
    found.unreadable = true;
    return;
  }
  const auto& files = reader.files();
  int64_t shortest = INT64_MAX, longest = 0;
  for (int i = 0; i < RECORD_FILES; ++i) {
    const RecordFileState& f = files[i];
    std::string line = FileName(paths, paths.record_files[i]);
    line.resize(std::max<std::size_t>(line.size(), 12), ' ');
    if (!f.exists) {
      line += "missing";
    } else {
      line += Plural(f.records, "record", "records");
      if (f.torn_bytes() > 0)
        line += " and a torn record of " + Plural(f.torn_bytes(), "byte", "bytes");
    }
    found.lines.push_back(line);
    shortest = std::min(shortest, f.records);
    longest = std::max(longest, f.records);
  }
  bool all_missing = true;
  for (const RecordFileState& f : files) all_missing = all_missing && !f.exists;
  bool torn = false;
  for (const RecordFileState& f : files) torn = torn || f.torn_bytes() > 0;
  if (shortest != longest)
    found.Fault("the record files disagree: from " + Plural(shortest, "record", "records") +
                " to " + std::to_string(longest) + "; Tomel counts " +
                Plural(reader.count(), "book", "books") + " by " +
                FileName(paths, paths.record_files[FILE_TITLE]));
  if (torn) found.Fault("a torn last record (a save cut short)");
  if (all_missing) found.lines.push_back("no books yet");
  for (std::string& line : RecordFileLinks(paths)) found.Fault(std::move(line));

  CheckJournal(paths, found);

  ZeroKeywords zeros;
  if (!ScanRecords(reader, keywords, found, zeros)) {
    found.Fault("the record files cannot be read");
    found.unreadable = true;
    return;
  }
  if (!reader.Intact()) {
    found.Fault("a record file was cut short while it was checked; check again");
    found.unreadable = true;
    return;
  }
  if (zeros.books > 0) found.Fault(zeros.Line(FileName(paths, paths.record_files[FILE_KEYWORDS])));
}

Findings Check(const DataPaths& paths) {
  Findings found;
  KeywordTable keywords;
  std::vector<std::string> dictionary_lines;
  {
    Findings dictionary;
    CheckDictionary(paths, keywords, dictionary);
    found.dictionary = dictionary.dictionary;
    CheckBooks(paths, keywords, found);
    found.lines.insert(found.lines.end(), dictionary.lines.begin(), dictionary.lines.end());
    found.faults += dictionary.faults;
    found.unreadable = found.unreadable || dictionary.unreadable;
  }
  return found;
}

}  // namespace

int CheckCatalogue(const DataPaths& paths, std::vector<std::string>& report) {
  Findings found = Check(paths);
  report = std::move(found.lines);
  return found.unreadable ? -1 : found.faults;
}

int RunCheck(const ToolIo& io, const ParsedArgs& args, const std::string& program_path) {
  if (args.operands.size() > 1) return UsageError(io, "too many operands");
  const bool repair = args.Has("repair");
  if (args.Has("trust-title") && !repair) return UsageError(io, "--trust-title goes with --repair");
  ToolCatalogue catalogue;
  int status = EXIT_DONE;
  if (!catalogue.Open(io, args.operands.empty() ? "" : args.operands[0], program_path, false, false,
                      status))
    return status;
  const DataPaths& paths = catalogue.paths();

  Findings found = Check(paths);
  if (repair && found.faults > 0) {
    for (const std::string& line : found.lines)
      std::fprintf(io.out, "%s\n", PrintableText(line).c_str());
    const RepairOutcome done = RepairCatalogue(paths, io, args.Has("trust-title"));
    found = Check(paths);
    for (const std::string& line : done.lasting) found.Fault(line);
    std::fprintf(io.out, "after the repair:\n");
    if (!done.ok) found.unreadable = true;
  }
  for (const std::string& line : found.lines)
    std::fprintf(io.out, "%s\n", PrintableText(line).c_str());
  if (found.faults == 0)
    std::fprintf(io.out, "sound\n");
  else
    std::fprintf(io.out, "%s\n", Plural(found.faults, "fault", "faults").c_str());
  if (!OutputWritten(io) || found.unreadable) return EXIT_TROUBLE;
  return found.faults == 0 ? EXIT_DONE : EXIT_NO;
}

}  // namespace tomel
