// tomel export: the books of the catalogue (every one, or those the
// conditions choose, in the order asked for) as CSV, JSON or an HTML page on
// stdout.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "store/catalogue_reader.h"
#include "tools/book_query.h"
#include "tools/catalogue_rows.h"
#include "tools/command_line.h"
#include "tools/command_tools.h"
#include "tools/export_rows.h"
#include "shell/printable_text.h"
#include "tools/html_page.h"

namespace tomel {
namespace {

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

// Writes the rows of the books numbers to io.out, after what out holds;
// false after saying that the record files cannot be read. written turns
// false when standard output takes not all of it. One thread: the rows take
// less time to make than the record files take to read, and the memory is a
// block of records and a stretch of rows.
bool WriteRows(const ToolIo& io, CatalogueReader& reader, const KeywordTable& keywords,
               const RowForm& form, const std::vector<int32_t>& numbers, RowBuffer& out,
               bool& written, std::size_t& bad_bytes) {
  const auto count = static_cast<int64_t>(numbers.size());
  // To a file or a pipe the bytes go as they are.
  const bool terminal = isatty(fileno(io.out)) == 1;
  std::string shown;
  auto write = [&](const RowBuffer& text) {
    std::string_view bytes = text.view();
    if (bytes.empty()) return;
    if (terminal) {
      shown = bytes;
      ShowControls(shown, form.encoding == TextEncoding::UTF8);
      bytes = shown;
    }
    written = written && std::fwrite(bytes.data(), 1, bytes.size(), io.out) == bytes.size();
  };
  const StretchRows rows(keywords, form);
  for (int64_t first = 0; first < count; first += kStretchBooks) {
    const int64_t end = std::min<int64_t>(count, first + kStretchBooks);
    if (!rows.Append(reader, numbers, first, end, out, bad_bytes)) {
      Complain(io, "the record files cannot be read");
      return false;
    }
    write(out);
    out.clear();
  }
  write(out);
  out.clear();
  return true;
}

// Counts what the page's head and summary show of the books, from their
// publisher and keyword records only; false when those cannot be read.
bool TallyBooks(CatalogueReader& reader, const std::vector<int32_t>& numbers, PageTally& tally) {
  std::string_view publisher, keywords;
  for (const int32_t n : numbers) {
    if (!reader.Record(FILE_PUBLISHER, n, publisher) || !reader.Record(FILE_KEYWORDS, n, keywords))
      return false;
    const auto year = static_cast<int16_t>(
        static_cast<uint16_t>(static_cast<unsigned char>(publisher[PUBLISHER_WIDTH]) |
                              (static_cast<unsigned char>(publisher[PUBLISHER_WIDTH + 1]) << 8)));
    tally.Add(FieldText(publisher, 0, PUBLISHER_WIDTH), year,
              reinterpret_cast<const unsigned char*>(keywords.data()));
  }
  return true;
}

// The catalogue's name in the page's head: its directory, without the
// separator it ends in.
std::string CatalogueName(const DataPaths& paths) {
  std::string name = paths.directory;
  if (name.size() > 1 && name.back() == '/') name.pop_back();
  return name;
}

// The conditions and the order as the command line gave them, for the
// page's head ("--title 猫 --sort year"); empty without any.
std::string ConditionsText(const ParsedArgs& args) {
  std::string text;
  for (const auto& [name, value] : args.options) {
    const auto& options = QueryOptions();
    const std::string& wanted = name;
    const auto it = std::find_if(options.begin(), options.end(),
                                 [&](const QueryOption& o) { return wanted == o.name; });
    if (it == options.end()) continue;
    if (!text.empty()) text += ' ';
    text += "--" + name;
    if (!it->takes_value) continue;
    const bool quoted = value.empty() || value.find(' ') != std::string::npos;
    text += quoted ? " \"" + value + "\"" : " " + value;
  }
  return PrintableText(text);
}

// Writes the page of the books numbers, in their order; conditions says
// what chose them (empty: the whole catalogue).
bool WritePage(const ToolIo& io, const ToolCatalogue& catalogue, CatalogueReader& reader,
               QuietRun& run, const std::vector<int32_t>& numbers, const std::string& conditions,
               const std::vector<int>& columns, bool& written, std::size_t& bad_bytes) {
  PageTally tally;
  if (!TallyBooks(reader, numbers, tally)) {
    Complain(io, "the record files cannot be read");
    return false;
  }
  const PageHead head{CatalogueName(catalogue.paths()), run.clock.Today(), conditions};
  std::string page;
  AppendPageStart(page, head, tally, run.state.keywords, columns);
  RowBuffer out;
  out.Append(page);
  RowForm form;
  form.page_columns = &columns;
  if (!WriteRows(io, reader, run.state.keywords, form, numbers, out, written, bad_bytes))
    return false;
  page.clear();
  AppendPageEnd(page);
  written = written && std::fwrite(page.data(), 1, page.size(), io.out) == page.size();
  return true;
}

// The format options into form; false after a usage error (status set).
bool ReadFormat(const ToolIo& io, const ParsedArgs& args, RowForm& form, bool& html,
                std::vector<int>& columns, int& status) {
  bool json = false, encoding_given = false;
  html = false;
  TextEncoding encoding = TextEncoding::UTF8;
  for (const std::string& format : args.Values("format")) {
    if (format != "csv" && format != "json" && format != "html") {
      status = UsageError(io, "unknown format '" + format + "' (csv, json or html)");
      return false;
    }
    json = format == "json";
    html = format == "html";
  }
  for (const std::string& name : args.Values("encoding")) {
    encoding_given = true;
    if (name == "utf-8" || name == "UTF-8" || name == "utf8") {
      encoding = TextEncoding::UTF8;
    } else if (name == "cp932" || name == "CP932" || name == "shift_jis") {
      encoding = TextEncoding::CP932;
    } else {
      status = UsageError(io, "unknown encoding '" + name + "' (utf-8 or cp932)");
      return false;
    }
  }
  const bool excel = args.Has("excel");
  const char* wrong = nullptr;
  if (excel && json) wrong = "--excel writes CSV; it takes no --format json";
  if (excel && html) wrong = "--excel writes CSV; it takes no --format html";
  if (excel && encoding != TextEncoding::UTF8)
    wrong = "--excel writes UTF-8; it takes no --encoding cp932";
  if (html && encoding_given && encoding != TextEncoding::UTF8)
    wrong = "--format html writes UTF-8; it takes no --encoding cp932";
  if (args.Has("columns") && !html) wrong = "--columns chooses the columns of --format html";
  if (wrong != nullptr) {
    status = UsageError(io, wrong);
    return false;
  }
  columns = DefaultPageColumns();
  for (const std::string& list : args.Values("columns")) {
    std::string error;
    if (!ParsePageColumns(list, columns, error)) {
      status = UsageError(io, error);
      return false;
    }
  }
  // JSON is UTF-8 by its standard: in cp932 the rows are made in UTF-8 and
  // every character beyond ASCII written as a \u escape, so that the output
  // is ASCII and reads the same in both.
  form.json = json;
  form.excel = excel;
  form.ascii_json = json && encoding == TextEncoding::CP932;
  form.encoding = form.ascii_json ? TextEncoding::UTF8 : encoding;
  return true;
}

}  // namespace

int RunExport(const ToolIo& io, const ParsedArgs& args, const std::string& program_path) {
  RowForm form;
  bool html = false;
  std::vector<int> columns;
  int status = EXIT_DONE;
  if (!ReadFormat(io, args, form, html, columns, status)) return status;
  if (args.operands.size() > 1) return UsageError(io, "too many operands");
  BookQuery query;
  std::string reason;
  if (!ParseBookQuery(args, query, reason)) return UsageError(io, reason);

  ToolCatalogue catalogue;
  if (!catalogue.OpenToRead(io, args.operands, program_path, status)) return status;
  QuietRun run;
  catalogue.LoadDictionary(run);
  catalogue.LoadSettings(run);
  if (!ResolveKeywords(query, run.state.keywords, reason)) {
    Complain(io, reason);
    return EXIT_USAGE;
  }
  CatalogueReader reader(kStretchBooks);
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

  // The books the conditions choose, in the order asked for: every book
  // in registration order unless told otherwise.
  std::vector<int32_t> numbers;
  std::string error;
  if (!SelectBooks(catalogue.paths(), query, MatchSettings(query, run.state.settings),
                   reader.count(), numbers, error)) {
    Complain(io, "the record files cannot be read");
    return EXIT_TROUBLE;
  }
  // Books in the files' order are read where the files' pages lie (some
  // 5.5 MB of them at a time); books in any other order are read a few at
  // a time.
  if (std::is_sorted(numbers.begin(), numbers.end()))
    reader.SetBlocks(kMappedStretchBooks, CatalogueReader::Blocks::kMapped);
  std::size_t bad_bytes = 0;
  bool written = true;
  if (html) {
    if (!WritePage(io, catalogue, reader, run, numbers, ConditionsText(args), columns, written,
                   bad_bytes))
      return EXIT_TROUBLE;
  } else {
    std::string header;
    // The byte order mark tells a spreadsheet that the file is UTF-8.
    if (form.excel) header += "\xEF\xBB\xBF";
    if (!form.json) AppendCsvRow(header, ColumnNames());
    RowBuffer out;
    out.Append(header);
    if (!WriteRows(io, reader, run.state.keywords, form, numbers, out, written, bad_bytes))
      return EXIT_TROUBLE;
  }
  if (std::fflush(io.out) != 0) written = false;
  if (bad_bytes > 0)
    Complain(io, std::to_string(bad_bytes) + " byte" + (bad_bytes == 1 ? "" : "s") +
                     " that form no Shift-JIS character written as " +
                     (form.encoding == TextEncoding::UTF8 ? "U+FFFD" : "'?'"));
  if (!written) {
    Complain(io, "standard output could not be written");
    return EXIT_TROUBLE;
  }
  if (!reader.Intact()) {
    Complain(io, "a record file was cut short while it was read; the books written are not all "
                 "as they stood: export again");
    return EXIT_TROUBLE;
  }
  return EXIT_DONE;
}

}  // namespace tomel
