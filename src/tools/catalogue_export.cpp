// tomel export: the books of the catalogue (every one, or those the
// conditions choose, in the order asked for) as CSV or JSON on stdout.
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "store/catalogue_reader.h"
#include "tools/book_query.h"
#include "tools/catalogue_rows.h"
#include "tools/command_line.h"
#include "tools/command_tools.h"
#include "tools/loan_note.h"

namespace tomel {
namespace {

// How the rows are written.
struct RowForm {
  bool json = false;
  bool excel = false;
  bool ascii_json = false;
  TextEncoding encoding = TextEncoding::UTF8;
};

// The books are made into rows this many at a time, each stretch by one of
// several threads, and written out in their order: the reader's own blocks.
constexpr int32_t kStretchBooks = 4096;
constexpr unsigned kMostThreads = 8;

// Appends the rows of the books numbers[first] to numbers[end - 1]; false
// when the record files cannot be read.
bool AppendRows(CatalogueReader& reader, const std::vector<int32_t>& numbers, int64_t first,
                int64_t end, const KeywordTable& keywords, const RowForm& form, std::string& out,
                std::size_t& bad_bytes) {
  BookRow row;
  BookRecord book;
  for (int64_t i = first; i < end; ++i) {
    const int32_t n = numbers[static_cast<std::size_t>(i)];
    if (!reader.Book(n, book)) return false;
    MakeBookRow(book, n, keywords, form.encoding, row, bad_bytes);
    if (form.json)
      AppendJsonRow(out, row, form.ascii_json);
    else if (form.excel)
      AppendSpreadsheetRow(out, row.values);
    else
      AppendCsvRow(out, row.values);
  }
  return true;
}

// Makes the rows of every stretch on several threads, each with its own
// reader, and hands them to write in order, holding a few stretches at most.
class RowMaker {
 public:
  RowMaker(const DataPaths& paths, const std::vector<int32_t>& numbers,
           const KeywordTable& keywords, const RowForm& form, unsigned threads)
      : paths_(paths),
        numbers_(numbers),
        count_(static_cast<int64_t>(numbers.size())),
        keywords_(keywords),
        form_(form),
        stretches_((count_ + kStretchBooks - 1) / kStretchBooks),
        slots_(threads + 2) {
    for (unsigned t = 0; t < threads; ++t) threads_.emplace_back([this] { Work(); });
  }
  ~RowMaker() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    free_.notify_all();
    Join();
  }

  // The rows of the next stretch into text; false when they could not be
  // made (the record files could not be read) or there are none left.
  bool Next(std::string& text) {
    if (written_ >= stretches_) return false;
    Slot& slot = slots_[static_cast<std::size_t>(written_ % slots_.size())];
    bool ok;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ready_.wait(lock, [&] { return slot.stretch == written_; });
      text.swap(slot.text);
      ok = slot.ok;
      slot.stretch = -1;
      ++written_;
    }
    free_.notify_all();
    return ok;
  }
  // Once every stretch has been handed out: the bytes that formed no
  // character, in all of them.
  std::size_t Finish() {
    Join();
    return bad_bytes_;
  }

 private:
  struct Slot {
    std::string text;
    int64_t stretch = -1;  // whose rows it holds; -1: free
    bool ok = true;
  };

  void Join() {
    for (std::thread& t : threads_)
      if (t.joinable()) t.join();
  }

  void Work() {
    CatalogueReader reader;
    std::string error, text;
    const bool opened = reader.Open(paths_, error);
    std::size_t bad = 0;
    for (;;) {
      int64_t k;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_ || next_ >= stretches_) break;
        k = next_++;
      }
      text.clear();
      const int64_t first = k * kStretchBooks;
      const int64_t end = std::min<int64_t>(count_, k * kStretchBooks + kStretchBooks);
      const bool ok =
          opened && AppendRows(reader, numbers_, first, end, keywords_, form_, text, bad);
      Slot& slot = slots_[static_cast<std::size_t>(k % static_cast<int64_t>(slots_.size()))];
      {
        std::unique_lock<std::mutex> lock(mutex_);
        // The slot is this stretch's once the one before it in the slot
        // has been handed out; a later stretch must not take it first.
        free_.wait(lock, [&] {
          return stop_ ||
                 (slot.stretch == -1 && k < written_ + static_cast<int64_t>(slots_.size()));
        });
        if (stop_) break;
        slot.text.swap(text);
        slot.ok = ok;
        slot.stretch = k;
      }
      ready_.notify_all();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    bad_bytes_ += bad;
  }

  const DataPaths& paths_;
  const std::vector<int32_t>& numbers_;
  const int64_t count_;
  const KeywordTable& keywords_;
  const RowForm form_;
  const int64_t stretches_;
  std::vector<Slot> slots_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable ready_, free_;
  int64_t next_ = 0;     // the next stretch a thread takes
  int64_t written_ = 0;  // the next stretch handed out
  bool stop_ = false;
  std::size_t bad_bytes_ = 0;
};

// The rows as a terminal is to show them: a catalogue text may hold ESC,
// BEL and the like (or, in UTF-8, a C1 control), which would act on the
// terminal (an OSC 52 sequence sets its clipboard); each shows as '?', as
// in tomel search. The rows' tabs and line ends stay, and so does a CR LF
// within a quoted cell; a lone CR would hide the text before it. A
// Shift-JIS trail byte is never below 0x40 nor 0x7F, so CP932 rows lose
// nothing else.
void ShowControls(std::string& text, bool utf8) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\t' || c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
      continue;
    if (c < 0x20 || c == 0x7F) {
      text[i] = '?';
    } else if (utf8 && c == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80) {
      text.replace(i, 2, "?");  // U+0080 to U+009F
    }
  }
}

}  // namespace

