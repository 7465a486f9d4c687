// tomel import: appends the books of a CSV file, every row checked first.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console/codec.h"
#include "shell/printable_text.h"
#include "tools/catalogue_rows.h"
#include "tools/command_line.h"
#include "tools/command_tools.h"
#include "store/catalogue_reader.h"
#include "store/isbn_dates.h"
#include "store/record_files.h"
#include "store/save_journal.h"

namespace tomel {
namespace {

// Books per journalled append: each batch goes in whole or not at all.
constexpr int32_t kBatchBooks = 8192;

struct Fault {
  int line;
  std::string column;
  std::string reason;
};

using ColumnFields = std::array<int, COLUMN_COUNT>;  // field index, or -1

bool ReadWholeFile(const std::string& name, std::string& text, std::string& reason) {
  std::FILE* file = name == "-" ? stdin : std::fopen(name.c_str(), "rb");
  if (file == nullptr) {
    reason = std::strerror(errno);
    return false;
  }
  char buffer[1 << 16];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  const bool ok = !std::ferror(file);
  if (!ok) reason = std::strerror(errno);
  if (file != stdin) std::fclose(file);
  return ok;
}

std::string CodePoint(char32_t c) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
  return text;
}

// Decodes the UTF-8 character at text[i]; false for bytes that are no UTF-8.
bool NextUtf8(std::string_view text, std::size_t& i, char32_t& c) {
  auto b = static_cast<unsigned char>(text[i]);
  int extra = b < 0x80                 ? 0
              : b >= 0xC2 && b <= 0xDF ? 1
              : b >= 0xE0 && b <= 0xEF ? 2
              : b >= 0xF0 && b <= 0xF4 ? 3
                                       : -1;
  if (extra < 0 || text.size() - i <= static_cast<std::size_t>(extra)) return false;
  c = extra == 0 ? b : b & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    auto t = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
    if ((t & 0xC0) != 0x80) return false;
    c = (c << 6) | (t & 0x3F);
  }
  const char32_t least[] = {0, 0x80, 0x800, 0x10000};
  if (c < least[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
  i += static_cast<std::size_t>(extra) + 1;
  return true;
}

// The Shift-JIS form of a text of at most width bytes, converted as typed
// text is (sound marks composed, the NEC-selected code of a character with
// two); the reason when it has none.
bool ToField(std::string_view utf8, std::size_t width, std::string& sjis, std::string& reason) {
  sjis.clear();
  std::u32string text;
  bool ascii = true;
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t c = 0;
    if (!NextUtf8(utf8, i, c)) {
      reason = "not valid UTF-8";
      return false;
    }
    if (c < 0x20 || c == 0x7F) {
      reason = "control character " + CodePoint(c);
      return false;
    }
    ascii = ascii && c < 0x80;
    text.push_back(c);
  }
  if (ascii) {
    sjis.assign(utf8);  // CP932 keeps ASCII as it is
  } else if (!TryUnicodeToSjis(text, sjis)) {
    for (char32_t c : text) {
      std::string one;
      if (!TryUnicodeToSjis(std::u32string_view(&c, 1), one)) {
        reason = "character " + CodePoint(c) + " has no Shift-JIS form";
        return false;
      }
    }
    reason = "no Shift-JIS form";
    return false;
  }
  if (sjis.size() > width) {
    reason = std::to_string(sjis.size()) + " bytes in Shift-JIS, at most " + std::to_string(width);
    return false;
  }
  return true;
}

class RowChecker {
 public:
  RowChecker(const ColumnFields& where, const KeywordTable& keywords)
      : where_(where), keywords_(keywords) {}

