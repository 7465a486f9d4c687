/*
 * Counts the books of a catalogue and writes the result as eight tables, in text, TSV or JSON.
 * RunStats opens the catalogue and calls CountBooks, which gathers one Counts from the record
 * files and has MakeTables turn it into rows. Worker threads read the notes, each into a
 * StampCounts of its own, while the calling thread reads the other three files; the parts are
 * added up after the join, so no lock is needed. Keys stay in Shift-JIS until Shown converts them,
 * because column widths are taken from the Shift-JIS bytes.
 */
#include "tools/catalogue_stats.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <thread>
#include <unordered_map>

#include "console/sjis.h"
#include "console/sjis_table.h"
#include "search/record_blocks.h"
#include "shell/printable_text.h"
#include "store/book_record.h"
#include "store/catalogue_reader.h"
#include "store/record_files.h"
#include "tools/catalogue_rows.h"
#include "tools/command_line.h"
#include "tools/command_tools.h"

namespace tomel {
namespace {

// With is_transparent here and equal_to<> in the map, find takes a string_view as it is, so a
// std::string is built just for a text not met before. A string and a view of the same characters
// have the same hash.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const {
    return std::hash<std::string_view>()(text);
  }
};
using TextCounts = std::unordered_map<std::string, int64_t, TextHash, std::equal_to<>>;

// An empty text is passed over, so books without a publisher or author form no row of their own.
void Count(TextCounts& counts, std::string_view text) {
  if (text.empty()) return;
  auto it = counts.find(text);
  if (it == counts.end())
    counts.emplace(std::string(text), 1);
  else
    ++it->second;
}

struct Counts {
  int64_t in_stock = 0, discarded = 0;
  // A slot for each 16-bit value, so no year read from a record can fall outside. The half
  // megabyte sits in a vector to keep it off the stack.
  std::vector<int64_t> years = std::vector<int64_t>(1 << 16);  // by year + 32768
  std::array<int64_t, 256> keywords{};
  TextCounts publishers, authors;
  std::map<int, int64_t> registered;    // by year * 100 + month
  std::map<int, int64_t> discarded_on;  // by year
};

// Every block of the first count records of a file, handed to look.
template <typename Look>
bool EachBlock(const std::string& path, int record_size, unsigned char fill, int32_t count,
               std::string& error, Look look, int32_t first = 0) {
  // count is the record number to stop at, not a length from first: CountStamps passes the end of
  // its stretch. When a read fails, look may already have run for earlier records.
  RecordBlocks blocks(record_size, fill);
  if (!blocks.Open(path, first)) {
    error = path;
    return false;
  }
  for (;;) {
    const int32_t records = blocks.Next(count);
    // Below zero is a failed read and zero is the end; the two are kept apart so that a failure
    // does not pass for a short catalogue.
    if (records < 0) {
      error = path;
      return false;
    }
    if (records == 0) return true;
    for (int32_t r = 0; r < records; ++r)
      look(reinterpret_cast<const char*>(blocks.Data()) +
           static_cast<std::size_t>(r) * static_cast<std::size_t>(record_size));
  }
}

bool CountFiles(const DataPaths& paths, int32_t count, Counts& c, std::string& error) {
  // The passes are chained with &&: the first file that fails stops the rest and leaves its path
  // in error. The partial counts in c are then dropped by the callers.
  const auto& files = paths.record_files;
  return EachBlock(files[FILE_PUBLISHER], RECORD_SIZES[FILE_PUBLISHER], 0, count, error,
                   [&c](const char* record) {
                     // A signed 16-bit number, low byte first, behind the publisher: bytes CF 07
                     // give 0x07CF, 1999, counted in years[34767]. The unsigned casts keep a byte
                     // of 0x80 or more from being sign-extended over the other half.
                     const auto year = static_cast<int16_t>(
                         static_cast<unsigned char>(record[PUBLISHER_WIDTH]) |
                         static_cast<unsigned char>(record[PUBLISHER_WIDTH + 1]) << 8);
                     // The year field doubles as the discard mark, so a discarded book has no year
                     // to count. Its publisher still counts, outside this choice.
                     if (year == YEAR_DISCARDED) {
                       ++c.discarded;
                     } else {
                       ++c.in_stock;
                       ++c.years[static_cast<std::size_t>(year + 32768)];
                     }
                     Count(c.publishers, BoundedText(record, PUBLISHER_WIDTH));
                   }) &&
         EachBlock(
             files[FILE_AUTHORS], RECORD_SIZES[FILE_AUTHORS], 0, count, error,
             [&c](const char* record) { Count(c.authors, BoundedText(record, AUTHOR_WIDTH)); }) &&
         EachBlock(
             files[FILE_KEYWORDS], KEYWORD_COUNT, NO_KEYWORD, count, error,
             [&c](const char* record) {
               for (int i = 0; i < KEYWORD_COUNT; ++i) {
                 const auto k = static_cast<unsigned char>(record[i]);
                 // A number carried twice counts once.
                 if (k != NO_KEYWORD && std::find(record, record + i, record[i]) == record + i)
                   ++c.keywords[k];
               }
             });
}

