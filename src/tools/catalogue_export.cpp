// tomel export: every book of the catalogue as CSV or JSON on stdout.
#include <cstdio>

#include "store/catalogue_reader.h"
#include "tools/catalogue_rows.h"
#include "tools/command_line.h"
#include "tools/command_tools.h"

namespace tomel {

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
  // JSON is UTF-8 by its standard: in cp932 the rows are made in UTF-8 and
  // every character beyond ASCII written as a \u escape, so that the output
  // is ASCII and reads the same in both.
  const bool ascii_json = json && encoding == TextEncoding::CP932;
  const TextEncoding row_encoding = ascii_json ? TextEncoding::UTF8 : encoding;

  ToolCatalogue catalogue;
  int status = EXIT_DONE;
  if (!catalogue.Open(io, args.operands.empty() ? "" : args.operands[0], program_path, false, true,
                      status))
    return status;
  QuietRun run;
  catalogue.LoadDictionary(run);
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
  BookRow row;
  BookRecord book;
  std::size_t bad_bytes = 0;
  bool written = true;
  for (int32_t n = 0; n < reader.count(); ++n) {
    if (!reader.Book(n, book)) {
      Complain(io, "the record files cannot be read");
      return EXIT_TROUBLE;
    }
    MakeBookRow(book, n, run.state.keywords, row_encoding, row, bad_bytes);
    if (json)
      AppendJsonRow(out, row, ascii_json);
    else if (excel)
      AppendSpreadsheetRow(out, row.values);
    else
      AppendCsvRow(out, row.values);
    if (out.size() >= (1 << 20)) {
      written = written && std::fwrite(out.data(), 1, out.size(), io.out) == out.size();
      out.clear();
    }
  }
  written = written && std::fwrite(out.data(), 1, out.size(), io.out) == out.size();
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
