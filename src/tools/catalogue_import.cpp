// tomel import: appends the books of a CSV file as one journalled save,
// every row checked, the file read as a stream.
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>

#include "console/sjis_table.h"
#include "keywords/keyword_file.h"
#include "shell/printable_text.h"
#include "store/catalogue_reader.h"
#include "store/isbn_dates.h"
#include "store/record_files.h"
#include "store/save_journal.h"
#include "tools/catalogue_rows.h"
#include "tools/command_line.h"
#include "tools/command_tools.h"
#include "tools/csv_reader.h"
#include "tools/import_columns.h"
#include "tools/import_file.h"
#include "tools/import_rows.h"
#include "tools/import_values.h"
#include "tools/rejects_target.h"

namespace tomel {
namespace {

// The bytes kept of one cell: more than any field of a book takes in any
// encoding (a note of 60 half-width kana is 180 bytes of UTF-8, a cell of
// six keywords or three authors a few hundred).
constexpr std::size_t kFieldCap = 4096;
// Record bytes gathered before they are written.
constexpr std::size_t kWriteBuffer = 1 << 20;

// Whether the C library can convert between the file's encodings and the
// catalogue's: without its conversion modules nothing can be read.
bool ConversionsLoad() {
  const char* pairs[][2] = {
      {"UTF-32LE", "UTF-8"}, {"CP932", "UTF-32LE"}, {"UTF-8", "CP932"}, {"UTF-32LE", "CP932"}};
  for (const auto& pair : pairs) {
    iconv_t cd = iconv_open(pair[0], pair[1]);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    iconv_close(cd);
  }
  return true;
}

// The books already seen, by ISBN or by title and first author: a 64-bit
// hash of each, its low bits as the place in a table sized once for every
// book there can be, its high 32 bits kept with the book's number (8 bytes
// a place), at most 16 MB. Two books are taken for the same only when both
// halves agree: on a million books a false report is about a
// one-in-a-thousand event.
class SeenBooks {
 public:
  explicit SeenBooks(uint64_t books) {
    std::size_t size = 1024;
    while (size * 3 < books * 4 && size < kMaxSlots) size *= 2;
    slots_.resize(size);
  }
  // The most books the table holds: beyond them, memory would grow with
  // the catalogue.
  uint64_t room() const { return slots_.size() / 8 * 7; }
  bool full() const { return full_; }

  static uint64_t Key(const BookRecord& book) {
    uint64_t h = 0xcbf29ce484222325ULL;
    auto add = [&](std::string_view bytes) {
      for (unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001b3ULL;
      }
    };
    if (CheckIsbn(book.isbn) == 1) {
      std::string isbn(book.isbn, ISBN_WIDTH);
      if (isbn[9] == 'x') isbn[9] = 'X';
      add("I");
      add(isbn);
    } else {
      add("T");
      add(BoundedText(book.title, TITLE_WIDTH));
      add(std::string_view("\0", 1));
      add(BoundedText(book.authors[0], AUTHOR_WIDTH));
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return h;
  }

  // The number of the book seen with this key, or 0 when there was none:
  // the key is then noted with number (while there is room).
  uint32_t FindOrAdd(uint64_t key, uint32_t number) {
    const uint32_t check = static_cast<uint32_t>(key >> 32);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = key & mask;; i = (i + 1) & mask) {
      Slot& s = slots_[i];
      if (s.number == 0) {
        if (used_ + 1 > room()) {
          full_ = true;
          return 0;
        }
        s = {check, number};
        ++used_;
        return 0;
      }
      if (s.check == check) return s.number;
    }
  }

 private:
  struct Slot {
    uint32_t check = 0;
    uint32_t number = 0;  // from 1; 0 for an empty place
  };
  static constexpr std::size_t kMaxSlots = std::size_t{1} << 21;  // 16 MB
  std::vector<Slot> slots_;
  std::size_t used_ = 0;
  bool full_ = false;
};

// The catalogue takes appends when its six files hold the same whole
// number of records.
bool Appendable(const CatalogueReader& reader) {
  for (const RecordFileState& file : reader.files())
    if (file.records != reader.count() || file.torn_bytes() != 0) return false;
  return true;
}

// Rows checked and books written, on a terminal's stderr, at most ten
// times a second; erased before any other line and at the end.
class Progress {
 public:
  Progress(std::FILE* err, bool shown) : err_(err), shown_(shown) {}
  void Update(int64_t rows, int64_t books) {
    if (!shown_ || (rows & 1023) != 0) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    std::fprintf(err_, "\r%lld rows checked, %lld books written, %.0f rows/s\033[K",
                 static_cast<long long>(rows), static_cast<long long>(books),
                 seconds > 0 ? static_cast<double>(rows) / seconds : 0.0);
    std::fflush(err_);
    on_screen_ = true;
  }
  void Erase() {
    if (!on_screen_) return;
    std::fputs("\r\033[K", err_);
    on_screen_ = false;
  }