// The dates of the stamps of books first to end - 1: a registration and a
// discard stamp each at most, in whatever note line.
struct StampCounts {
  std::map<int, int64_t> registered;    // by year * 100 + month
  std::map<int, int64_t> discarded_on;  // by year
  std::string error;
  bool ok = true;
};

// Runs on a worker thread and writes to nothing but its own c. The outcome goes into c.ok and
// c.error, since a thread's function cannot hand back a return value.
void CountStamps(const std::string& path, int32_t first, int32_t end, StampCounts& c) {
  c.ok = EachBlock(
      path, RECORD_SIZES[FILE_NOTES], 0, end, c.error,
      [&c](const char* record) {
        // The flags start anew for each book, and the first line that yields a date decides. The
        // month key sorts by date: March 2026 is 202603.
        bool registered = false, discarded = false;
        for (int i = 0; i < NOTE_LINES; ++i) {
          // A stamp begins with a double-byte character: most lines are passed
          // over at their first byte.
          if (static_cast<unsigned char>(record[i * NOTE_WIDTH]) < 0x81) continue;
          const std::string_view line = BoundedText(record + i * NOTE_WIDTH, NOTE_WIDTH);
          if (!registered)
            if (auto date = RegistrationDate(line)) {
              registered = true;
              ++c.registered[date->year * 100 + date->month];
            }
          if (!discarded)
            if (auto date = DiscardDate(line)) {
              discarded = true;
              ++c.discarded_on[date->year];
            }
        }
      },
      first);
}

// The note file is the largest by far: its stretches are read on threads
// of their own while this one reads the other three files.
constexpr int32_t kStampStretchBooks = 1 << 17;
constexpr unsigned kMostStampThreads = 4;

bool CountBooksOnThreads(const DataPaths& paths, int32_t count, Counts& c, std::string& error) {
  // One thread for each started 131072 books, four at most: 300000 books give (300000 + 131071) /
  // 131072 = 3.
  const unsigned threads = std::clamp<unsigned>(
      static_cast<unsigned>((count + kStampStretchBooks - 1) / kStampStretchBooks), 1,
      kMostStampThreads);
  // Sized in full before a thread starts: the workers hold references into it, which a later
  // growth would break.
  std::vector<StampCounts> stamps(threads);
  std::vector<std::thread> workers;
  // The stamps' texts are made once here, before any thread reads them.
  RegistrationDate({});
  DiscardDate({});
  for (unsigned t = 0; t < threads; ++t) {
    // 300000 books on 3 threads split at 100000 and 200000. One stretch's end is the next one's
    // first, so no book is missed or counted twice. The product needs 64 bits, as count times t
    // can pass 32.
    const auto first = static_cast<int32_t>(int64_t{count} * t / threads);
    const auto end = static_cast<int32_t>(int64_t{count} * (t + 1) / threads);
    workers.emplace_back(CountStamps, std::cref(paths.record_files[FILE_NOTES]), first, end,
                         std::ref(stamps[t]));
  }
  const bool others = CountFiles(paths, count, c, error);
  // The join comes before either return, even when CountFiles failed: destroying a thread that is
  // not joined ends the program, and the workers still write to stamps.
  for (std::thread& w : workers) w.join();
  for (const StampCounts& part : stamps) {
    if (!part.ok) {
      error = part.error;
      return false;
    }
    for (const auto& [key, books] : part.registered) c.registered[key] += books;
    for (const auto& [key, books] : part.discarded_on) c.discarded_on[key] += books;
  }
  return others;
}

// The most books first, equal counts in code order; at most STATS_TOP.
std::vector<StatsRow> Top(const TextCounts& counts) {
  std::vector<StatsRow> rows;
  for (const auto& [text, books] : counts) rows.push_back({text, books});
  // The hash map's order is arbitrary, so ties are settled by key to keep the output repeatable.
  // The cut to STATS_TOP has to follow the sort.
  std::sort(rows.begin(), rows.end(), [](const StatsRow& a, const StatsRow& b) {
    return a.books != b.books ? a.books > b.books : a.key < b.key;
  });
  if (rows.size() > STATS_TOP) rows.resize(STATS_TOP);
  return rows;
}

