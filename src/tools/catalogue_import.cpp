// tomel import: appends the books of a CSV file as one journalled save,
// every row checked, the file read as a stream.
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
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
#include "tools/repeat_key.h"

namespace tomel {
namespace {

// The bytes kept of one cell: more than any field of a book takes in any
// encoding (a note of 60 half-width kana is 180 bytes of UTF-8, a cell of
// six keywords or three authors a few hundred).
constexpr std::size_t kFieldCap = 4096;
// The bytes the encoding is first told from.
constexpr std::size_t kFirstBlock = 1 << 18;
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

// The books already seen, by their repeat key (repeat_key.h): a 64-bit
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
  // Whether the table has the most places it can have.
  bool largest() const { return slots_.size() == kMaxSlots; }

  static uint64_t Key(const BookRecord& book) { return RepeatHash(book); }

  // Brings the key's first place near, for a FindOrAdd to come.
  void Expect(uint64_t key) const { __builtin_prefetch(&slots_[key & (slots_.size() - 1)]); }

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

// What stderr is to get while the encoding stands on the first block
// only: held back until the whole file has been read and has borne the
// encoding out (then written as it is), or dropped when it did not (the
// import then runs again with the encoding the whole file gives). Past
// kMost bytes held, full() is asked to settle it at once.
class HeldOutput {
 public:
  explicit HeldOutput(std::FILE* to) : to_(to) {
    cookie_io_functions_t calls{};
    calls.write = [](void* self, const char* bytes, std::size_t n) -> ssize_t {
      static_cast<HeldOutput*>(self)->Take(bytes, n);
      return static_cast<ssize_t>(n);
    };
    file_ = fopencookie(this, "w", calls);
    if (file_ != nullptr) std::setvbuf(file_, nullptr, _IONBF, 0);
  }
  ~HeldOutput() {
    if (file_ != nullptr) std::fclose(file_);
  }
  HeldOutput(const HeldOutput&) = delete;
  HeldOutput& operator=(const HeldOutput&) = delete;
  // nullptr when no such stream could be made.
  std::FILE* file() const { return file_; }
  void OnFull(std::function<void()> full) { full_ = std::move(full); }
  // What was held goes out, and all that comes after it.
  void Pass() {
    passing_ = true;
    std::fwrite(held_.data(), 1, held_.size(), to_);
    held_.clear();
    held_.shrink_to_fit();
  }
  void Drop() {
    dropping_ = true;
    held_.clear();
    held_.shrink_to_fit();
  }

 private:
  static constexpr std::size_t kMost = 1 << 20;
  void Take(const char* bytes, std::size_t n) {
    if (passing_) {
      std::fwrite(bytes, 1, n, to_);
    } else if (!dropping_) {
      held_.append(bytes, n);
      if (held_.size() > kMost && full_) full_();
    }
  }
  std::FILE* to_;
  std::FILE* file_ = nullptr;
  std::function<void()> full_;
  std::string held_;
  bool passing_ = false, dropping_ = false;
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
  // Closes and removes a file made anew (an import that runs again).
  void Unmake(const RejectsTarget& target) {
    if (file_ == nullptr) return;
    std::fclose(file_);
    file_ = nullptr;
    if (!target.existed) unlink(target.path.c_str());
  }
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

// Gathers the record images of many books in buffers of its own (each
// book's put there straight, at its place) and writes them in large pieces
// into one journalled append, begun with the first book.
class BookWriter {
 public:
  // most: at least as many books as will be written.
  BookWriter(const DataPaths& paths, bool counted_empty, uint64_t most, FileOps& files)
      : append_(paths, files),
        counted_empty_(counted_empty),
        most_(static_cast<uint32_t>(std::min<uint64_t>(most, INT32_MAX))) {}
  ~BookWriter() { Abandon(); }

  bool Add(const BookRecord& book) {
    if (buffers_[0] == nullptr)
      for (int i = 0; i < RECORD_FILES; ++i)
        buffers_[i] = std::make_unique_for_overwrite<char[]>(kBooksAtOnce * Size(i));
    std::array<char*, RECORD_FILES> to{};
    for (int i = 0; i < RECORD_FILES; ++i) to[i] = buffers_[i].get() + gathered_ * Size(i);
    PutBookImages(book, to);
    ++books_;
    return ++gathered_ < kBooksAtOnce || Flush();
  }

  // Writes what is gathered; false when the append failed.
  bool Flush() {
    if (failed_) return false;
    if (gathered_ == 0) return true;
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
    RecordViews images;
    for (int i = 0; i < RECORD_FILES; ++i) images[i] = {buffers_[i].get(), gathered_ * Size(i)};
    if (!append_.Write(images)) {
      append_.Abandon();
      failed_ = true;
      return false;
    }
    gathered_ = 0;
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
    gathered_ = 0;
  }
  int64_t books() const { return books_; }

 private:
  static std::size_t Size(int file) { return static_cast<std::size_t>(RECORD_SIZES[file]); }
  // The books gathered before they are written: a note file's image of
  // kWriteBuffer bytes or more.
  static constexpr std::size_t kBooksAtOnce =
      (kWriteBuffer + RECORD_SIZES[FILE_NOTES] - 1) / RECORD_SIZES[FILE_NOTES];