 private:
  std::FILE* err_;
  bool shown_;
  bool on_screen_ = false;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last_ = start_;
};

// The rows that did not go in, with the header, as the user can mend and
// import them again: their bytes as the file holds them.
class Rejects {
 public:
  ~Rejects() {
    if (file_ != nullptr) std::fclose(file_);
  }
  bool Open(const RejectsTarget& target, std::string& reason) {
    const int fd = OpenRejectsTarget(target);
    if (fd >= 0 && (file_ = fdopen(fd, "wb")) == nullptr) ::close(fd);
    if (file_ == nullptr) reason = std::strerror(errno);
    return file_ != nullptr;
  }
  bool open() const { return file_ != nullptr; }
  // Copies bytes [begin, end) of the input; a last row gets a line end.
  void Copy(int fd, uint64_t begin, uint64_t end, bool whole_line = true) {
    if (file_ == nullptr) return;
    char buffer[1 << 14];
    char last = '\n';
    for (uint64_t at = begin; at < end;) {
      ssize_t got =
          pread(fd, buffer, std::min<uint64_t>(sizeof buffer, end - at), static_cast<off_t>(at));
      if (got <= 0) {
        ok_ = false;
        return;
      }
      if (std::fwrite(buffer, 1, static_cast<std::size_t>(got), file_) !=
          static_cast<std::size_t>(got))
        ok_ = false;
      last = buffer[got - 1];
      at += static_cast<uint64_t>(got);
    }
    if (whole_line && last != '\n' && last != '\r') std::fputs("\r\n", file_);
  }
  bool Close() {
    if (file_ == nullptr) return true;
    bool ok = ok_ && std::fflush(file_) == 0 && !std::ferror(file_);
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    return ok;
  }

 private:
  std::FILE* file_ = nullptr;
  bool ok_ = true;
};

// Gathers the record images of many books and writes them in large
// pieces into one journalled append, begun with the first book.
class BookWriter {
 public:
  // most: at least as many books as will be written.
  BookWriter(const DataPaths& paths, bool counted_empty, uint64_t most, FileOps& files)
      : append_(paths, files),
        counted_empty_(counted_empty),
        most_(static_cast<uint32_t>(std::min<uint64_t>(most, INT32_MAX))) {}
  ~BookWriter() { Abandon(); }

  bool Add(const BookRecord& book) {
    AppendBookImages(book, images_);
    ++books_;
    return images_[FILE_NOTES].size() < kWriteBuffer || Flush();
  }

  // Writes what is gathered; false when the append failed.
  bool Flush() {
    if (failed_) return false;
    if (images_[FILE_TITLE].empty()) return true;
    if (!begun_) {
      int32_t first = 0;
      const SaveResult begun = append_.Begin(first, counted_empty_, most_);
      if (begun != SAVE_DONE) {
        failed_ = true;
        full_ = begun == SAVE_FULL;
        return false;
      }
      begun_ = true;
    }
    if (!append_.Write(images_)) {
      append_.Abandon();
      failed_ = true;
      return false;
    }
    for (std::string& image : images_) image.clear();
    return true;
  }

  // The dictionary at path is saved with the books (see RecordAppend).
  void WithDictionary(const std::string& path) { append_.WithDictionary(path); }
  void SetDictionary(std::string bytes) { append_.SetDictionary(std::move(bytes)); }

  // SAVE_DONE, SAVE_UNSYNCED (the books are in; errno says why the
  // directory could not be synced) or SAVE_FAILED.
  SaveResult Finish() {
    if (!Flush()) return SAVE_FAILED;
    if (!begun_) return SAVE_DONE;
    begun_ = false;
    const SaveResult result = append_.Finish();
    if (result == SAVE_FAILED) failed_ = true;
    return result;
  }
  void Abandon() {
    if (begun_ && !failed_) append_.Abandon();
    begun_ = false;
    for (std::string& image : images_) image.clear();
  }
  int64_t books() const { return books_; }