std::string TwoDigits(int value) {
  return std::string(1, static_cast<char>('0' + value / 10 % 10)) +
         static_cast<char>('0' + value % 10);
}

std::vector<StatsTable> MakeTables(const Counts& c, const KeywordTable& keywords) {
  // Rows are added below by position, so a table inserted or moved here shifts the indexes 1, 2,
  // 3, 6 and 7 used there.
  std::vector<StatsTable> tables = {
      {"stock", "books", {{"in stock", c.in_stock}, {"discarded", c.discarded}}},
      {"decade", "in stock by decade of publication", {}},
      {"year", "in stock by year of publication", {}},
      {"keyword", "by keyword", {}},
      {"publisher", "the publishers with most books", Top(c.publishers)},
      {"author", "the first authors with most books", Top(c.authors)},
      {"registered", "registered by month (from the registration stamps)", {}},
      {"discarded", "discarded by year (from the discard stamps)", {}},
  };
  std::map<int, int64_t> decades;
  for (int y = 0; y < (1 << 16); ++y) {
    const int64_t books = c.years[static_cast<std::size_t>(y)];
    if (books == 0) continue;
    const int year = y - 32768;
    tables[2].rows.push_back({std::to_string(year), books});
    // Rounds down for negative years too: 1999 gives 1990 and -5 gives -10, where a plain year %
    // 10 would give 0.
    decades[year - ((year % 10) + 10) % 10] += books;
  }
  for (const auto& [decade, books] : decades)
    tables[1].rows.push_back({std::to_string(decade) + "s", books});
  for (int k = 0; k < 256; ++k) {
    if (c.keywords[static_cast<std::size_t>(k)] == 0) continue;
    std::string text(keywords.Text(k));
    if (text.empty()) text = "#" + std::to_string(k + 1);  // a slot without a text
    tables[3].rows.push_back({text, c.keywords[static_cast<std::size_t>(k)]});
  }
  for (const auto& [month, books] : c.registered)
    tables[6].rows.push_back({std::to_string(month / 100) + "-" + TwoDigits(month % 100), books});
  for (const auto& [year, books] : c.discarded_on)
    tables[7].rows.push_back({std::to_string(year), books});
  return tables;
}

// A key as it is shown: UTF-8, controls as '?'.
std::string Shown(const std::string& sjis) {
  std::string utf8;
  std::size_t bad = 0;
  SjisTable::Get().ToUtf8(sjis, utf8, bad);
  // Done before PrintableText, so that a tab or line break inside a text becomes a blank and
  // cannot split a TSV row.
  for (char& c : utf8)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return PrintableText(utf8);
}

// The columns a key takes: a column a Shift-JIS byte, as on the screens.
std::size_t Columns(const std::string& sjis) { return sjis.size(); }

// A bar of eighths of a column: full blocks, then one of ▏▎▍▌▋▊▉.
std::string Bar(int64_t eighths) {
  // Indexed by the eighths left over: 19 eighths are two full blocks and parts[3].
  static const char* const parts[] = {"", "▏", "▎", "▍", "▌", "▋", "▊", "▉"};
  std::string bar;
  for (int64_t i = 0; i < eighths / 8; ++i) bar += "█";
  return bar + parts[eighths % 8];
}

}  // namespace

bool CountBooks(const DataPaths& paths, int32_t count, const KeywordTable& keywords,
                std::vector<StatsTable>& tables, std::string& error) {
  Counts counts;
  // With a count of zero no file is opened and the tables show no books. On failure tables is left
  // as it was.
  if (count > 0 && !CountBooksOnThreads(paths, count, counts, error)) return false;
  tables = MakeTables(counts, keywords);
  return true;
}

