// tomel check: whether the record files agree and hold sound values; with
// --repair, the mends that lose nothing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "console/sjis_table.h"
#include "keywords/keyword_table.h"
#include "shell/printable_text.h"
#include "store/catalogue_reader.h"
#include "store/file_ops.h"
#include "store/isbn_dates.h"
#include "store/record_files.h"
#include "store/save_journal.h"
#include "tools/catalogue_rows.h"
#include "tools/command_line.h"
#include "tools/command_tools.h"

namespace tomel {
namespace {

constexpr char CTRL_Z = 0x1A;

std::string FileName(const DataPaths& paths, const std::string& path) {
  return path.substr(paths.directory.size());
}

std::string Plural(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// What one run of the check found.
struct Findings {
  std::vector<std::string> lines;  // the report
  int faults = 0;
  bool unreadable = false;
  bool dictionary = false;  // KEYWORD.DAT was found
  void Fault(std::string line) {
    lines.push_back(std::move(line));
    ++faults;
  }
};

// The dictionary as the program reads it, with a fault for each line over
// 20 bytes and each line that is not Shift-JIS.
void CheckDictionary(const DataPaths& paths, KeywordTable& table, Findings& found) {
  FileOps& ops = SystemFiles();
  const std::string name = FileName(paths, paths.keyword_file);
  int fd = OpenRegularFile(ops, paths.keyword_file);
  if (fd < 0) {
    found.lines.push_back(name + ": missing; keyword numbers not checked");
    return;
  }
  found.dictionary = true;
  std::string text;
  char chunk[4096];
  off_t offset = 0;
  for (;;) {
    ssize_t n = ReadUpTo(ops, fd, chunk, sizeof chunk, offset);
    if (n <= 0) {
      if (n < 0) {
        found.Fault(name + ": cannot be read");
        found.unreadable = true;
      }
      break;
    }
    offset += n;
    text.append(chunk, static_cast<std::size_t>(n));
    if (text.find(CTRL_Z) != std::string::npos) break;
  }
  ops.Close(fd);
  text = text.substr(0, text.find(CTRL_Z));
  std::erase(text, '\r');
  bool loading = true;  // the program stops loading at the first long line
  std::size_t start = 0;
  for (int slot = 0; slot < KEYWORD_SLOTS; ++slot) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) break;  // a last line without its end is not read
    std::string_view line = std::string_view(text).substr(start, end - start);
    const std::string where = name + ":" + std::to_string(slot + 1) + ": ";
    if (line.size() > KEYWORD_TEXT_WIDTH) {
      found.Fault(where + std::to_string(line.size()) + " bytes, at most 20" +
                  (loading ? " (Tomel reads no keyword from here on)" : ""));
      loading = false;
    } else {
      if (loading) std::copy(line.begin(), line.end(), table.slots[slot].data());
      if (SjisTable::Get().BadBytes(line) > 0)
        found.Fault(where + "bytes that form no Shift-JIS character");
    }
    start = end + 1;
  }
}

void CheckBooks(const DataPaths& paths, const KeywordTable& keywords, Findings& found) {
  CatalogueReader reader;
  std::string error;
  if (!reader.Open(paths, error)) {
    found.Fault(FileName(paths, error) + ": cannot be read");
    found.unreadable = true;
    return;
  }
  const auto& files = reader.files();
  int64_t shortest = INT64_MAX, longest = 0;
  for (int i = 0; i < RECORD_FILES; ++i) {
    const RecordFileState& f = files[i];
    std::string line = FileName(paths, paths.record_files[i]);
    line.resize(std::max<std::size_t>(line.size(), 12), ' ');
    if (!f.exists) {
      line += "missing";
    } else {
      line += Plural(f.records, "record", "records");
      if (f.torn_bytes() > 0)
        line += " and a torn record of " + Plural(f.torn_bytes(), "byte", "bytes");
    }
    found.lines.push_back(line);
    shortest = std::min(shortest, f.records);
    longest = std::max(longest, f.records);
  }
  bool all_missing = true;
  for (const RecordFileState& f : files) all_missing = all_missing && !f.exists;
  bool torn = false;
  for (const RecordFileState& f : files) torn = torn || f.torn_bytes() > 0;
  if (shortest != longest)
    found.Fault("the record files disagree: from " + Plural(shortest, "record", "records") +
                " to " + std::to_string(longest) + "; Tomel counts " +
                Plural(reader.count(), "book", "books") + " by " +
                FileName(paths, paths.record_files[FILE_TITLE]));
  if (torn) found.Fault("a torn last record (a save cut short)");
  if (all_missing) found.lines.push_back("no books yet");

  if (access(JournalPath(paths).c_str(), F_OK) == 0)
    found.Fault(FileName(paths, JournalPath(paths)) +
                ": left by an interrupted save, not yet undone");

  const SjisTable& table = SjisTable::Get();
  const auto& names = ColumnNames();
  BookRecord book;
  for (int32_t n = 0; n < reader.count(); ++n) {
    if (!reader.Book(n, book)) {
      found.Fault("the record files cannot be read");
      found.unreadable = true;
      return;
    }
    const std::string head = "book " + std::to_string(static_cast<int64_t>(n) + 1) + ": ";
    auto text = [&](int column, const char* field, std::size_t width) {
      if (table.BadBytes(BoundedText(field, width)) > 0)
        found.Fault(head + names[column] + ": bytes that form no Shift-JIS character");
    };
    text(COL_TITLE, book.title, TITLE_WIDTH);
    for (int i = 0; i < AUTHOR_COUNT; ++i) text(COL_AUTHOR1 + i, book.authors[i], AUTHOR_WIDTH);
    text(COL_PUBLISHER, book.publisher, PUBLISHER_WIDTH);
    for (int i = 0; i < NOTE_LINES; ++i) text(COL_NOTE1 + i, book.notes[i], NOTE_WIDTH);
    if (std::string_view(book.isbn, ISBN_WIDTH) != std::string_view("\0\0\0\0\0\0\0\0\0\0", 10) &&
        CheckIsbn(book.isbn) != 1) {
      std::string shown;
      std::size_t ignored = 0;
      table.ToUtf8(BoundedText(book.isbn), shown, ignored);
      found.Fault(head + "isbn10: '" + shown + "' fails the ISBN-10 check");
    }
    if (found.dictionary)
      for (int i = 0; i < KEYWORD_COUNT; ++i) {
        const unsigned char k = book.keywords[i];
        if (k != NO_KEYWORD && keywords.Text(k).empty())
          found.Fault(head + names[COL_KEYWORD1 + i] + ": keyword number " + std::to_string(k + 1) +
                      " names an empty dictionary slot");
      }
  }
}

Findings Check(const DataPaths& paths) {
  Findings found;
  KeywordTable keywords;
  std::vector<std::string> dictionary_lines;
  {
    Findings dictionary;
    CheckDictionary(paths, keywords, dictionary);
    found.dictionary = dictionary.dictionary;
    CheckBooks(paths, keywords, found);
    found.lines.insert(found.lines.end(), dictionary.lines.begin(), dictionary.lines.end());
    found.faults += dictionary.faults;
    found.unreadable = found.unreadable || dictionary.unreadable;
  }
  return found;
}

// A name for the cut-off bytes of a record file: BK_TITL.CUT, else
// BK_TITL.C01 to .C99.
bool FreeCutName(const std::string& path, std::string& name) {
  std::string base = path.substr(0, path.rfind('.'));
  for (int i = 0; i < 100; ++i) {
    char ext[8];
    std::snprintf(ext, sizeof ext, i == 0 ? ".CUT" : ".C%02d", i);
    name = base + ext;
    struct stat st {};
    if (lstat(name.c_str(), &st) != 0 && errno == ENOENT) return true;
  }
  return false;
}

// Moves the bytes of a record file from keep on into a backup file, then
// cuts the file there. The backup is on disk before the file is cut.
bool MoveTail(const std::string& path, off_t keep, off_t size, std::string& backup) {
  FileOps& ops = SystemFiles();
  if (!FreeCutName(path, backup)) return false;
  int fd = ops.Open(path.c_str(), O_RDWR, 0);
  if (fd < 0) return false;
  std::string tail(static_cast<std::size_t>(size - keep), '\0');
  bool ok = ReadUpTo(ops, fd, tail.data(), tail.size(), keep) == static_cast<ssize_t>(tail.size());
  int out = ok ? ops.Open(backup.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666) : -1;
  if (out >= 0) {
    ok = WriteAll(ops, out, tail.data(), tail.size(), 0) && ops.Fsync(out) == 0;
    if (ops.Close(out) != 0) ok = false;
  } else {
    ok = false;
  }
  const std::string directory = path.substr(0, path.rfind('/') + 1);
  ok = ok && SyncDirectory(ops, directory) && ops.Ftruncate(fd, keep) == 0 && ops.Fsync(fd) == 0;
  if (ops.Close(fd) != 0) ok = false;
  return ok;
}

// The mends that lose nothing; each one done is reported.
bool Repair(const DataPaths& paths, const ToolIo& io) {
  bool ok = true;
  if (access(JournalPath(paths).c_str(), F_OK) == 0) {
    if (RecoverInterruptedSave(paths)) {
      std::fprintf(io.out, "repaired: the interrupted save was undone\n");
    } else {
      std::fprintf(io.out, "not repaired: the interrupted save could not be undone\n");
      return false;  // the files are not to be cut while the journal needs them
    }
  }
  CatalogueReader reader;
  std::string error;
  if (!reader.Open(paths, error)) return false;
  int64_t keep = INT64_MAX;
  for (const RecordFileState& f : reader.files()) keep = std::min(keep, f.records);
  for (int i = 0; i < RECORD_FILES; ++i) {
    const RecordFileState& f = reader.files()[i];
    const off_t keep_bytes = static_cast<off_t>(keep * f.record_size);
    if (!f.exists || f.size <= keep_bytes) continue;
    const std::string& path = paths.record_files[i];
    std::string backup;
    const int64_t records = f.records - keep;
    std::string what = records > 0 ? Plural(records, "record", "records") : std::string();
    if (f.torn_bytes() > 0)
      what += (what.empty() ? "" : " and ") + std::string("a torn record of ") +
              Plural(f.torn_bytes(), "byte", "bytes");
    if (MoveTail(path, keep_bytes, f.size, backup)) {
      std::fprintf(io.out, "repaired: %s: %s moved to %s\n", FileName(paths, path).c_str(),
                   what.c_str(), FileName(paths, backup).c_str());
    } else {
      std::fprintf(io.out, "not repaired: %s: %s could not be moved aside\n",
                   FileName(paths, path).c_str(), what.c_str());
      ok = false;
    }
  }
  return ok;
}

}  // namespace

