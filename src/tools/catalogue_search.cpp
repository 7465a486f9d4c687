// tomel search: the books that match a text or keywords, every one of them,
// found by the full-screen search's own scans.
#include <cstdio>
#include <vector>

#include "console/codec.h"
#include "console/sjis_table.h"
#include "keywords/keyword_table.h"
#include "search/keyword_search.h"
#include "search/text_search.h"
#include "shell/printable_text.h"
#include "tools/command_line.h"
#include "tools/command_tools.h"
#include "store/catalogue_reader.h"
#include "store/record_files.h"

namespace tomel {
namespace {

// Tabs and line ends inside a text would break the line; they go out as
// blanks. Any other control would act on the terminal; it shows as '?'.
void AppendColumn(std::string& line, std::string_view sjis, std::size_t& bad_bytes) {
  std::string utf8;
  SjisTable::Get().ToUtf8(sjis, utf8, bad_bytes);
  for (char& c : utf8)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  line += PrintableText(utf8);
}

}  // namespace

int RunSearch(const ToolIo& io, const ParsedArgs& args, const std::string& program_path) {
  std::vector<TextField> fields;
  if (args.Has("title")) fields.push_back(TextField::Title);
  if (args.Has("author")) fields.push_back(TextField::Author);
  if (args.Has("notes")) fields.push_back(TextField::Note);
  if (fields.size() > 1) return UsageError(io, "--title, --author and --notes exclude each other");
  std::vector<std::string> words;
  for (const std::string& word : args.Values("keyword")) words.push_back(ArgumentText(word));
  if (words.size() > SEARCH_KEYWORD_SLOTS) return UsageError(io, "at most three keywords");

  // With keywords a lone operand is the directory; without, it is the text.
  std::string text, directory;
  const auto& operands = args.operands;
  if (operands.size() > 2) return UsageError(io, "too many operands");
  if (words.empty()) {
    if (operands.empty()) return UsageError(io, "no TEXT to search for");
    text = ArgumentText(operands[0]);
    if (operands.size() > 1) directory = operands[1];
  } else if (operands.size() == 1) {
    directory = operands[0];
  } else if (operands.size() == 2) {
    text = ArgumentText(operands[0]);
    directory = operands[1];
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
  if (!catalogue.Open(io, directory, program_path, false, true, status)) return status;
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

  CatalogueReader reader;
  if (!catalogue.OpenRecords(io, reader)) return EXIT_TROUBLE;
  const int32_t count = reader.count();
  // Each book's tests passed: a text match in any field, then the keywords.
  std::vector<unsigned char> hit(static_cast<std::size_t>(count), text.empty() ? 1 : 0);
  const DataPaths& paths = catalogue.paths();
  // An empty catalogue (no record files yet) has nothing to find.
  if (count > 0 && !text.empty())
    for (TextField field : fields)
      if (ForEachTextMatch(paths, field, key, settings, count, [&](int32_t n) {
            hit[static_cast<std::size_t>(n)] = 1;
            return true;
          }) != 0) {
        Complain(io, "the record files cannot be read");
        return EXIT_TROUBLE;
      }
  if (count > 0 && !keywords.empty()) {
    std::vector<unsigned char> carries(static_cast<std::size_t>(count), 0);
    if (ForEachKeywordMatch(paths, keywords.data(), static_cast<int>(keywords.size()), count,
                            [&](int32_t n) {
                              carries[static_cast<std::size_t>(n)] = 1;
                              return true;
                            }) != 0) {
      Complain(io, "the record files cannot be read");
      return EXIT_TROUBLE;
    }
    for (std::size_t i = 0; i < hit.size(); ++i) hit[i] &= carries[i];
  }

  std::string out;
  std::size_t bad_bytes = 0;
  int64_t found = 0;
  for (int32_t n = 0; n < count; ++n) {
    if (!hit[static_cast<std::size_t>(n)]) continue;
    std::string_view title, authors;
    if (!reader.Record(FILE_TITLE, n, title) || !reader.Record(FILE_AUTHORS, n, authors)) {
      Complain(io, "the record files cannot be read");
      return EXIT_TROUBLE;
    }
    ++found;
    out += std::to_string(static_cast<int64_t>(n) + 1);
    out += '\t';
    AppendColumn(out, FieldText(title, 0, TITLE_WIDTH), bad_bytes);
    out += '\t';
    AppendColumn(out, FieldText(authors, 0, AUTHOR_WIDTH), bad_bytes);
    out += '\n';
    if (out.size() >= (1 << 16)) {
      std::fwrite(out.data(), 1, out.size(), io.out);
      out.clear();
    }
  }
  std::fwrite(out.data(), 1, out.size(), io.out);
  if (std::fflush(io.out) != 0) {
    Complain(io, "standard output could not be written");
    return EXIT_TROUBLE;
  }
  if (bad_bytes > 0)
    Complain(io, std::to_string(bad_bytes) +
                     " bytes that form no Shift-JIS character written as U+FFFD");
  return found > 0 ? EXIT_DONE : EXIT_NO;
}

}  // namespace tomel