 private:
  RecordAppend append_;
  bool counted_empty_;
  uint32_t most_;
  RecordImages images_;
  int64_t books_ = 0;
  bool begun_ = false, failed_ = false, full_ = false;
};

struct ImportOptions {
  bool dry_run = false, skip_faults = false, skip_duplicates = false;
  RowRules rules;
  std::optional<FileEncoding> encoding;
  std::optional<char> delimiter;
  std::vector<std::pair<std::string, std::string>> map;
  std::string rejects;
  bool rejects_force = false;
};

// The options from the command line; false after a usage error.
bool ReadOptions(const ToolIo& io, const ParsedArgs& args, ImportOptions& o, int& status) {
  o.dry_run = args.Has("dry-run");
  o.skip_faults = args.Has("skip-faults");
  o.skip_duplicates = args.Has("skip-duplicates");
  o.rules.add_keywords = args.Has("add-keywords");
  for (const std::string& value : args.Values("encoding")) {
    const std::string name = NormalColumnName(value);
    if (name == "utf8") {
      o.encoding = FileEncoding::UTF8;
    } else if (name == "cp932" || name == "shiftjis" || name == "sjis") {
      o.encoding = FileEncoding::CP932;
    } else {
      status = UsageError(io, "--encoding takes utf-8 or cp932, not '" + value + "'");
      return false;
    }
  }
  for (const std::string& value : args.Values("delimiter")) {
    if (value == "," || value == "comma") {
      o.delimiter = ',';
    } else if (value == ";" || value == "semicolon") {
      o.delimiter = ';';
    } else if (value == "\t" || value == "tab" || value == "TAB" || value == "\\t") {
      o.delimiter = '\t';
    } else {
      status = UsageError(io, "--delimiter takes comma, semicolon or tab, not '" + value + "'");
      return false;
    }
  }
  for (const std::string& value : args.Values("map")) {
    const std::size_t equals = value.rfind('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == value.size()) {
      status = UsageError(io, "--map takes COLUMN=FIELD, not '" + value + "'");
      return false;
    }
    o.map.emplace_back(value.substr(0, equals), value.substr(equals + 1));
  }
  for (const std::string& value : args.Values("missing-year")) {
    std::optional<int> year = value.size() == 4 ? ReadYear(value) : std::nullopt;
    if (!year) {
      status = UsageError(io, "--missing-year takes a year from 1901 to 9999, not '" + value + "'");
      return false;
    }
    o.rules.missing_year = year;
  }
  for (const std::string& value : args.Values("rejects")) o.rejects = value;
  o.rejects_force = args.Has("rejects-force");
  if (o.rejects_force && o.rejects.empty()) {
    status = UsageError(io, "--rejects-force goes with --rejects FILE");
    return false;
  }
  return true;
}

}  // namespace

int RunImport(const ToolIo& io, const ParsedArgs& args, const std::string& program_path) {
  if (args.operands.empty()) return UsageError(io, "no FILE to import");
  if (args.operands.size() > 2) return UsageError(io, "too many operands");
  ImportOptions options;
  int status = EXIT_DONE;
  if (!ReadOptions(io, args, options, status)) return status;
  const std::string& name = args.operands[0];
  const std::string directory = args.operands.size() > 1 ? args.operands[1] : "";
  const std::string shown = PrintableText(name);

  if (!ConversionsLoad()) {
    Complain(io,
             "the C library cannot convert between UTF-8 and CP932 (its conversion modules did "
             "not load); nothing was imported");
    return EXIT_TROUBLE;
  }
  ImportFile input;
  std::string reason;
  if (!input.Open(name, reason)) {
    Complain(io, name + ": " + reason);
    return EXIT_TROUBLE;
  }
  FileLook look;
  if (!LookAtFile(input.fd(), options.encoding != FileEncoding::UTF8, look, reason)) {
    Complain(io, name + ": " + reason);
    return EXIT_TROUBLE;
  }
  // A byte order mark or valid UTF-8 is UTF-8; anything else CP932.
  FileEncoding encoding = options.encoding.value_or(
      look.bom || !look.not_utf8 ? FileEncoding::UTF8 : FileEncoding::CP932);
  const std::optional<uint64_t> bad =
      encoding == FileEncoding::UTF8 ? look.not_utf8 : look.not_cp932;
  if (bad) {
    const int64_t line = LineOfOffset(input.fd(), *bad);
    const char* what = options.encoding ? (encoding == FileEncoding::UTF8 ? "UTF-8" : "CP932")
                       : look.bom       ? "UTF-8 (its byte order mark says it is)"
                                        : "UTF-8 or CP932 (Shift-JIS)";
    std::fprintf(io.err, "%s:%lld: the file is not valid %s from this line on\n", shown.c_str(),
                 static_cast<long long>(line), what);
    Complain(io, "nothing was imported");
    return EXIT_NO;
  }
  const uint64_t start = look.bom && encoding == FileEncoding::UTF8 ? 3 : 0;
  const char delimiter = options.delimiter.value_or(FindDelimiter(input.fd(), start));

  ToolCatalogue catalogue;
  if (!catalogue.Open(io, directory, program_path, true, !options.dry_run, status)) return status;
  // A directory made for books that did not go in goes again.
  auto forget_directory = [&] { catalogue.ForgetMadeDirectories(); };

  QuietRun run;
  struct stat st {};
  const bool dictionary_whole =
      catalogue.LoadDictionary(run) ||
      (lstat(catalogue.paths().keyword_file.c_str(), &st) != 0 && errno == ENOENT);
  if (!catalogue.LoadSettings(run))
    Complain(io, catalogue.paths().settings_file +
                     ": cannot be read; the default options are used (each book is stamped "
                     "with its registration date)");
  CatalogueReader reader;
  if (!catalogue.OpenRecords(io, reader)) return EXIT_TROUBLE;
  const int32_t first = reader.count();
  if (!Appendable(reader)) {
    Complain(io, "the record files do not agree ('tomel check' tells more); nothing was imported");
    return EXIT_TROUBLE;
  }

  Rejects rejects;
  RejectsTarget rejects_target;
  if (!options.rejects.empty()) {
    // Only a new file, or (forced) a plain file that is neither the file
    // being read nor any file of the catalogue's directory.
    const std::string refused = CheckRejectsTarget(options.rejects, options.rejects_force,
                                                   input.fd(), catalogue.paths(), rejects_target);
    if (!refused.empty()) {
      forget_directory();
      return UsageError(io, refused);
    }
  }

  // The header.
  CsvStream csv(input.fd(), start, delimiter, kFieldCap);
  auto header_fault = [&](int64_t line, const std::string& text) {
    std::fprintf(io.err, "%s:%lld: header: %s\n", shown.c_str(), static_cast<long long>(line),
                 PrintableText(text).c_str());
    Complain(io, "1 fault; nothing was imported");
    forget_directory();
    return EXIT_NO;
  };
  const CsvStream::Result head = csv.Next();
  if (head == CsvStream::READ_ERROR) {
    Complain(io, name + ": " + std::strerror(errno));
    forget_directory();
    return EXIT_TROUBLE;
  }
  if (head == CsvStream::END) return header_fault(1, "the file is empty");
  if (!csv.error().empty()) return header_fault(csv.line(), csv.error());
  const uint64_t header_begin = csv.begin(), header_end = csv.end();
  std::vector<std::string> header;
  for (std::size_t i = 0; i < csv.size(); ++i) {
    std::string text;
    if (encoding == FileEncoding::UTF8) {
      text.assign(csv.field(i));
    } else {
      std::size_t bad_bytes = 0;
      SjisTable::Get().ToUtf8(csv.field(i), text, bad_bytes);
    }
    header.push_back(std::string(Trimmed(text)));
  }
  std::vector<ColumnField> fields;
  if (!FieldsOfHeader(header, options.map, fields, reason)) {
    forget_directory();
    return UsageError(io, reason);
  }
  for (std::size_t i = 0; i < fields.size(); ++i)
    for (std::size_t k = 0; k < i; ++k)
      if (fields[i] == fields[k] && fields[i].field != Field::NONE &&
          fields[i].field != Field::UNREAD)
        return header_fault(
            1, "columns '" + header[k] + "' and '" + header[i] + "' are the same field");
  bool has_title = false;
  std::string ignored;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    has_title = has_title || fields[i].field == Field::TITLE;
    if (fields[i].field == Field::NONE)
      ignored += (ignored.empty() ? "'" : ", '") + header[i] + "'";
  }
  if (!has_title) return header_fault(1, "no title column");
  std::vector<bool> keep(fields.size());
  for (std::size_t i = 0; i < fields.size(); ++i)
    keep[i] = fields[i].field != Field::NONE && fields[i].field != Field::UNREAD;
  csv.Keep(keep);
  if (!ignored.empty()) Complain(io, "columns not read: " + ignored);
  // The rejects file is made at the first row it takes, with the header.
  auto reject = [&](uint64_t begin, uint64_t end) {
    if (options.rejects.empty()) return true;
    if (!rejects.open()) {
      if (!rejects.Open(rejects_target, reason)) return false;
      if (start == 3) rejects.Copy(input.fd(), 0, 3, false);
      rejects.Copy(input.fd(), header_begin, header_end);
    }
    rejects.Copy(input.fd(), begin, end);
    return true;
  };

