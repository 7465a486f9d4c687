// tomel search: the books that meet the conditions of the command line,
// found by the full-screen search's own matching, listed in the order asked
// for, as lines or as export's rows.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

#include "console/sjis_table.h"
#include "shell/data_paths.h"
#include "shell/printable_text.h"
#include "store/catalogue_reader.h"
#include "store/record_files.h"
#include "tools/book_query.h"
#include "tools/catalogue_rows.h"
#include "tools/command_line.h"
#include "tools/command_tools.h"
#include "tools/row_writer.h"

namespace tomel {
namespace {

enum class LineForm { Lines, Tsv, Csv, Json };

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A value as it goes out: tabs and line ends would break a line of the
// lines and of TSV and go out as blanks; every other control would act on
// the terminal and shows as '?' (in CSV and JSON line ends too).
// Most values hold no control at all: they go out as they are.
bool Plain(std::string_view value) {
  bool plain = true;
  for (std::size_t i = 0; i < value.size() && plain; ++i) {
    const auto c = static_cast<unsigned char>(value[i]);
    plain = c >= 0x20 && c != 0x7F &&
            !(c == 0xC2 && i + 1 < value.size() && static_cast<unsigned char>(value[i + 1]) < 0xA0);
  }
  return plain;
}

std::string Shown(std::string_view value, bool one_line) {
  if (Plain(value)) return std::string(value);
  std::string text(value);
  if (!one_line)
    for (char& c : text)
      if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return PrintableText(text);
}

// The UTF-8 form of a field's Shift-JIS text written at p, when it goes
// out as it stands (Plain); nullptr when it holds a control character,
// which Shown turns into something else. ASCII goes eight bytes at a time,
// a double-byte character is one look-up.
char* PlainUtf8(const SjisTable& table, std::string_view sjis, char* p, std::size_t& bad_bytes) {
  const auto* s = reinterpret_cast<const unsigned char*>(sjis.data());
  const std::size_t n = sjis.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b = s[i];
    if (b < 0x80) {
      uint64_t w;
      // Eight bytes with no top bit set, none below 0x20 and no 0x7F.
      if (i + 8 <= n && (std::memcpy(&w, s + i, 8), sjis_words::PlainAscii(w))) {
        std::memcpy(p, &w, 8);
        p += 8;
        i += 8;
        continue;
      }
      if (IsControlByte(b)) return nullptr;
      *p++ = static_cast<char>(b);
      ++i;
      continue;
    }
    if (i + 1 < n) {
      if (const uint32_t three = table.ThreeBytes(b, s[i + 1])) {
        std::memcpy(p, &three, 3);
        p += 3;
        i += 2;
        continue;
      }
    }
    std::size_t length = 2;
    const SjisTable::Utf8Char* c;
    if (IsLeadByte(b) && i + 1 < n && IsTrailByte(s[i + 1])) {
      c = &table.Pair(b, s[i + 1]);
      if (c->length == 0) c = nullptr;
    } else {  // a single byte, or a lead byte without its second
      c = table.At(sjis, i, length);
    }
    if (c == nullptr) {
      std::memcpy(p, "\xEF\xBF\xBD", 3);
      p += 3;
      bad_bytes += length;
    } else {
      // U+0080..U+009F are controls too (no character of the table is one
      // today).
      if (c->length == 2 && static_cast<unsigned char>(c->bytes[0]) == 0xC2 &&
          static_cast<unsigned char>(c->bytes[1]) < 0xA0)
        return nullptr;
      std::memcpy(p, c->bytes, 3);
      p += c->length;
    }
    i += length;
  }
  return p;
}

// The result lines, written out as they fill. The books come a batch at a
// time: the records of a batch are read file by file, books close together
// in one read, before its lines are made. The lines of the number, the
// title and the first author are written straight into the output; the
// other forms go through the book's row.
class HitWriter {
 public:
  HitWriter(const ToolIo& io, CatalogueReader& reader, const KeywordTable& keywords,
            std::vector<int> columns, LineForm form)
      : io_(io), reader_(reader), keywords_(keywords), columns_(std::move(columns)), form_(form) {
    whole_book_ = std::any_of(columns_.begin(), columns_.end(), [](int c) {
      return c != COL_NUMBER && c != COL_TITLE && c != COL_AUTHOR1;
    });
    if (whole_book_)
      files_ = {FILE_TITLE, FILE_AUTHORS, FILE_PUBLISHER, FILE_ISBN, FILE_KEYWORDS, FILE_NOTES};
    // Else the title and first author need only their own file, the number none.
    for (int column : {COL_TITLE, COL_AUTHOR1})
      if (!whole_book_ && std::find(columns_.begin(), columns_.end(), column) != columns_.end())
        files_.push_back(column == COL_TITLE ? FILE_TITLE : FILE_AUTHORS);
    straight_ = !whole_book_ && (form_ == LineForm::Lines || form_ == LineForm::Tsv);
    for (int file : files_)
      records_[static_cast<std::size_t>(file)].resize(kBatch *
                                                      static_cast<std::size_t>(RECORD_SIZES[file]));
    batch_.reserve(kBatch);
    if (form_ == LineForm::Tsv || form_ == LineForm::Csv) {
      std::string header;
      for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (i > 0) header += form_ == LineForm::Csv ? ',' : '\t';
        header += ColumnNames()[static_cast<std::size_t>(columns_[i])];
      }
      header += form_ == LineForm::Csv ? "\r\n" : "\n";
      out_.Append(header);
    }
  }