  RecordAppend append_;
  bool counted_empty_;
  uint32_t most_;
  std::array<std::unique_ptr<char[]>, RECORD_FILES> buffers_;
  std::size_t gathered_ = 0;
  int64_t books_ = 0;
  bool begun_ = false, failed_ = false, full_ = false;
};

struct ImportOptions {
  bool dry_run = false, skip_faults = false, skip_duplicates = false;
  RowRules rules;
  std::optional<FileEncoding> encoding;
  std::optional<char> delimiter;
  std::vector<std::pair<std::string, std::string>> map;
  std::vector<std::string> columns;  // --columns: the names of the file's columns
  std::string rejects;
  bool rejects_force = false;
  std::string report;  // --report: every change as CSV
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
    } else if (name == "latin1" || name == "cp1252" || name == "windows1252" ||
               name == "iso88591") {
      o.encoding = FileEncoding::WINDOWS1252;
    } else {
      status = UsageError(io, "--encoding takes utf-8, cp932 or cp1252, not '" + value + "'");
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
  for (const std::string& value : args.Values("report")) o.report = value;
  o.rules.strict = args.Has("strict");
  for (const std::string& value : args.Values("columns")) {
    o.columns.clear();
    std::size_t from = 0;
    for (std::size_t comma; (comma = value.find(',', from)) != std::string::npos; from = comma + 1)
      o.columns.push_back(value.substr(from, comma - from));
    o.columns.push_back(value.substr(from));
  }
  return true;
}

// One import from the file to the summary: the steps below share it.
struct ImportRun {
  ImportRun(const ToolIo& io_, const ParsedArgs& args) : io(io_) {
    name = args.operands[0];
    directory = args.operands.size() > 1 ? args.operands[1] : "";
    shown = PrintableText(name);
  }
  ~ImportRun() {
    if (report != nullptr) std::fclose(report);
  }
  ImportRun(const ImportRun&) = delete;
  ImportRun& operator=(const ImportRun&) = delete;
  const ToolIo& io;
  ImportOptions options;
  std::string name, directory, shown, program;
  const std::string& program_path() const { return program; }

  // The file.
  ImportFile input;
  FileLook look;
  // While the encoding stands on the first block only (provisional): the
  // look that goes on with every block read, the decision and what it
  // said, and whether the whole file bore it out (doomed: it did not).
  std::unique_ptr<FileLooker> looker;
  bool provisional = false, doomed = false;
  HeldOutput* held = nullptr;
  std::string said;
  uint64_t file_size = 0;
  std::optional<int> decided;
  std::optional<FileLook> known_look;  // a run again: the whole file's look
  bool whole_look_first = false;
  std::FILE* progress_to = nullptr;  // stderr itself
  FileEncoding encoding = FileEncoding::UTF8;
  uint64_t start = 0;
  char delimiter = ',';

  // The catalogue.
  ToolCatalogue catalogue;
  QuietRun run;
  bool dictionary_whole = false;
  CatalogueReader reader;
  int32_t first = 0;
  Rejects rejects;
  RejectsTarget rejects_target;

  // The header.
  std::optional<CsvStream> csv;
  uint64_t header_begin = 0, header_end = 0;
  std::vector<std::string> header;
  std::vector<ColumnField> fields;

  bool headerless = false;
  std::FILE* report = nullptr;  // --report
  RejectsTarget report_target;

  // The rows.
  std::array<int64_t, FIT_KINDS> fitted{};  // books with each kind of change
  int64_t unknown_words = 0;
  int64_t rows_read = 0, books = 0, fault_rows = 0, fault_count = 0, duplicates = 0;
  int64_t isbn979 = 0;
  bool write_failed = false, read_failed = false, keywords_unread = false;
  bool rejects_failed = false;