  options.rules.encoding = encoding;
  options.rules.stamp = run.state.settings.date_option == OPTION_ON;
  options.rules.today = io.Today();
  options.rules.field_cap = kFieldCap;
  RowReader rows(header, fields, options.rules, run.state.keywords);

  // The books there are, to tell a book given twice.
  SeenBooks seen(static_cast<uint64_t>(first) + look.line_ends + 1);
  {
    BookRecord book{};
    for (int32_t n = 0; n < first; ++n) {
      std::string_view title, authors, isbn;
      if (!reader.Record(FILE_TITLE, n, title) || !reader.Record(FILE_AUTHORS, n, authors) ||
          !reader.Record(FILE_ISBN, n, isbn)) {
        Complain(io, "the record files cannot be read; nothing was imported");
        return EXIT_TROUBLE;
      }
      std::memcpy(book.title, title.data(), TITLE_WIDTH);
      std::memcpy(book.authors[0], authors.data(), AUTHOR_WIDTH);
      std::memcpy(book.isbn, isbn.data(), ISBN_WIDTH);
      seen.FindOrAdd(SeenBooks::Key(book), static_cast<uint32_t>(n) + 1);
    }
  }

  Progress progress(io.err, isatty(fileno(io.err)) && look.line_ends > 10000);
  // Every row but the header ends a line, or is the last one.
  BookWriter writer(catalogue.paths(), first == 0, look.line_ends, io.Files());
  // A dictionary the import may add words to is saved with the books.
  if (options.rules.add_keywords && dictionary_whole)
    writer.WithDictionary(catalogue.paths().keyword_file);
  std::vector<std::string_view> cells;
  std::vector<bool> cut;
  std::vector<RowFault> faults;
  BookRecord book{};
  int64_t rows_read = 0, books = 0, fault_rows = 0, fault_count = 0, duplicates = 0;
  int64_t isbn979 = 0;
  bool write_failed = false, read_failed = false, keywords_unread = false;
  bool rejects_failed = false;
  auto report = [&](int64_t line, const std::string& column, const std::string& text) {
    progress.Erase();
    std::fprintf(io.err, "%s:%lld: %s: %s\n", shown.c_str(), static_cast<long long>(line),
                 PrintableText(column).c_str(), PrintableText(text).c_str());
  };
  std::vector<bool> keyword_column(fields.size());
  for (std::size_t i = 0; i < fields.size(); ++i)
    keyword_column[i] = fields[i].field == Field::KEYWORD || fields[i].field == Field::KEYWORDS;
  for (;;) {
    const CsvStream::Result got = csv.Next();
    if (got == CsvStream::END) break;
    if (got == CsvStream::READ_ERROR) {
      read_failed = true;
      break;
    }
    if (csv.blank() && csv.error().empty()) continue;
    ++rows_read;
    faults.clear();
    bool is979 = false;
    if (!csv.error().empty()) {
      faults.push_back({"row", csv.error()});
    } else if (csv.size() != header.size()) {
      faults.push_back({"row", std::to_string(csv.size()) + " fields where the header has " +
                                   std::to_string(header.size())});
    } else {
      cells.resize(csv.size());
      cut.resize(csv.size());
      for (std::size_t i = 0; i < csv.size(); ++i) {
        cells[i] = csv.field(i);
        cut[i] = csv.cut(i);
        // A dictionary that could not be read whole names no keyword.
        if (!dictionary_whole && keyword_column[i] && !Trimmed(cells[i]).empty())
          keywords_unread = true;
      }
      if (keywords_unread) break;
      rows.Read(cells, cut, book, faults, is979);
    }
    if (!faults.empty()) {
      ++fault_rows;
      fault_count += static_cast<int64_t>(faults.size());
      for (const RowFault& f : faults) report(csv.line(), f.column, f.reason);
      if (!reject(csv.begin(), csv.end())) rejects_failed = true;
      // Without --skip-faults nothing goes in: what was written goes again.
      if (!options.skip_faults) writer.Abandon();
      continue;
    }
    const uint32_t number = static_cast<uint32_t>(first + books + 1);
    if (const uint32_t repeats = seen.FindOrAdd(SeenBooks::Key(book), number); repeats != 0) {
      ++duplicates;
      report(csv.line(), "row",
             "the same book as number " + std::to_string(repeats) +
                 (options.skip_duplicates ? " (left out)" : ""));
      if (options.skip_duplicates) {
        rows.ForgetRowWords();
        continue;
      }
    }
    if (books >= static_cast<int64_t>(INT32_MAX) - first) {
      progress.Erase();
      Complain(io, "the catalogue cannot hold that many books; nothing was imported");
      writer.Abandon();
      forget_directory();
      return EXIT_TROUBLE;
    }
    ++books;
    if (is979) ++isbn979;
    if (!options.dry_run && (fault_rows == 0 || options.skip_faults) && !write_failed &&
        !writer.Add(book))
      write_failed = true;
    progress.Update(rows_read, writer.books());
  }
  progress.Erase();