  // Fills book from the row; faults for whatever does not fit.
  void Convert(const std::vector<std::string>& fields, int line, BookRecord& book,
               std::vector<Fault>& faults) {
    std::memset(&book, 0, sizeof book);
    std::memset(book.keywords, NO_KEYWORD, sizeof book.keywords);
    line_ = line;
    faults_ = &faults;
    Text(COL_TITLE, fields, book.title, TITLE_WIDTH);
    if (Value(COL_TITLE, fields).empty()) Report(COL_TITLE, "a book needs a title");
    for (int i = 0; i < AUTHOR_COUNT; ++i)
      Text(COL_AUTHOR1 + i, fields, book.authors[i], AUTHOR_WIDTH);
    Text(COL_PUBLISHER, fields, book.publisher, PUBLISHER_WIDTH);
    for (int i = 0; i < NOTE_LINES; ++i) Text(COL_NOTE1 + i, fields, book.notes[i], NOTE_WIDTH);
    Year(fields, book);
    Isbn(fields, book);
    for (int i = 0; i < KEYWORD_COUNT; ++i) Keyword(COL_KEYWORD1 + i, fields, book.keywords[i]);
  }

 private:
  std::string_view Value(int column, const std::vector<std::string>& fields) const {
    int index = where_[column];
    if (index < 0 || static_cast<std::size_t>(index) >= fields.size()) return {};
    return fields[static_cast<std::size_t>(index)];
  }

  void Report(int column, std::string reason) {
    faults_->push_back({line_, ColumnNames()[column], std::move(reason)});
  }

  void Text(int column, const std::vector<std::string>& fields, char* field, int width) {
    std::string sjis, reason;
    if (!ToField(Value(column, fields), static_cast<std::size_t>(width), sjis, reason)) {
      Report(column, reason);
      return;
    }
    std::memcpy(field, sjis.data(), sjis.size());
  }

  void Year(const std::vector<std::string>& fields, BookRecord& book) {
    std::string_view discarded = Value(COL_DISCARDED, fields);
    std::string_view year = Value(COL_YEAR, fields);
    if (discarded != "" && discarded != "true" && discarded != "false") {
      Report(COL_DISCARDED, "true or false, not '" + std::string(discarded) + "'");
      return;
    }
    if (discarded == "true") {
      // The discard mark takes the year's place.
      if (!year.empty()) Report(COL_YEAR, "a discarded book keeps no year");
      book.year = YEAR_DISCARDED;
      return;
    }
    bool digits = !year.empty() && year.size() <= 4;
    int value = 0;
    for (char c : year) {
      if (c < '0' || c > '9') digits = false;
      value = value * 10 + (c - '0');
    }
    if (!digits || value <= 1900) {
      Report(COL_YEAR, year.empty() ? "a year from 1901 to 9999 is needed"
                                    : "'" + std::string(year) + "' is no year from 1901 to 9999");
      return;
    }
    book.year = static_cast<int16_t>(value);
  }

  static std::string WithoutHyphens(std::string_view text) {
    std::string out;
    for (char c : text)
      if (c != '-') out.push_back(c);
    return out;
  }

  void Isbn(const std::vector<std::string>& fields, BookRecord& book) {
    const std::string isbn10 = WithoutHyphens(Value(COL_ISBN10, fields));
    const std::string isbn13 = WithoutHyphens(Value(COL_ISBN13, fields));
    std::string from13, reason;
    if (!isbn13.empty()) {
      from13 = Isbn10FromIsbn13(isbn13, reason);
      if (from13.empty()) {
        Report(COL_ISBN13, reason);
        return;
      }
    }
    if (isbn10.empty()) {
      // Ten NULs stand for no ISBN.
      if (!from13.empty()) std::memcpy(book.isbn, from13.data(), ISBN_WIDTH);
      return;
    }
    if (isbn10.size() != ISBN_WIDTH || CheckIsbn((isbn10 + '\0').c_str()) != 1) {
      bool shape = isbn10.size() == ISBN_WIDTH;
      for (std::size_t i = 0; shape && i < isbn10.size(); ++i)
        shape = (isbn10[i] >= '0' && isbn10[i] <= '9') ||
                (i == 9 && (isbn10[i] == 'X' || isbn10[i] == 'x'));
      Report(COL_ISBN10,
             shape ? "wrong check digit" : "an ISBN-10 has 10 digits, the last of which may be X");
      return;
    }
    if (!isbn13.empty() && Isbn13FromIsbn10(isbn10) != isbn13) {
      Report(COL_ISBN13, "not the ISBN-13 of isbn10 " + isbn10);
      return;
    }
    std::memcpy(book.isbn, isbn10.data(), ISBN_WIDTH);
  }