  // The run is given up, to run again once the whole file is looked at.
  void Doom() {
    provisional = false;
    doomed = true;
    held->Drop();
  }
  // A directory made for books that did not go in goes again.
  void ForgetDirectory() { catalogue.ForgetMadeDirectories(); }
  int HeaderFault(int64_t line, const std::string& text) {
    std::fprintf(io.err, "%s:%lld: header: %s\n", shown.c_str(), static_cast<long long>(line),
                 PrintableText(text).c_str());
    Complain(io, "1 fault; nothing was imported");
    ForgetDirectory();
    return EXIT_NO;
  }
  // The rejects file is made at the first row it takes, with the header.
  bool Reject(uint64_t begin, uint64_t end) {
    std::string reason;
    if (options.rejects.empty()) return true;
    if (!rejects.open()) {
      if (!rejects.Open(rejects_target, reason)) return false;
      if (start == 3) rejects.Copy(input.fd(), 0, 3, false);
      rejects.Copy(input.fd(), header_begin, header_end);
    }
    rejects.Copy(input.fd(), begin, end);
    return true;
  }
};

// A step's result: a status to end with, or nothing to go on.
using Step = std::optional<int>;

// --report FILE: made anew, or written over when it is a plain file that
// is neither the file imported nor a file of the catalogue's directory (as
// --rejects with --rejects-force).
Step OpenReport(ImportRun& r) {
  if (r.options.report.empty()) return std::nullopt;
  RejectsTarget target;
  std::string refused =
      CheckRejectsTarget(r.options.report, true, r.input.fd(), r.catalogue.paths(), target);
  if (!refused.empty()) {
    r.ForgetDirectory();
    if (refused.rfind("--rejects ", 0) == 0) refused.replace(0, 10, "--report ");
    return UsageError(r.io, refused);
  }
  const int fd = OpenRejectsTarget(target);
  r.report_target = target;
  if (fd >= 0 && (r.report = fdopen(fd, "wb")) == nullptr) ::close(fd);
  if (r.report == nullptr) {
    Complain(r.io, r.options.report + ": " + std::strerror(errno) + "; nothing was imported");
    r.ForgetDirectory();
    return EXIT_TROUBLE;
  }
  std::fputs("line,column,change,had,stored\r\n", r.report);
  return std::nullopt;
}

// Of UTF-8, CP932 and Windows-1252, the encoding the file reads best in:
// UTF-8 when at least half of its bytes beyond ASCII form UTF-8 characters
// (the others are read as Windows-1252 and counted); else CP932 when it is
// valid CP932 and its double-byte characters are not mostly a byte of
// 0xE0 or above before an ASCII one (as é before r in Windows-1252); else
// Windows-1252 when that holds every byte, else CP932 when valid.
Step DecideEncoding(ImportRun& r, const FileLook& look, const ToolIo& io) {
  const std::optional<FileEncoding> forced = r.options.encoding;
  const bool mostly_utf8 = look.utf8_clean * 2 >= look.high_bytes;
  auto line = [&](std::optional<uint64_t> at) {
    return std::to_string(LineOfOffset(r.input.fd(), *at));
  };
  auto refuse = [&](const std::string& what) {
    std::fprintf(io.err, "%s: the file is not valid %s\n", r.shown.c_str(), what.c_str());
    Complain(io, "nothing was imported");
    return EXIT_NO;
  };
  auto utf8 = [&] {
    r.encoding = FileEncoding::UTF8;
    r.options.rules.repair_utf8 = look.not_utf8.has_value();
    // Say which when it was close.
    if (look.not_utf8 && look.utf8_clean * 10 < look.high_bytes * 9 && !forced)
      Complain(io, r.name + ": read as UTF-8, though " +
                       std::to_string(look.high_bytes - look.utf8_clean) + " of its " +
                       std::to_string(look.high_bytes) +
                       " bytes beyond ASCII are none (--encoding cp932 reads it as CP932)");
    return std::nullopt;
  };
  if (forced == FileEncoding::UTF8 || (!forced && look.bom)) {
    if (!look.not_utf8 || mostly_utf8) return utf8();
    return refuse((forced ? "UTF-8" : "UTF-8 (its byte order mark says it is)") +
                  std::string(" from line ") + line(look.not_utf8) + " on");
  }
  if (forced == FileEncoding::CP932) {
    if (look.not_cp932) return refuse("CP932 from line " + line(look.not_cp932) + " on");
    r.encoding = FileEncoding::CP932;
    return std::nullopt;
  }
  if (forced == FileEncoding::WINDOWS1252) {
    if (look.not_1252) return refuse("Windows-1252 from line " + line(look.not_1252) + " on");
    r.encoding = FileEncoding::WINDOWS1252;
    return std::nullopt;
  }
  if (!look.not_utf8 || mostly_utf8) return utf8();
  if (!look.not_cp932 && look.cp932_other_pairs >= look.cp932_latin_pairs) {
    r.encoding = FileEncoding::CP932;
    return std::nullopt;
  }
  if (!look.not_1252) {
    r.encoding = FileEncoding::WINDOWS1252;
    Complain(io, r.name + ": read as Windows-1252 (it is neither UTF-8 nor Shift-JIS)");
    return std::nullopt;
  }
  if (!look.not_cp932) {
    r.encoding = FileEncoding::CP932;
    return std::nullopt;
  }
  return refuse("UTF-8 (from line " + line(look.not_utf8) + "), CP932 (Shift-JIS, from line " +
                line(look.not_cp932) + ") or Windows-1252 (from line " + line(look.not_1252) + ")");
}

// The encoding the look gives, and what that said on stderr (said).
Step DecideSaying(ImportRun& r, const FileLook& look, std::string& said) {
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* memory = open_memstream(&text, &size);
  if (memory == nullptr) return EXIT_TROUBLE;
  ToolIo io = r.io;
  io.err = memory;
  const Step step = DecideEncoding(r, look, io);
  std::fclose(memory);
  said.assign(text, size);
  std::free(text);
  return step;
}

// Whether the encoding told from the first block stands: once the whole
// file has been looked at, it decides again, and when it decides the same
// and says the same, what was held back goes out. Otherwise the run is
// doomed (to be run again).
bool Settle(ImportRun& r) {
  if (!r.provisional) {
    if (!r.doomed && r.held != nullptr) r.held->Pass();
    return !r.doomed;
  }
  r.provisional = false;
  const FileEncoding encoding = r.encoding;
  const bool repair = r.options.rules.repair_utf8;
  std::string reason, said;
  bool same = r.looker->ReadRest(reason);
  if (same) {
    r.look = r.looker->Look();
    const Step step = DecideSaying(r, r.look, said);
    same = step == r.decided && said == r.said && r.encoding == encoding &&
           r.options.rules.repair_utf8 == repair;
  }
  if (same) {
    r.held->Pass();
    return true;
  }
  r.Doom();
  return false;
}

// The first block of the file: the whole file when it is no longer, the
// look of it otherwise (the rest is looked at as the rows are read).
bool LookAtStart(ImportRun& r, std::string& reason) {
  r.looker = std::make_unique<FileLooker>(r.input.fd(), true);
  struct stat st {};
  if (fstat(r.input.fd(), &st) == 0) r.file_size = static_cast<uint64_t>(st.st_size);
  std::string block(kFirstBlock, '\0');
  ssize_t got;
  while ((got = pread(r.input.fd(), block.data(), block.size(), 0)) < 0 && errno == EINTR) {
  }
  if (got < 0) {
    reason = std::strerror(errno);
    return false;
  }
  r.looker->Feed(0, block.data(), static_cast<std::size_t>(got));
  if (static_cast<std::size_t>(got) < block.size() || r.held == nullptr ||
      r.held->file() == nullptr || r.whole_look_first) {
    if (!r.looker->ReadRest(reason)) return false;
  }
  r.provisional = !r.looker->at_end();
  r.look = r.looker->Look();
  return true;
}

// Looks at the file: whether it can be read, its encoding and separator.
Step LookAtInput(ImportRun& r) {
  const ToolIo& io = r.io;
  if (!ConversionsLoad()) {
    Complain(io,
             "the C library cannot convert between UTF-8 and CP932 (its conversion modules did "
             "not load); nothing was imported");
    return EXIT_TROUBLE;
  }
  std::string reason;
  if (!r.input.Open(r.name, reason)) {
    Complain(io, r.name + ": " + reason);
    return EXIT_TROUBLE;
  }
  if (r.known_look) {
    r.look = *r.known_look;
  } else if (!LookAtStart(r, reason)) {
    Complain(io, r.name + ": " + reason);
    return EXIT_TROUBLE;
  }
  const FileLook& look = r.look;
  if (r.provisional) {
    r.decided = DecideSaying(r, look, r.said);
    std::fputs(r.said.c_str(), io.err);
    if (r.decided) return r.decided;
  } else if (std::optional<int> status = DecideEncoding(r, look, io)) {
    return status;
  }
  r.start = look.bom && r.encoding == FileEncoding::UTF8 ? 3 : 0;
  r.delimiter = r.options.delimiter.value_or(FindDelimiter(r.input.fd(), r.start));
  return std::nullopt;
}

// Opens the catalogue, its dictionary and settings, and makes sure the
// rejects file is none of its files.
Step OpenCatalogue(ImportRun& r) {
  const ToolIo& io = r.io;
  const ImportOptions& options = r.options;
  int status = EXIT_DONE;
  if (!r.catalogue.Open(io, r.directory, r.program_path(), true, !options.dry_run, status))
    return status;
  struct stat st {};
  r.dictionary_whole =
      r.catalogue.LoadDictionary(r.run) ||
      (lstat(r.catalogue.paths().keyword_file.c_str(), &st) != 0 && errno == ENOENT);
  if (!r.catalogue.LoadSettings(r.run))
    Complain(io, r.catalogue.paths().settings_file +
                     ": cannot be read; the default options are used (each book is stamped "
                     "with its registration date)");
  if (!r.catalogue.OpenRecords(io, r.reader)) return EXIT_TROUBLE;
  r.first = r.reader.count();
  if (!Appendable(r.reader)) {
    Complain(io, "the record files do not agree ('tomel check' tells more); nothing was imported");
    return EXIT_TROUBLE;
  }

  if (!options.rejects.empty()) {
    // Only a new file, or (forced) a plain file that is neither the file
    // being read nor any file of the catalogue's directory.
    const std::string refused =
        CheckRejectsTarget(options.rejects, options.rejects_force, r.input.fd(),
                           r.catalogue.paths(), r.rejects_target);
    if (!refused.empty()) {
      r.ForgetDirectory();
      return UsageError(io, refused);
    }
  }
  return std::nullopt;
}

// A cell of the header in UTF-8.
std::string CellUtf8(const ImportRun& r, std::string_view cell) {
  std::string text;
  if (r.encoding == FileEncoding::CP932) {
    std::size_t bad_bytes = 0;
    SjisTable::Get().ToUtf8(cell, text, bad_bytes);
  } else if (r.encoding == FileEncoding::WINDOWS1252) {
    text = Windows1252ToUtf8(cell);
  } else {
    std::size_t bad = 0;
    text = RepairUtf8(cell, bad);
  }
  return text;
}

// A long message on stderr as lines of at most 76 columns, broken after
// commas.
void ComplainWrapped(const ToolIo& io, const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t comma = text.find(", ", from);
    std::string piece =
        text.substr(from, comma == std::string::npos ? std::string::npos : comma + 2 - from);
    from = comma == std::string::npos ? text.size() : comma + 2;
    if (!line.empty() && line.size() + piece.size() > (lines.empty() ? 62 : 76)) {
      if (line.back() == ' ') line.pop_back();
      lines.push_back(line);
      line = "  ";
    }
    line += piece;
  }
  lines.push_back(line);
  Complain(io, lines[0]);
  for (std::size_t i = 1; i < lines.size(); ++i)
    std::fprintf(io.err, "%s\n", PrintableText(lines[i]).c_str());
}

// The first row is the header, unless --columns names the columns or the
// row has the shape of a layout without one: the names are then those,
// and the file is read again from its first row when that row reads as a
// book (a cell is an ISBN, a year or a number, and none is a column name
// import knows). A first row that reads as a book without a title column
// is said to be no header.
// The rows' reading goes on with the look at the file, while it is
// provisional.
void WatchRows(ImportRun& r) {
  r.csv->Watch([&r](uint64_t offset, const char* bytes, std::size_t n) {
    if (!r.provisional) return;
    std::string reason;
    if (n == 0)
      r.looker->ReadRest(reason);
    else
      r.looker->Feed(offset, bytes, n);
  });
}

Step HeaderOrNot(ImportRun& r) {
  std::vector<std::string>& header = r.header;
  bool known = false, value = false;
  for (const std::string& cell : header) {
    known = known || FieldOfColumn(cell).field != Field::NONE;
    value = value || LooksLikeValue(cell);
  }
  std::vector<std::string> names;
  if (!r.options.columns.empty()) {
    names = r.options.columns;
    r.headerless = value && !known;
  } else if (const HeaderlessLayout* layout = LayoutOfRow(header)) {
    names = layout->columns;
    r.headerless = true;
  } else {
    bool title = false;
    for (const std::string& cell : header)
      title = title || FieldOfColumn(cell).field == Field::TITLE;
    if (!title && value && r.options.map.empty())
      return r.HeaderFault(1,
                           "the file seems to have no header row (its first row reads as a "
                           "book): --columns NAME,NAME,... names its columns");
    return std::nullopt;
  }
  if (names.size() != header.size())
    return r.HeaderFault(1, "--columns names " + std::to_string(names.size()) +
                                " columns where the file has " + std::to_string(header.size()));
  header = names;
  if (r.headerless) {
    r.header_begin = r.header_end = r.start;
    r.csv.emplace(r.input.fd(), r.start, r.delimiter, kFieldCap);
    WatchRows(r);
  }
  return std::nullopt;
}

// Reads the header and maps its columns to the fields of a book.
Step ReadHeader(ImportRun& r) {
  const ToolIo& io = r.io;
  r.csv.emplace(r.input.fd(), r.start, r.delimiter, kFieldCap);
  WatchRows(r);
  CsvStream& csv = *r.csv;
  const CsvStream::Result head = csv.Next();
  if (head == CsvStream::READ_ERROR) {
    Complain(io, r.name + ": " + std::strerror(errno));
    r.ForgetDirectory();
    return EXIT_TROUBLE;
  }
  if (head == CsvStream::END) return r.HeaderFault(1, "the file is empty");
  if (!csv.error().empty()) return r.HeaderFault(csv.line(), csv.error());
  r.header_begin = csv.begin();
  r.header_end = csv.end();
  std::vector<std::string>& header = r.header;
  for (std::size_t i = 0; i < csv.size(); ++i)
    header.push_back(std::string(Trimmed(CellUtf8(r, csv.field(i)))));
  if (Step s = HeaderOrNot(r)) return s;
  std::vector<ColumnField>& fields = r.fields;
  std::string reason;
  if (!FieldsOfHeader(header, r.options.map, fields, reason)) {
    r.ForgetDirectory();
    return UsageError(io, reason);
  }
  for (std::size_t i = 0; i < fields.size(); ++i)
    for (std::size_t k = 0; k < i; ++k)
      if (fields[i] == fields[k] && !SeveralColumnsMay(fields[i].field))
        return r.HeaderFault(
            1, "columns '" + header[k] + "' and '" + header[i] + "' are the same field");
  bool has_title = false;
  std::string ignored;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    has_title = has_title || fields[i].field == Field::TITLE;
    if (fields[i].field == Field::NONE)
      ignored += (ignored.empty() ? "'" : ", '") + header[i] + "'";
  }
  if (!has_title) {
    std::string names;
    for (const std::string& name : header) names += (names.empty() ? "'" : ", '") + name + "'";
    return r.HeaderFault(1, "no title column; the file has " + names +
                                " (--map 'COLUMN=title' reads one of them as the title; "
                                "--columns NAME,NAME,... names the columns of a file without a "
                                "header row)");
  }
  std::vector<bool> keep(fields.size());
  for (std::size_t i = 0; i < fields.size(); ++i)
    keep[i] = fields[i].field != Field::NONE && fields[i].field != Field::UNREAD;
  csv.Keep(keep);
  if (!ignored.empty()) ComplainWrapped(io, "columns not read: " + ignored);
  return std::nullopt;
}

// The file's line ends, or while the look is provisional about as many as
// the first block has for its size.
uint64_t LineEndsAbout(const ImportRun& r) {
  if (!r.provisional || r.looker->seen() == 0) return r.look.line_ends;
  return static_cast<uint64_t>(static_cast<double>(r.look.line_ends) *
                               static_cast<double>(r.file_size) /
                               static_cast<double>(r.looker->seen()));
}

// At least as many as the rows that can be books: their line ends; while
// the look is provisional, the bytes behind the header divided by the
// fewest a book's row takes (a byte of title, a separator between each two
// fields, a line end).
uint64_t BooksAtMost(const ImportRun& r) {
  if (!r.provisional) return r.look.line_ends;
  const uint64_t rest = r.file_size > r.header_end ? r.file_size - r.header_end : 0;
  return rest / (r.header.size() + 1) + 1;
}

// The books there are, to tell a book given twice.
Step NoteBooksThere(ImportRun& r, SeenBooks& seen) {
  BookRecord book{};
  for (int32_t n = 0; n < r.first; ++n) {
    std::string_view title, authors, isbn;
    if (!r.reader.Record(FILE_TITLE, n, title) || !r.reader.Record(FILE_AUTHORS, n, authors) ||
        !r.reader.Record(FILE_ISBN, n, isbn)) {
      Complain(r.io, "the record files cannot be read; nothing was imported");
      return EXIT_TROUBLE;
    }
    std::memcpy(book.title, title.data(), TITLE_WIDTH);
    std::memcpy(book.authors[0], authors.data(), AUTHOR_WIDTH);
    std::memcpy(book.isbn, isbn.data(), ISBN_WIDTH);
    seen.FindOrAdd(SeenBooks::Key(book), static_cast<uint32_t>(n) + 1);
  }
  return std::nullopt;
}

// Whether a row names the columns (a title column whose cell is a name of
// the title column).
bool SecondHeader(const ImportRun& r, const std::vector<std::string_view>& cells) {
  for (std::size_t i = 0; i < r.fields.size(); ++i)
    if (r.fields[i].field == Field::TITLE)
      return FieldOfColumn(CellUtf8(r, cells[i])).field == Field::TITLE;
  return false;
}

void PutCsvCell(std::FILE* out, const std::string& text, const char* after) {
  std::fputc('"', out);
  for (char c : text) {
    if (c == '"') std::fputc('"', out);
    std::fputc(c, out);
  }
  std::fputc('"', out);
  std::fputs(after, out);
}

// Counts the book's changes by kind, and writes each to the report.
void CountChanges(ImportRun& r, const RowReader& rows, int64_t line) {
  r.unknown_words += rows.unknown_words();
  std::array<bool, FIT_KINDS> seen{};
  for (const RowChange& c : rows.changes()) {
    if (!seen[c.kind]) ++r.fitted[c.kind];
    seen[c.kind] = true;
    if (r.report == nullptr) continue;
    std::fprintf(r.report, "%lld,", static_cast<long long>(line));
    PutCsvCell(r.report, c.column, ",");
    PutCsvCell(r.report, FitName(c.kind), ",");
    PutCsvCell(r.report, c.had, ",");
    PutCsvCell(r.report, c.stored, "\r\n");
  }
}

// Turns each row into a book and hands it to the writer.
Step ReadRows(ImportRun& r, RowReader& rows, SeenBooks& seen, BookWriter& writer) {
  const ToolIo& io = r.io;
  const ImportOptions& options = r.options;
  CsvStream& csv = *r.csv;
  const std::vector<ColumnField>& fields = r.fields;
  Progress progress(r.progress_to, isatty(fileno(r.progress_to)) && LineEndsAbout(r) > 10000);
  std::vector<std::string_view> cells;
  std::vector<bool> cut;
  std::vector<RowFault> faults;
  BookRecord book{};
  auto report = [&](int64_t line, const std::string& column, const std::string& text) {
    progress.Erase();
    std::fprintf(io.err, "%s:%lld: %s: %s\n", r.shown.c_str(), static_cast<long long>(line),
                 PrintableText(column).c_str(), PrintableText(text).c_str());
  };
  std::vector<bool> keyword_column(fields.size());
  for (std::size_t i = 0; i < fields.size(); ++i)
    keyword_column[i] = fields[i].field == Field::KEYWORD || fields[i].field == Field::KEYWORDS ||
                        fields[i].field == Field::STATUS;
  // The repeat table's place is fetched while the row's other fields are
  // read.
  uint64_t key = 0;
  rows.WhenKeyed([&](const BookRecord& keyed) {
    key = SeenBooks::Key(keyed);
    seen.Expect(key);
  });
  for (;;) {
    if (r.doomed) break;
    const CsvStream::Result got = csv.Next();
    if (got == CsvStream::END) break;
    if (got == CsvStream::READ_ERROR) {
      r.read_failed = true;
      break;
    }
    if (csv.blank() && csv.error().empty()) continue;
    ++r.rows_read;
    faults.clear();
    bool is979 = false;
    if (!csv.error().empty()) {
      faults.push_back({"row", csv.error()});
    } else if (csv.size() != r.header.size()) {
      faults.push_back({"row", std::to_string(csv.size()) + " fields where the header has " +
                                   std::to_string(r.header.size())});
    } else {
      cells.resize(csv.size());
      cut.resize(csv.size());
      for (std::size_t i = 0; i < csv.size(); ++i) {
        cells[i] = csv.field(i);
        cut[i] = csv.cut(i);
        // A dictionary that could not be read whole names no keyword.
        if (!r.dictionary_whole && keyword_column[i] && !Trimmed(cells[i]).empty())
          r.keywords_unread = true;
      }
      if (r.keywords_unread) break;
      // A second header line that names the columns in another language.
      if (r.rows_read == 1 && !r.headerless && SecondHeader(r, cells)) {
        --r.rows_read;
        continue;
      }
      rows.Read(cells, cut, book, faults, is979);
    }
    if (!faults.empty()) {
      ++r.fault_rows;
      r.fault_count += static_cast<int64_t>(faults.size());
      for (const RowFault& f : faults) report(csv.line(), f.column, f.reason);
      if (!r.Reject(csv.begin(), csv.end())) r.rejects_failed = true;
      // Without --skip-faults nothing goes in: what was written goes again.
      if (!options.skip_faults) writer.Abandon();
      continue;
    }
    const uint32_t number = static_cast<uint32_t>(r.first + r.books + 1);
    const uint32_t repeats = seen.FindOrAdd(key, number);
    if (seen.full() && !seen.largest() && r.provisional) {
      r.Doom();
      break;
    }
    if (repeats != 0) {
      ++r.duplicates;
      report(csv.line(), "row",
             "the same book as number " + std::to_string(repeats) +
                 (options.skip_duplicates ? " (left out)" : ""));
      if (options.skip_duplicates) {
        rows.ForgetRowWords();
        continue;
      }
    }
    if (r.books >= static_cast<int64_t>(INT32_MAX) - r.first) {
      progress.Erase();
      Complain(io, "the catalogue cannot hold that many books; nothing was imported");
      writer.Abandon();
      r.ForgetDirectory();
      return EXIT_TROUBLE;
    }
    ++r.books;
    if (is979) ++r.isbn979;
    CountChanges(r, rows, csv.line());
    if (!options.dry_run && (r.fault_rows == 0 || options.skip_faults) && !r.write_failed &&
        !writer.Add(book))
      r.write_failed = true;
    progress.Update(r.rows_read, writer.books());
  }
  progress.Erase();
  return std::nullopt;
}

std::string Plural(int64_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// What the rows came to, on stderr: the words kept in notes, the books
// fitted by each kind of change, the ISBNs beginning 979, the repeats and
// the rows left out.
void SaySummary(const ImportRun& r, const SeenBooks& seen) {
  const ToolIo& io = r.io;
  const ImportOptions& options = r.options;
  if (r.unknown_words > 0)
    Complain(io, Plural(r.unknown_words, "keyword") +
                     " not in the dictionary went into note lines (--add-keywords puts them "
                     "into free slots of the dictionary)");
  std::string fits;
  for (int kind = 0; kind < FIT_KINDS; ++kind)
    if (r.fitted[static_cast<std::size_t>(kind)] > 0)
      fits += (fits.empty() ? "" : ", ") +
              std::to_string(r.fitted[static_cast<std::size_t>(kind)]) + " " +
              FitName(static_cast<Fit>(kind));
  if (!fits.empty())
    ComplainWrapped(io, Plural(r.books, "book") +
                            (options.dry_run ? " would be imported" : " imported") +
                            "; fitted to the record format: " + fits +
                            (options.report.empty() ? " (--report FILE lists each change)"
                                                    : " (each change in " + options.report + ")"));
  if (r.isbn979 > 0)
    Complain(io, Plural(r.isbn979, "book") +
                     " with an ISBN-13 beginning 979 (which has no ISBN-10 form): " +
                     (r.isbn979 == 1 ? "it stands" : "each stands") +
                     " in the first empty note line");
  if (seen.full())
    Complain(io, "repeated books were looked for among the first " + std::to_string(seen.room()) +
                     " books only");
  if (r.duplicates > 0)
    Complain(io, Plural(r.duplicates, "row") + (r.duplicates == 1 ? " repeats" : " repeat") +
                     " a book" +
                     (options.skip_duplicates ? ", left out" : ", imported all the same"));
  if (r.fault_rows > 0)
    Complain(io, Plural(r.fault_rows, "row") + " with faults left out" +
                     (options.rejects.empty() ? "" : ", written to " + options.rejects));
}

// Says what the rows came to, then writes the dictionary and the books;
// the status to end with.
int WriteAndReport(ImportRun& r, RowReader& rows, const SeenBooks& seen, BookWriter& writer) {
  const ToolIo& io = r.io;
  const ImportOptions& options = r.options;
  const int64_t books = r.books, fault_rows = r.fault_rows;
  auto numbers = [&](int64_t count) {
    return count == 0 ? std::string()
                      : " (numbers " + std::to_string(r.first + 1) + " to " +
                            std::to_string(r.first + count) + ")";
  };
  auto give_up = [&](int code) {
    writer.Abandon();
    r.ForgetDirectory();
    return code;
  };
  if (!Settle(r)) return give_up(EXIT_TROUBLE);
  if (r.keywords_unread) {
    Complain(io, r.catalogue.paths().keyword_file +
                     ": the keyword dictionary could not be read whole; nothing was imported");
    return give_up(EXIT_TROUBLE);
  }
  if (r.read_failed) {
    Complain(io, r.name + ": " + std::strerror(errno) + "; nothing was imported");
    return give_up(EXIT_TROUBLE);
  }
  if (r.report != nullptr) {
    const bool ok = std::fflush(r.report) == 0 && !std::ferror(r.report);
    if (std::fclose(r.report) != 0 || !ok) {
      r.report = nullptr;
      Complain(io, options.report + ": could not be written; nothing was imported");
      return give_up(EXIT_TROUBLE);
    }
    r.report = nullptr;
  }
  if (r.rejects_failed || !r.rejects.Close()) {
    Complain(io, options.rejects + ": could not be written; nothing was imported");
    return give_up(EXIT_TROUBLE);
  }
  if (fault_rows > 0 && !options.skip_faults) {
    Complain(io, Plural(r.fault_count, "fault") + "; nothing was imported");
    return give_up(EXIT_NO);
  }
  SaySummary(r, seen);
  const int done = fault_rows > 0 ? EXIT_NO : EXIT_DONE;
  if (options.dry_run) {
    std::fprintf(io.out, "%s would be appended%s\n", Plural(books, "book").c_str(),
                 numbers(books).c_str());
    return give_up(OutputWritten(io) ? done : EXIT_TROUBLE);
  }
  if (r.write_failed) {
    Complain(io, "the record files could not be written; nothing was imported");
    return give_up(EXIT_TROUBLE);
  }
  // The new words go in with the books, in the same save.
  if (rows.dictionary_changed() && books > 0)
    writer.SetDictionary(KeywordFileText(r.run.state.keywords));
  const SaveResult saved = writer.Finish();
  if (saved == SAVE_FAILED) {
    Complain(io, std::string(rows.dictionary_changed() ? "the record files or the keyword "
                                                         "dictionary could not be written"
                                                       : "the record files could not be written") +
                     "; nothing was imported");
    r.ForgetDirectory();
    return EXIT_TROUBLE;
  }
  const int unsynced_error = errno;
  std::fprintf(io.out, "%s appended%s\n", Plural(books, "book").c_str(), numbers(books).c_str());
  if (books == 0) r.ForgetDirectory();
  if (saved == SAVE_UNSYNCED) {
    Complain(io, "the books are in, but the catalogue's directory could not be put on disk "
                 "after the save (" + std::string(std::strerror(unsynced_error)) +
                 "); the next start or import puts it on disk");
    return EXIT_UNSYNCED;
  }
  return done;
}

// The import's steps, the file's look given or to be taken.
int ImportSteps(ImportRun& r, const ParsedArgs& args) {
  const ToolIo& io = r.io;
  int status = EXIT_DONE;
  if (!ReadOptions(io, args, r.options, status)) return status;
  if (Step s = LookAtInput(r)) return *s;
  if (Step s = OpenCatalogue(r)) return *s;
  if (Step s = ReadHeader(r)) return *s;

  RowRules& rules = r.options.rules;
  // A new catalogue's dictionary is made of the file's keywords.
  struct stat st {};
  if (r.first == 0 && lstat(r.catalogue.paths().keyword_file.c_str(), &st) != 0 && errno == ENOENT)
    rules.add_keywords = true;
  if (Step s = OpenReport(r)) return *s;
  rules.encoding = r.encoding;
  rules.stamp = r.run.state.settings.date_option == OPTION_ON;
  rules.today = r.io.Today();
  rules.field_cap = kFieldCap;
  RowReader rows(r.header, r.fields, rules, r.run.state.keywords);
  // While the look is provisional, sized for twice the books the first
  // block promises: a table that fills when it could have been larger
  // dooms the run (run again with the file's line ends).
  const uint64_t books =
      r.provisional ? std::min(BooksAtMost(r), 2 * LineEndsAbout(r) + 1) : r.look.line_ends;
  SeenBooks seen(static_cast<uint64_t>(r.first) + books + 1);
  if (Step s = NoteBooksThere(r, seen)) return *s;
  // Every row but the header ends a line, or is the last one.
  BookWriter writer(r.catalogue.paths(), r.first == 0, BooksAtMost(r), io.Files());
  // A dictionary the import may add words to is saved with the books.
  if (rules.add_keywords && r.dictionary_whole) writer.WithDictionary(r.catalogue.paths().keyword_file);
  if (Step s = ReadRows(r, rows, seen, writer)) return *s;
  return WriteAndReport(r, rows, seen, writer);
}

// Takes back what a doomed run made: the rejects and report files it made
// anew, the directory (the books it wrote were taken back as it ended).
void Unmake(ImportRun& r) {
  r.rejects.Unmake(r.rejects_target);
  if (r.report != nullptr) {
    std::fclose(r.report);
    r.report = nullptr;
    if (!r.report_target.existed) unlink(r.report_target.path.c_str());
  }
  r.ForgetDirectory();
}

}  // namespace

int RunImport(const ToolIo& io, const ParsedArgs& args, const std::string& program_path) {
  if (args.operands.empty()) return UsageError(io, "no FILE to import");
  if (args.operands.size() > 2) return UsageError(io, "too many operands");
  // The encoding is told from the first block, and stderr held back until
  // the whole file bears it out; when it does not, the import runs again
  // with what the whole file tells.
  std::optional<FileLook> known;
  bool whole_first = false;
  for (;;) {
    HeldOutput held(io.err);
    ToolIo held_io = io;
    if (held.file() != nullptr && !known) held_io.err = held.file();
    ImportRun r(held_io, args);
    r.program = program_path;
    r.held = &held;
    held.OnFull([&r] { Settle(r); });
    r.progress_to = io.err;
    r.known_look = known;
    r.whole_look_first = whole_first;
    const int status = ImportSteps(r, args);
    if (Settle(r)) return status;
    Unmake(r);
    if (r.looker != nullptr && r.looker->at_end())
      known = r.looker->Look();
    else
      whole_first = true;
  }
}

}  // namespace tomel