  auto numbers = [&](int64_t count) {
    return count == 0 ? std::string()
                      : " (numbers " + std::to_string(first + 1) + " to " +
                            std::to_string(first + count) + ")";
  };
  auto plural = [](int64_t n, const char* word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
  };
  auto give_up = [&](int code) {
    writer.Abandon();
    forget_directory();
    return code;
  };
  if (keywords_unread) {
    Complain(io, catalogue.paths().keyword_file +
                     ": the keyword dictionary could not be read whole; nothing was imported");
    return give_up(EXIT_TROUBLE);
  }
  if (read_failed) {
    Complain(io, name + ": " + std::strerror(errno) + "; nothing was imported");
    return give_up(EXIT_TROUBLE);
  }
  if (rejects_failed || !rejects.Close()) {
    Complain(io, options.rejects + ": could not be written; nothing was imported");
    return give_up(EXIT_TROUBLE);
  }
  if (fault_rows > 0 && !options.skip_faults) {
    Complain(io, plural(fault_count, "fault") + "; nothing was imported");
    return give_up(EXIT_NO);
  }
  if (isbn979 > 0)
    Complain(io, plural(isbn979, "book") +
                     " with an ISBN-13 beginning 979 (which has no ISBN-10 form): " +
                     (isbn979 == 1 ? "it stands" : "each stands") +
                     " in the first empty note line");
  if (seen.full())
    Complain(io, "repeated books were looked for among the first " + std::to_string(seen.room()) +
                     " books only");
  if (duplicates > 0)
    Complain(io, plural(duplicates, "row") + (duplicates == 1 ? " repeats" : " repeat") +
                     " a book" +
                     (options.skip_duplicates ? ", left out" : ", imported all the same"));
  if (fault_rows > 0)
    Complain(io, plural(fault_rows, "row") + " with faults left out" +
                     (options.rejects.empty() ? "" : ", written to " + options.rejects));
  const int done = fault_rows > 0 ? EXIT_NO : EXIT_DONE;
  if (options.dry_run) {
    std::fprintf(io.out, "%s would be appended%s\n", plural(books, "book").c_str(),
                 numbers(books).c_str());
    return give_up(OutputWritten(io) ? done : EXIT_TROUBLE);
  }
  if (write_failed) {
    Complain(io, "the record files could not be written; nothing was imported");
    return give_up(EXIT_TROUBLE);
  }
  // The new words go in with the books, in the same save.
  if (rows.dictionary_changed() && books > 0)
    writer.SetDictionary(KeywordFileText(run.state.keywords));
  const SaveResult saved = writer.Finish();
  if (saved == SAVE_FAILED) {
    Complain(io, std::string(rows.dictionary_changed() ? "the record files or the keyword "
                                                         "dictionary could not be written"
                                                       : "the record files could not be written") +
                     "; nothing was imported");
    forget_directory();
    return EXIT_TROUBLE;
  }
  const int unsynced_error = errno;
  std::fprintf(io.out, "%s appended%s\n", plural(books, "book").c_str(), numbers(books).c_str());
  if (books == 0) forget_directory();
  if (saved == SAVE_UNSYNCED) {
    Complain(io, "the books are in, but the catalogue's directory could not be put on disk "
                 "after the save (" + std::string(std::strerror(unsynced_error)) +
                 "); the next start or import puts it on disk");
    return EXIT_UNSYNCED;
  }
  return done;
}

}  // namespace tomel