  void Keyword(int column, const std::vector<std::string>& fields, unsigned char& number) {
    std::string_view text = Value(column, fields);
    if (text.empty()) return;
    std::string sjis, reason;
    if (!ToField(text, KEYWORD_TEXT_WIDTH, sjis, reason)) {
      Report(column, "'" + std::string(text) + "' is not in the dictionary");
      return;
    }
    for (int slot = 0; slot < KEYWORD_SLOTS; ++slot) {
      if (keywords_.Text(slot) != sjis) continue;
      if (slot == NO_KEYWORD) break;  // the last slot's number means "none" in a book
      number = static_cast<unsigned char>(slot);
      return;
    }
    Report(column, "'" + std::string(text) + "' is not in the dictionary");
  }

  const ColumnFields& where_;
  const KeywordTable& keywords_;
  int line_ = 0;
  std::vector<Fault>* faults_ = nullptr;
};

// Maps the header's names to columns; faults for names it does not know.
bool ReadHeader(const std::vector<std::string>& header, ColumnFields& where,
                std::vector<Fault>& faults) {
  where.fill(-1);
  for (std::size_t i = 0; i < header.size(); ++i) {
    int column = ColumnOf(header[i]);
    if (column < 0) {
      faults.push_back({1, "header", "unknown column '" + header[i] + "'"});
    } else if (where[column] >= 0) {
      faults.push_back({1, "header", "column '" + header[i] + "' given twice"});
    } else {
      where[column] = static_cast<int>(i);
    }
  }
  if (where[COL_TITLE] < 0) faults.push_back({1, "header", "no title column"});
  return faults.empty();
}

bool BlankRecord(const std::vector<std::string>& fields) {
  return fields.size() == 1 && fields[0].empty();
}

// Runs over the books of the CSV; on_book gets each converted book.
// Returns the faults found (all of them).
template <typename OnBook>
std::vector<Fault> EachBook(std::string_view text, const KeywordTable& keywords, OnBook on_book) {
  std::vector<Fault> faults;
  CsvReader csv(text);
  std::vector<std::string> fields;
  int line = 0;
  std::string error;
  if (!csv.Next(fields, line, error)) {
    faults.push_back({1, "header", "the file is empty"});
    return faults;
  }
  if (!error.empty()) {
    faults.push_back({line, "header", error});
    return faults;
  }
  ColumnFields where;
  if (!ReadHeader(fields, where, faults)) return faults;
  const std::size_t width = fields.size();
  RowChecker checker(where, keywords);
  BookRecord book;
  while (csv.Next(fields, line, error)) {
    if (!error.empty()) {
      faults.push_back({line, "row", error});
      continue;
    }
    if (BlankRecord(fields)) continue;
    if (fields.size() != width) {
      faults.push_back({line, "row",
                        std::to_string(fields.size()) + " fields where the header has " +
                            std::to_string(width)});
      continue;
    }
    const std::size_t before = faults.size();
    checker.Convert(fields, line, book, faults);
    if (faults.size() == before) on_book(book);
  }
  return faults;
}

// The catalogue takes appends when its six files hold the same whole
// number of records.
bool Appendable(const CatalogueReader& reader) {
  for (const RecordFileState& file : reader.files())
    if (file.records != reader.count() || file.torn_bytes() != 0) return false;
  return true;
}

}  // namespace