namespace tomel {

const char kImportHelp[] =
    "Usage: tomel import [OPTION]... FILE [DIRECTORY]\n"
    "\n"
    "Appends the books of FILE, a CSV file, to the catalogue, all in one save:\n"
    "either every book goes in or none. FILE - reads standard input. DIRECTORY\n"
    "is made when missing.\n"
    "\n"
    "The file may be UTF-8, CP932 (Shift-JIS) or Windows-1252, chosen by how\n"
    "much of it each reads cleanly; its fields separated by commas, semicolons\n"
    "or tabs, quoted as in RFC 4180. Columns are found by their names, in\n"
    "English or Japanese, as 'tomel export', Goodreads, LibraryThing, Book\n"
    "Catalogue, StoryGraph, BookWyrm, BookBuddy, calibre, Zotero and Japanese\n"
    "spreadsheets name them; Booklog's export, which has no header, is known by\n"
    "its shape. Other columns are named once and not read.\n"
    "\n"
    "Every row that is a book goes in, fitted where it must be:\n"
    "  - a text too long for its field is cut at a character boundary, the\n"
    "    whole text kept in the free note lines (書名 ..., 出版社 ..., 著者 ...)\n"
    "  - a character without a Shift-JIS form is folded (é as e), mapped\n"
    "    (« as <<) or written as 〓\n"
    "  - \"Last, First\" is one author; past the third they go into a note line\n"
    "  - a row without a year, or with one of 1900 or before, gets this year\n"
    "    (or --missing-year), the year written kept in a note (出版年 ...)\n"
    "  - an ISBN column's value that is no ISBN (an ASIN, an ISSN) goes into a\n"
    "    note; zeros a spreadsheet dropped are put back\n"
    "  - shelves, reading status and tags become keywords; rating, date read,\n"
    "    date added, location, series, review and private notes go into\n"
    "    labelled note lines (評価 4, 読了日 2012-03-06, 場所 本棚A ...)\n"
    "  - keywords the dictionary lacks go into note lines (a new catalogue's\n"
    "    dictionary is made of the file's keywords)\n"
    "At the end stderr counts the books fitted by each kind of change.\n"
    "\n"
    "A row that cannot be stored (no title, a wrong ISBN check digit, a broken\n"
    "row) is a fault, reported as FILE:LINE: column: reason, and then nothing\n"
    "is written. A row that repeats a book (the same ISBN, or title and first\n"
    "author, as tomel duplicates tells them) is named and still imported.\n"
    "\n"
    "  --dry-run              check the rows only\n"
    "                           tomel import --dry-run books.csv ~/books\n"
    "  --encoding ENCODING    utf-8, cp932 or cp1252 instead of telling by the bytes\n"
    "                           tomel import --encoding cp932 excel.csv ~/books\n"
    "  --delimiter SEP        comma, semicolon or tab instead of finding it\n"
    "                           tomel import --delimiter semicolon books.csv ~/books\n"
    "  --columns NAMES        the column names of a file without a header row\n"
    "                         (or in place of its header; - leaves one out)\n"
    "                           tomel import --columns title,author,year a.csv ~/books\n"
    "  --map COLUMN=FIELD     read COLUMN as FIELD (a column name import knows;\n"
    "                         note for the notes, - to leave it out)\n"
    "                           tomel import --map 'My Shelf=keywords' books.csv ~/books\n"
    "  --missing-year YEAR    the year of a row without one (else this year)\n"
    "                           tomel import --missing-year 2000 books.csv ~/books\n"
    "  --add-keywords         put keywords not in the dictionary into free slots\n"
    "                           tomel import --add-keywords books.csv ~/books\n"
    "  --strict               what would be fitted is a fault instead\n"
    "                           tomel import --strict books.csv ~/books\n"
    "  --report FILE          write every change as CSV (line, column, change,\n"
    "                         what the file had, what was stored)\n"
    "                           tomel import --report changes.csv books.csv ~/books\n"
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
    "Exit status 0 when every book went in, fitted or not; 1 when a row could\n"
    "not be stored (with --skip-faults the sound rows went in); 4 when the\n"
    "books went in but the directory could not be put on disk afterwards (the\n"
    "next start or import does it).\n";

}  // namespace tomel