std::string StatsText(const std::vector<StatsTable>& tables, int width) {
  std::string out;
  for (const StatsTable& table : tables) {
    if (table.rows.empty()) continue;
    if (!out.empty()) out += '\n';
    out += table.title;
    out += '\n';
    std::size_t key_columns = 0, digits = 0;
    int64_t most = 0;
    for (const StatsRow& row : table.rows) {
      // Measured on the Shift-JIS key, not on what Shown returns: 猫 takes two bytes there and two
      // columns on screen, but three bytes in UTF-8.
      key_columns = std::max(key_columns, Columns(row.key));
      digits = std::max(digits, std::to_string(row.books).size());
      most = std::max(most, row.books);
    }
    // With width 80, a widest key of 10 and counts of 4 digits, used is 20 and 59 columns remain.
    // Width 0 makes the remainder negative, which turns the bars off.
    const auto used = static_cast<int>(2 + key_columns + 2 + digits + 2);
    const int bar_columns = width - 1 - used;  // the last column left free
    for (const StatsRow& row : table.rows) {
      const std::string books = std::to_string(row.books);
      out += "  " + Shown(row.key) + std::string(key_columns - Columns(row.key) + 2, ' ') +
             std::string(digits - books.size(), ' ') + books;
      if (bar_columns > 0 && most > 0) {
        // With 30 columns and a largest count of 40, 5 books give 5 * 30 * 8 / 40 = 30 eighths:
        // three full blocks and six eighths. A count above zero gets at least one eighth, so that
        // it does not look like none.
        const int64_t eighths = row.books * bar_columns * 8 / most;
        out += "  " + Bar(std::max<int64_t>(eighths, row.books > 0 ? 1 : 0));
      }
      out += '\n';
    }
  }
  return out;
}

std::string StatsTsv(const std::vector<StatsTable>& tables) {
  std::string out = "table\tkey\tbooks\n";
  for (const StatsTable& table : tables)
    for (const StatsRow& row : table.rows)
      out +=
          std::string(table.name) + '\t' + Shown(row.key) + '\t' + std::to_string(row.books) + '\n';
  return out;
}

std::string StatsJson(const std::vector<StatsTable>& tables) {
  std::string out = "{";
  // Unlike in the text form, a table without rows stays, as an empty array under its name.
  for (std::size_t t = 0; t < tables.size(); ++t) {
    if (t > 0) out += ',';
    out += '"';
    out += tables[t].name;
    out += "\":[";
    for (std::size_t r = 0; r < tables[t].rows.size(); ++r) {
      if (r > 0) out += ',';
      out += "{\"key\":";
      AppendJsonText(out, Shown(tables[t].rows[r].key), false);
      out += ",\"books\":" + std::to_string(tables[t].rows[r].books) + "}";
    }
    out += ']';
  }
  return out + "}\n";
}

namespace {

// The columns of the terminal that out is, or 0 when it is none.
int TerminalColumns(std::FILE* out) {
  const int fd = fileno(out);
  if (fd < 0 || !isatty(fd)) return 0;
  winsize size{};
  // A terminal that reports no width falls back to COLUMNS, then to 80. atoi gives 0 for a text
  // that is no number, which counts as not given.
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  const char* columns = std::getenv("COLUMNS");
  const int given = columns != nullptr ? std::atoi(columns) : 0;
  return given > 0 ? given : 80;
}

}  // namespace

int RunStats(const ToolIo& io, const ParsedArgs& args, const std::string& program_path) {
  std::string form = "text";
  // Each value given is checked, and the last one wins.
  for (const std::string& format : args.Values("format")) {
    if (format != "tsv" && format != "json")
      return UsageError(io, "unknown format '" + format + "' (tsv or json)");
    form = format;
  }
  if (args.operands.size() > 1) return UsageError(io, "too many operands");
  ToolCatalogue catalogue;
  int status = EXIT_DONE;
  if (!catalogue.OpenToRead(io, args.operands, program_path, status)) return status;
  QuietRun run;
  // The result is not tested: the books can be counted without a dictionary, and keywords without
  // a text then show as numbers.
  catalogue.LoadDictionary(run);
  CatalogueReader reader;
  if (!catalogue.OpenRecords(io, reader)) return EXIT_TROUBLE;
  std::vector<StatsTable> tables;
  std::string error;
  if (!CountBooks(catalogue.paths(), reader.count(), run.state.keywords, tables, error)) {
    Complain(io, error + ": cannot be read");
    return EXIT_TROUBLE;
  }
  const std::string out = form == "tsv"    ? StatsTsv(tables)
                          : form == "json" ? StatsJson(tables)
                                           : StatsText(tables, TerminalColumns(io.out));
  // The flush belongs to the test, since a full disk may not show until the buffer is written out.
  if (std::fwrite(out.data(), 1, out.size(), io.out) != out.size() || std::fflush(io.out) != 0) {
    Complain(io, "standard output could not be written");
    return EXIT_TROUBLE;
  }
  return EXIT_DONE;
}

}  // namespace tomel