int RunCheck(const ToolIo& io, const ParsedArgs& args, const std::string& program_path) {
  if (args.operands.size() > 1) return UsageError(io, "too many operands");
  const bool repair = args.Has("repair");
  ToolCatalogue catalogue;
  int status = EXIT_DONE;
  if (!catalogue.Open(io, args.operands.empty() ? "" : args.operands[0], program_path, false, false,
                      status))
    return status;
  const DataPaths& paths = catalogue.paths();

  Findings found = Check(paths);
  if (repair && found.faults > 0) {
    for (const std::string& line : found.lines)
      std::fprintf(io.out, "%s\n", PrintableText(line).c_str());
    const bool mended = Repair(paths, io);
    found = Check(paths);
    std::fprintf(io.out, "after the repair:\n");
    if (!mended) found.unreadable = true;
  }
  for (const std::string& line : found.lines)
    std::fprintf(io.out, "%s\n", PrintableText(line).c_str());
  if (found.faults == 0)
    std::fprintf(io.out, "sound\n");
  else
    std::fprintf(io.out, "%s\n", Plural(found.faults, "fault", "faults").c_str());
  std::fflush(io.out);
  if (found.unreadable) return EXIT_TROUBLE;
  return found.faults == 0 ? EXIT_DONE : EXIT_NO;
}

}  // namespace tomel