int RunExport(const ToolIo& io, const ParsedArgs& args, const std::string& program_path) {
  bool json = false;
  TextEncoding encoding = TextEncoding::UTF8;
  for (const std::string& format : args.Values("format")) {
    if (format != "csv" && format != "json")
      return UsageError(io, "unknown format '" + format + "' (csv or json)");
    json = format == "json";
  }
  for (const std::string& name : args.Values("encoding")) {
    if (name == "utf-8" || name == "UTF-8" || name == "utf8")
      encoding = TextEncoding::UTF8;
    else if (name == "cp932" || name == "CP932" || name == "shift_jis")
      encoding = TextEncoding::CP932;
    else
      return UsageError(io, "unknown encoding '" + name + "' (utf-8 or cp932)");
  }
  const bool excel = args.Has("excel");
  if (excel && json) return UsageError(io, "--excel writes CSV; it takes no --format json");
  if (excel && encoding != TextEncoding::UTF8)
    return UsageError(io, "--excel writes UTF-8; it takes no --encoding cp932");
  if (args.operands.size() > 1) return UsageError(io, "too many operands");
  BookQuery query;
  std::string reason;
  if (!ParseBookQuery(args, query, reason)) return UsageError(io, reason);
  // JSON is UTF-8 by its standard: in cp932 the rows are made in UTF-8 and
  // every character beyond ASCII written as a \u escape, so that the output
  // is ASCII and reads the same in both.
  const bool ascii_json = json && encoding == TextEncoding::CP932;
  const TextEncoding row_encoding = ascii_json ? TextEncoding::UTF8 : encoding;

  ToolCatalogue catalogue;
  int status = EXIT_DONE;
  if (!catalogue.OpenToRead(io, args.operands, program_path, status)) return status;
  QuietRun run;
  catalogue.LoadDictionary(run);
  catalogue.LoadSettings(run);
  if (!ResolveKeywords(query, run.state.keywords, reason)) {
    Complain(io, reason);
    return EXIT_USAGE;
  }
  CatalogueReader reader;
  if (!catalogue.OpenRecords(io, reader)) return EXIT_TROUBLE;

  // The title file counts the books, as everywhere in the program; files
  // that hold more or fewer records, or a torn one, are reported.
  for (const RecordFileState& file : reader.files()) {
    if (file.records != reader.count() || file.torn_bytes() != 0) {
      const int32_t count = reader.count();
      Complain(io, "the record files disagree ('tomel check' tells more); the " +
                       std::to_string(count) + (count == 1 ? " book" : " books") +
                       " that BK_TITL.DAT counts " + (count == 1 ? "is" : "are") + " exported");
      break;
    }
  }

  std::string out;
  out.reserve(1 << 20);
  if (excel) {
    // The byte order mark tells a spreadsheet that the file is UTF-8.
    out += "\xEF\xBB\xBF";
  }
  if (!json) AppendCsvRow(out, ColumnNames());
  RowForm form;
  form.json = json;
  form.excel = excel;
  form.ascii_json = ascii_json;
  form.encoding = row_encoding;
  // The books the conditions choose, in the order asked for: every book
  // in registration order unless told otherwise.
  std::vector<int32_t> numbers;
  std::string error;
  if (!SelectBooks(catalogue.paths(), query, MatchSettings(query, run.state.settings),
                   reader.count(), numbers, error)) {
    Complain(io, "the record files cannot be read");
    return EXIT_TROUBLE;
  }
  std::size_t bad_bytes = 0;
  bool written = true;
  const auto count = static_cast<int64_t>(numbers.size());
  // To a file or a pipe the bytes go as they are.
  const bool terminal = isatty(fileno(io.out)) == 1;
  std::string shown;
  auto write = [&](const std::string& text) {
    const std::string* bytes = &text;
    if (terminal) {
      shown = text;
      ShowControls(shown, row_encoding == TextEncoding::UTF8);
      bytes = &shown;
    }
    written = written && std::fwrite(bytes->data(), 1, bytes->size(), io.out) == bytes->size();
  };
  // The stamps' texts are made once here, before any thread reads them.
  RegistrationDate({});
  DiscardDate({});
  ReadLoanLine({});
  const unsigned threads =
      std::min({std::max(std::thread::hardware_concurrency(), 1u), kMostThreads,
                static_cast<unsigned>((count + kStretchBooks - 1) / kStretchBooks)});
  if (threads <= 1) {
    for (int64_t first = 0; first < count; first += kStretchBooks) {
      const int64_t end = std::min<int64_t>(count, first + kStretchBooks);
      if (!AppendRows(reader, numbers, first, end, run.state.keywords, form, out, bad_bytes)) {
        Complain(io, "the record files cannot be read");
        return EXIT_TROUBLE;
      }
      write(out);
      out.clear();
    }
    write(out);
  } else {
    write(out);
    RowMaker rows(catalogue.paths(), numbers, run.state.keywords, form, threads);
    std::string text;
    for (int64_t k = 0; k * kStretchBooks < count; ++k) {
      if (!rows.Next(text)) {
        Complain(io, "the record files cannot be read");
        return EXIT_TROUBLE;
      }
      write(text);
    }
    bad_bytes = rows.Finish();
  }
  if (std::fflush(io.out) != 0) written = false;
  if (bad_bytes > 0)
    Complain(io, std::to_string(bad_bytes) + " byte" + (bad_bytes == 1 ? "" : "s") +
                     " that form no Shift-JIS character written as " +
                     (row_encoding == TextEncoding::UTF8 ? "U+FFFD" : "'?'"));
  if (!written) {
    Complain(io, "standard output could not be written");
    return EXIT_TROUBLE;
  }
  return EXIT_DONE;
}

}  // namespace tomel