int RunImport(const ToolIo& io, const ParsedArgs& args, const std::string& program_path) {
  if (args.operands.empty()) return UsageError(io, "no FILE to import");
  if (args.operands.size() > 2) return UsageError(io, "too many operands");
  const bool dry_run = args.Has("dry-run");
  const std::string& name = args.operands[0];
  const std::string directory = args.operands.size() > 1 ? args.operands[1] : "";

  std::string text, reason;
  if (!ReadWholeFile(name, text, reason)) {
    Complain(io, name + ": " + reason);
    return EXIT_TROUBLE;
  }
  ToolCatalogue catalogue;
  int status = EXIT_DONE;
  if (!catalogue.Open(io, directory, program_path, true, !dry_run, status)) return status;
  // A directory made for books that did not go in goes again.
  auto forget_directory = [&] { catalogue.ForgetMadeDirectories(); };

  QuietRun run;
  catalogue.LoadDictionary(run);
  CatalogueReader reader;
  if (!catalogue.OpenRecords(io, reader)) return EXIT_TROUBLE;
  const int32_t first = reader.count();
  if (!Appendable(reader)) {
    Complain(io, "the record files do not agree ('tomel check' tells more); nothing was imported");
    return EXIT_TROUBLE;
  }

  int64_t books = 0;
  std::vector<Fault> faults =
      EachBook(text, run.state.keywords, [&](const BookRecord&) { ++books; });
  if (!faults.empty()) {
    const std::string shown = name == "-" ? "-" : name;
    for (const Fault& f : faults)
      std::fprintf(io.err, "%s:%d: %s: %s\n", PrintableText(shown).c_str(), f.line,
                   PrintableText(f.column).c_str(), PrintableText(f.reason).c_str());
    Complain(io, std::to_string(faults.size()) + " fault" + (faults.size() == 1 ? "" : "s") +
                     "; nothing was imported");
    forget_directory();
    return EXIT_NO;
  }
  if (books > INT32_MAX - static_cast<int64_t>(first)) {
    Complain(io, "the catalogue cannot hold that many books; nothing was imported");
    forget_directory();
    return EXIT_TROUBLE;
  }
  auto numbers = [&](int64_t count) {
    return count == 0 ? std::string()
                      : " (numbers " + std::to_string(first + 1) + " to " +
                            std::to_string(first + count) + ")";
  };
  if (dry_run) {
    std::fprintf(io.out, "%lld book%s would be appended%s\n", static_cast<long long>(books),
                 books == 1 ? "" : "s", numbers(books).c_str());
    forget_directory();
    return EXIT_DONE;
  }

  // The same journalled append as a registration, a batch at a time.
  int32_t count = first;
  RecordImages batch;
  int32_t in_batch = 0;
  bool failed = false;
  auto flush = [&] {
    if (in_batch == 0 || failed) return;
    int32_t n = APPEND_RECORD;
    if (WriteCatalogueRecord(catalogue.paths(), n, count == 0, batch, SystemFiles()) !=
        SAVE_DONE) {
      failed = true;
      return;
    }
    count = n + in_batch;
    in_batch = 0;
    for (std::string& image : batch) image.clear();
  };
  EachBook(text, run.state.keywords, [&](const BookRecord& book) {
    if (failed) return;
    RecordImages images = BookImages(book);
    for (int i = 0; i < RECORD_FILES; ++i) batch[i] += images[i];
    if (++in_batch == kBatchBooks) flush();
  });
  flush();
  const int64_t appended = count - first;
  if (failed) {
    Complain(io, "the record files could not be written: " + std::to_string(appended) + " of " +
                     std::to_string(books) + " books went in" + numbers(appended) +
                     "; the catalogue holds " + std::to_string(count));
    if (appended == 0) forget_directory();
    return EXIT_TROUBLE;
  }
  std::fprintf(io.out, "%lld book%s appended%s\n", static_cast<long long>(appended),
               appended == 1 ? "" : "s", numbers(appended).c_str());
  if (appended == 0) forget_directory();
  return EXIT_DONE;
}

}  // namespace tomel