  // The line of book n, made with those of its batch. false when the
  // record files cannot be read.
  // kept: its title when the scan kept it, else empty.
  bool Add(int32_t n, std::string_view kept = {}) {
    const bool title = !kept.empty() && records_[FILE_TITLE].size() > 0;
    if (title)
      std::memcpy(records_[FILE_TITLE].data() + batch_.size() * TITLE_WIDTH, kept.data(),
                  TITLE_WIDTH);
    else
      unread_titles_.push_back(batch_.size());
    batch_.push_back(n);
    return batch_.size() < kBatch || WriteBatch();
  }

  // Writes the rest out and says what is to be said; the exit status.
  int Finish() {
    if (!WriteBatch()) return EXIT_TROUBLE;
    WriteOut();
    if (!OutputWritten(io_)) return EXIT_TROUBLE;
    if (bad_bytes_ > 0)
      Complain(io_, std::to_string(bad_bytes_) +
                        " bytes that form no Shift-JIS character written as U+FFFD");
    return found_ > 0 ? EXIT_DONE : EXIT_NO;
  }

 private:
  static constexpr std::size_t kBatch = 2048;
  // The most bytes of a column of the lines and the tab before it (a byte
  // of Shift-JIS is at most three of UTF-8).
  static constexpr std::size_t kMostColumnBytes = 3 * TITLE_WIDTH + 1;

  // The lines made so far go out.
  void WriteOut() {
    if (out_.size() > 0) std::fwrite(out_.view().data(), 1, out_.size(), io_.out);
    out_.clear();
  }

  bool WriteBatch() {
    if (batch_.empty()) return true;
    for (int file : files_)
      if (!(file == FILE_TITLE ? ReadTitles()
                               : reader_.Records(file, batch_.data(), batch_.size(),
                                                 records_[static_cast<std::size_t>(file)].data())))
        return false;
    for (std::size_t i = 0; i < batch_.size(); ++i) {
      ++found_;
      if (straight_) {
        AppendLine(i);
      } else {
        MakeRow(i);
        line_.clear();
        if (form_ == LineForm::Json)
          AppendJson();
        else
          AppendFields();
        out_.Append(line_);
      }
      if (out_.size() >= (1 << 16)) WriteOut();
    }
    batch_.clear();
    unread_titles_.clear();
    return true;
  }

  // The titles of the batch the scan did not keep.
  bool ReadTitles() {
    std::vector<char>& titles = records_[FILE_TITLE];
    if (unread_titles_.size() == batch_.size())
      return reader_.Records(FILE_TITLE, batch_.data(), batch_.size(), titles.data());
    std::vector<int32_t> numbers;
    for (std::size_t i : unread_titles_) numbers.push_back(batch_[i]);
    unread_.resize(numbers.size() * TITLE_WIDTH);
    if (!reader_.Records(FILE_TITLE, numbers.data(), numbers.size(), unread_.data())) return false;
    for (std::size_t k = 0; k < numbers.size(); ++k)
      std::memcpy(titles.data() + unread_titles_[k] * TITLE_WIDTH, unread_.data() + k * TITLE_WIDTH,
                  TITLE_WIDTH);
    return true;
  }