namespace tomel {

const char kImportHelp[] =
    "Usage: tomel import [OPTION]... FILE [DIRECTORY]\n"
    "\n"
    "Appends the books of FILE, a CSV file with a header row, to the catalogue,\n"
    "all in one save: either every book goes in or none. FILE - reads standard\n"
    "input. DIRECTORY is made when missing.\n"
    "\n"
    "The file may be UTF-8 (with or without a byte order mark) or CP932\n"
    "(Shift-JIS), its fields separated by commas, semicolons or tabs, quoted as\n"
    "in RFC 4180. Columns are found by their names, in English or Japanese, as\n"
    "'tomel export', other catalogues, reading sites and spreadsheets name them\n"
    "(title/書名/タイトル, author/著者 (several names in one cell), publisher/\n"
    "出版社, year/出版年, isbn/isbn10/isbn13, keywords/tags/タグ, notes/備考,\n"
    "discarded, registered_on/date added/登録日 ...); other columns are named\n"
    "once and not read. ISBNs may be ISBN-13s, hyphenated, full width or\n"
    "written =\"...\"; years may be dates (1950/01/01) or era years (昭和42年).\n"
    "\n"
    "Every row is checked; each fault is reported as FILE:LINE: column: reason,\n"
    "and then nothing is written. A row that repeats a book (the same ISBN, or\n"
    "title and first author) is named and still imported.\n"
    "\n"
    "  --dry-run              check the rows only\n"
    "                           tomel import --dry-run books.csv ~/books\n"
    "  --encoding ENCODING    utf-8 or cp932 instead of telling by the bytes\n"
    "                           tomel import --encoding cp932 excel.csv ~/books\n"
    "  --delimiter SEP        comma, semicolon or tab instead of finding it\n"
    "                           tomel import --delimiter semicolon books.csv ~/books\n"
    "  --map COLUMN=FIELD     read COLUMN as FIELD (a column name import knows)\n"
    "                           tomel import --map 'My Shelf=keywords' books.csv ~/books\n"
    "  --missing-year YEAR    the year of a row without one\n"
    "                           tomel import --missing-year 2000 books.csv ~/books\n"
    "  --add-keywords         put keywords not in the dictionary into free slots\n"
    "                           tomel import --add-keywords books.csv ~/books\n"
    "  --skip-faults          import the sound rows, report the others\n"
    "                           tomel import --skip-faults books.csv ~/books\n"
    "  --rejects FILE         write the rows with faults, with the header, to FILE,\n"
    "                         a new file (one that exists is refused)\n"
    "                           tomel import --skip-faults --rejects fix.csv books.csv ~/books\n"
    "  --rejects-force        with --rejects: write over FILE when it is a plain file\n"
    "                         that is neither the file imported nor a file of the\n"
    "                         catalogue's directory\n"
    "  --skip-duplicates      leave out rows that repeat a book\n"
    "                           tomel import --skip-duplicates books.csv ~/books\n"
    "\n"
    "With --add-keywords the dictionary is part of the same save: it and the\n"
    "books are both old or both new, whenever the import stops.\n"
    "\n"
    "Exit status 0 when every row went in, 1 when a row had a fault (with\n"
    "--skip-faults the sound rows went in), 4 when the books went in but the\n"
    "directory could not be put on disk afterwards (the next start or import\n"
    "does it).\n";

}  // namespace tomel
