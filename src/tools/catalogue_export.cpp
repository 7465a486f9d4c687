// tomel export: every book of the catalogue as CSV or JSON on stdout.
#include <cstdio>

#include "tools/catalogue_rows.h"
#include "tools/command_line.h"
#include "tools/command_tools.h"
#include "store/catalogue_reader.h"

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
  if (args.operands.size() > 1) return UsageError(io, "too many operands");

  ToolCatalogue catalogue;
  int status = EXIT_DONE;
  if (!catalogue.Open(io, args.operands.empty() ? "" : args.operands[0], program_path, false, true,
                      status))
    return status;
  QuietRun run;
  catalogue.LoadDictionary(run);
  CatalogueReader reader;
  if (!catalogue.OpenRecords(io, reader)) return EXIT_TROUBLE;

  std::string out;
  out.reserve(1 << 20);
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
    MakeBookRow(book, n, run.state.keywords, encoding, row, bad_bytes);
    if (json)
      AppendJsonRow(out, row, encoding);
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
                     (encoding == TextEncoding::UTF8 ? "U+FFFD" : "'?'"));
  if (!written) {
    Complain(io, "standard output could not be written");
    return EXIT_TROUBLE;
  }
  return EXIT_DONE;
}

}  // namespace tomel