  std::string_view Record(int file, std::size_t i) const {
    const auto size = static_cast<std::size_t>(RECORD_SIZES[file]);
    return std::string_view(records_[static_cast<std::size_t>(file)].data() + i * size, size);
  }

  // The line of the batch's book i, with the bytes AppendFields writes
  // from its row.
  void AppendLine(std::size_t i) {
    std::array<std::string_view, 2> texts;  // of the title file and the author file
    for (int file : files_) {
      const bool title = file == FILE_TITLE;
      texts[title ? 0 : 1] = FieldText(Record(file, i), 0, title ? TITLE_WIDTH : AUTHOR_WIDTH);
    }
    std::array<bool, 2> counted{};  // a text's bad bytes count once, as it is converted once
    for (std::size_t c = 0; c < columns_.size(); ++c) {
      char* p = out_.Room(kMostColumnBytes);
      if (c > 0) *p++ = '\t';
      const int column = columns_[c];
      if (column == COL_NUMBER) {
        out_.Commit(std::to_chars(p, p + 16, static_cast<int64_t>(batch_[i]) + 1).ptr);
        continue;
      }
      const std::size_t t = column == COL_TITLE ? 0 : 1;
      std::size_t bad = 0;
      if (char* end = PlainUtf8(table_, texts[t], p, bad)) {
        out_.Commit(end);
      } else {
        out_.Commit(p);
        std::string utf8;
        bad = 0;
        table_.ToUtf8(texts[t], utf8, bad);
        out_.Append(Shown(utf8, false));
      }
      if (!counted[t]) bad_bytes_ += bad;
      counted[t] = true;
    }
    out_.Append("\n");
  }

  // The row of the batch's book i: every column from the whole book, or
  // only the three of the lines from the two files that hold them.
  void MakeRow(std::size_t i) {
    const int32_t n = batch_[i];
    if (whole_book_) {
      std::array<std::string_view, RECORD_FILES> records;
      for (int file = 0; file < RECORD_FILES; ++file)
        records[static_cast<std::size_t>(file)] = Record(file, i);
      BookFromRecords(records, book_);
      MakeBookRow(book_, n, keywords_, TextEncoding::UTF8, row_, bad_bytes_);
      return;
    }
    row_.values[COL_NUMBER] = std::to_string(static_cast<int64_t>(n) + 1);
    for (int file : files_) {
      const bool title = file == FILE_TITLE;
      std::string& value = row_.values[title ? COL_TITLE : COL_AUTHOR1];
      value.clear();
      table_.ToUtf8(FieldText(Record(file, i), 0, title ? TITLE_WIDTH : AUTHOR_WIDTH), value,
                     bad_bytes_);
    }
  }

  void AppendFields() {
    const bool csv = form_ == LineForm::Csv;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      if (i > 0) line_ += csv ? ',' : '\t';
      std::string_view value = row_.values[static_cast<std::size_t>(columns_[i])];
      std::string shown;
      if (!Plain(value)) value = shown = Shown(value, csv);
      if (csv)
        AppendCsvField(line_, value);
      else
        line_ += value;
    }
    line_ += csv ? "\r\n" : "\n";
  }

  void AppendJson() {
    for (int c : columns_) {
      std::string& value = row_.values[static_cast<std::size_t>(c)];
      if (!Plain(value)) value = Shown(value, true);
    }
    AppendJsonRow(line_, row_, false, columns_);
  }

  const ToolIo& io_;
  CatalogueReader& reader_;
  const KeywordTable& keywords_;
  const std::vector<int> columns_;
  const LineForm form_;
  const SjisTable& table_ = SjisTable::Get();
  bool whole_book_;
  bool straight_;                                        // the lines are written straight
  std::vector<int> files_;                               // the record files the columns come from
  std::array<std::vector<char>, RECORD_FILES> records_;  // of the batch, file by file
  std::vector<int32_t> batch_;
  std::vector<std::size_t> unread_titles_;  // the places in the batch of the titles to read
  std::vector<char> unread_;
  BookRecord book_{};
  BookRow row_;
  std::string line_;
  RowBuffer out_;
  std::size_t bad_bytes_ = 0;
  int64_t found_ = 0;
};

// --fields number,title,...: the columns by export's names.
bool ParseFields(const std::string& list, std::vector<int>& columns, std::string& reason) {
  columns.clear();
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    const std::string name = list.substr(start, end - start);
    const int column = ColumnOf(name);
    if (column < 0) {
      reason = "unknown field '" + name + "' (the column names of tomel export: number, title, " +
               "author1, ..., discarded_on)";
      return false;
    }
    columns.push_back(column);
    start = end + 1;
  }
  return true;
}

// The output's form and columns from --format and --fields.
bool ParseOutput(const ParsedArgs& args, LineForm& form, std::vector<int>& columns,
                 std::string& reason) {
  form = LineForm::Lines;
  for (const std::string& format : args.Values("format")) {
    if (format == "tsv") {
      form = LineForm::Tsv;
    } else if (format == "csv") {
      form = LineForm::Csv;
    } else if (format == "json") {
      form = LineForm::Json;
    } else {
      reason = "unknown format '" + format + "' (tsv, csv or json)";
      return false;
    }
  }
  columns = {COL_NUMBER, COL_TITLE, COL_AUTHOR1};
  for (const std::string& list : args.Values("fields"))
    if (!ParseFields(list, columns, reason)) return false;
  return true;
}

// A directory given where a text stands is searched for as a text: say
// so, and how to search the catalogue there.
void NoteDirectoryAsText(const ToolIo& io, const BookQuery& query,
                         const std::string& program_path) {
  for (const QueryCondition& c : query.conditions) {
    if (!IsTextCondition(c) || !IsDirectory(c.value)) continue;
    Complain(io, "'" + c.value + "' is taken as the TEXT, searched for in the catalogue in " +
                     ProgramDirectory(program_path));
    Complain(io, "to search the catalogue in '" + c.value +
                     "', give the text before it: tomel search TEXT " + c.value);
    return;
  }
}

}  // namespace

void AppendTsvText(std::string& line, std::string_view sjis, std::size_t& bad_bytes) {
  std::string utf8;
  SjisTable::Get().ToUtf8(sjis, utf8, bad_bytes);
  line += Shown(utf8, false);
}

int RunSearch(const ToolIo& io, const ParsedArgs& args, const std::string& program_path) {
  BookQuery query;
  std::string reason;
  if (!ParseBookQuery(args, query, reason)) return UsageError(io, reason);
  LineForm form;
  std::vector<int> columns;
  if (!ParseOutput(args, form, columns, reason)) return UsageError(io, reason);
  const auto& operands = args.operands;
  if (operands.size() > 2) return UsageError(io, "too many operands");
  // With a condition a lone operand is the directory; without, the text.
  std::string directory;
  const bool text_given =
      operands.size() == 2 || (operands.size() == 1 && query.conditions.empty());
  if (text_given && !AddTextCondition(query, ArgumentText(operands[0]), reason))
    return UsageError(io, reason);
  if (operands.size() == 2 || (operands.size() == 1 && !text_given)) directory = operands.back();
  if (query.conditions.empty()) return UsageError(io, "no TEXT or condition to search for");
  if (directory.empty()) NoteDirectoryAsText(io, query, program_path);

  ToolCatalogue catalogue;
  int status = EXIT_DONE;
  if (!catalogue.Open(io, directory, program_path, false, true, status, false)) return status;
  QuietRun run;
  catalogue.LoadDictionary(run);
  catalogue.LoadSettings(run);
  if (!ResolveKeywords(query, run.state.keywords, reason)) {
    Complain(io, reason);
    return EXIT_USAGE;
  }
  const Settings settings = MatchSettings(query, run.state.settings);
  CatalogueReader reader;
  if (!catalogue.OpenRecords(io, reader)) return EXIT_TROUBLE;
  HitWriter writer(io, reader, run.state.keywords, columns, form);
  bool read = true;
  std::string error;
  if (SortedByNumber(query)) {
    // Written as found: the memory stays the same whatever the catalogue.
    // The titles the scan reads for the search come from it.
    if (!ForEachSelectedBook(
            catalogue.paths(), query, settings, reader.count(), FILE_TITLE,
            [&](int32_t n, std::string_view title) { return read = writer.Add(n, title); }, error))
      read = false;
  } else {
    std::vector<int32_t> numbers;
    read = SelectBooks(catalogue.paths(), query, settings, reader.count(), numbers, error);
    for (std::size_t i = 0; read && i < numbers.size(); ++i) read = writer.Add(numbers[i]);
  }
  if (!read) {
    Complain(io, "the record files cannot be read");
    return EXIT_TROUBLE;
  }
  return writer.Finish();
}

}  // namespace tomel
