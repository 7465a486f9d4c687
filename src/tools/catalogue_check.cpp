// tomel check: whether the record files agree and hold sound values; with
// --repair, the mends that lose nothing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console/sjis_table.h"
#include "keywords/keyword_table.h"
#include "shell/printable_text.h"
#include "store/catalogue_reader.h"
#include "store/file_ops.h"
#include "store/isbn_dates.h"
#include "store/record_files.h"
#include "store/save_journal.h"
#include "store/side_files.h"
#include "tools/catalogue_rows.h"
#include "tools/command_line.h"
#include "tools/command_tools.h"

namespace tomel {
namespace {

constexpr char CTRL_Z = 0x1A;

std::string FileName(const DataPaths& paths, const std::string& path) {
  return path.substr(paths.directory.size());
}

void Report(const ToolIo& io, const std::string& line) {
  std::fprintf(io.out, "%s\n", PrintableText(line).c_str());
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

// Anything at all at the journal's name is reported: a whole journal waits
// to be undone; anything else keeps the repair from changing record files.
void CheckJournal(const DataPaths& paths, Findings& found) {
  const JournalFound journal = InspectJournal(paths);
  const std::string name = FileName(paths, JournalPath(paths));
  const std::string covers = journal.covers.empty() ? "" : " (" + journal.covers + ")";
  switch (journal.standing) {
    case JOURNAL_NONE:
      break;
    case JOURNAL_WHOLE:
      found.Fault(name + ": left by an interrupted save" + covers + ", not yet undone");
      break;
    case JOURNAL_DAMAGED:
      found.Fault(name + ": the journal of an interrupted save" + covers +
                  " is damaged and cannot be undone");
      break;
    case JOURNAL_NOT_A_FILE:
      found.Fault(name + ": something other than a journal stands there (" +
                  std::strerror(journal.problem.error) + "); nothing is repaired while it stands");
      break;
    case JOURNAL_UNREADABLE:
      found.Fault(name + ": cannot be read: " + std::strerror(journal.problem.error));
      found.unreadable = true;
      break;
  }
  // Damaged journals an earlier repair kept aside, for the user to look at.
  for (int i = 0; i < 100; ++i) {
    char ext[8];
    std::snprintf(ext, sizeof ext, i == 0 ? ".JBK" : ".J%02d", i);
    const std::string kept = paths.directory + "TOMEL" + ext;
    if (NameTaken(kept))
      found.lines.push_back(FileName(paths, kept) +
                            ": a damaged journal kept aside by an earlier repair");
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

  CheckJournal(paths, found);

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

// Moves the bytes of a record file from keep on into a .CUT file beside
// it, then cuts the file there. The copy is on disk before the file is cut.
bool MoveTail(const std::string& path, off_t keep, off_t size, std::string& backup) {
  FileOps& ops = SystemFiles();
  int fd = OpenRegularFile(ops, path, O_RDWR);
  if (fd < 0) return false;
  bool ok = CopyTailAside(ops, fd, path, keep, size, backup) && ops.Ftruncate(fd, keep) == 0 &&
            ops.Fsync(fd) == 0;
  if (ops.Close(fd) != 0) ok = false;
  return ok;
}

// Fills a record file that is shorter than the title file up to it with
// empty records, as the program reads them (a missing file is made): no
// texts, no ISBN, no keywords. A torn last record keeps its bytes.
bool FillUp(const DataPaths& paths, int file, off_t size, off_t wanted) {
  FileOps& ops = SystemFiles();
  const std::string& path = paths.record_files[file];
  int fd = OpenRegularFile(ops, path, O_RDWR | O_NOFOLLOW);
  bool made = false;
  if (fd < 0 && errno == ENOENT && !NameTaken(path)) {
    fd = ops.Open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    made = true;
  }
  if (fd < 0) return false;
  const std::string fill(1 << 16, file == FILE_KEYWORDS ? static_cast<char>(NO_KEYWORD) : '\0');
  bool ok = true;
  for (off_t at = size; ok && at < wanted;) {
    const auto n = static_cast<std::size_t>(std::min<off_t>(wanted - at, fill.size()));
    ok = WriteAll(ops, fd, fill.data(), n, at);
    at += static_cast<off_t>(n);
  }
  ok = ok && ops.Fsync(fd) == 0;
  if (ops.Close(fd) != 0) ok = false;
  return ok && (!made || SyncDirectory(ops, paths.directory));
}

// What the repair did and what it leaves.
struct Repairs {
  bool ok = true;
  std::vector<std::string> lasting;  // faults that stay after it, for the second report
};

// A journal is undone when it is whole, and set aside when it is damaged;
// anything else at its name stops the repair before any record file
// changes. false when the record files are not to be touched.
bool RepairJournal(const DataPaths& paths, const ToolIo& io, Repairs& done) {
  const std::string name = FileName(paths, JournalPath(paths));
  const JournalFound journal = InspectJournal(paths);
  const std::string covers = journal.covers.empty() ? "" : " (" + journal.covers + ")";
  switch (journal.standing) {
    case JOURNAL_NONE:
      break;
    case JOURNAL_NOT_A_FILE:
    case JOURNAL_UNREADABLE:
      Report(io, "not repaired: " + name +
                     " is no journal that can be read; no record file is changed while it "
                     "stands");
      done.ok = false;
      return false;
    case JOURNAL_DAMAGED: {
      std::string kept;
      if (!SetAsideJournal(paths, kept)) {
        Report(io, "not repaired: " + name + ", a damaged journal" + covers +
                       ", could not be kept under another name: " + std::strerror(errno));
        done.ok = false;
        return false;
      }
      Report(io, "kept: " + name + ", the damaged journal of an interrupted save" + covers +
                     ", is kept as " + FileName(paths, kept));
      done.lasting.push_back(FileName(paths, kept) +
                             ": the damaged journal of an interrupted save" + covers +
                             "; the record files may hold part of that save");
      break;
    }
    case JOURNAL_WHOLE: {
      const Recovery r = UndoInterruptedSave(paths);
      for (const std::string& kept : r.kept)
        Report(io, "repaired: bytes written after the interrupted save moved to " +
                       FileName(paths, kept));
      const std::string where =
          FileName(paths, r.problem.path.empty() ? paths.directory : r.problem.path);
      const std::string why =
          std::string(where.empty() ? "." : where) + ": " + std::strerror(r.problem.error);
      if (r.result == RECOVERY_UNDONE) {
        Report(io, "repaired: the interrupted save" + covers + " was undone");
      } else if (r.result == RECOVERY_UNDONE_JOURNAL_STAYS) {
        Report(io, "repaired: the interrupted save" + covers + " was undone");
        Report(io, "not repaired: " + name + " could not be removed (" + why +
                       "); the next start removes it");
        done.ok = false;
        return false;
      } else {
        Report(io, "not repaired: the interrupted save" + covers + " could not be undone (" + why +
                       ")");
        done.ok = false;
        return false;  // the files are not to be cut while the journal needs them
      }
      break;
    }
  }
  return true;
}

// The mends that lose nothing; each one done is reported. The title file
// counts the books: a shorter file is filled up to it with empty records,
// and only what lies beyond it (and a torn tail of the title file) is moved
// into .CUT files.
Repairs Repair(const DataPaths& paths, const ToolIo& io) {
  Repairs done;
  if (!RepairJournal(paths, io, done)) return done;
  CatalogueReader reader;
  std::string error;
  if (!reader.Open(paths, error)) {
    done.ok = false;
    return done;
  }
  const int64_t keep = reader.files()[FILE_TITLE].records;
  for (int i = 0; i < RECORD_FILES; ++i) {
    const RecordFileState& f = reader.files()[i];
    const off_t keep_bytes = static_cast<off_t>(keep * f.record_size);
    const std::string file = FileName(paths, paths.record_files[i]);
    if (f.size < keep_bytes) {
      const int64_t empty = keep - f.records - (f.torn_bytes() > 0 ? 1 : 0);
      std::string what = f.exists ? "" : "made, ";
      if (f.torn_bytes() > 0) what += "a torn record completed, ";
      what += Plural(empty, "empty record", "empty records") + " added up to " +
              Plural(keep, "book", "books");
      if (FillUp(paths, i, f.size, keep_bytes)) {
        Report(io, "repaired: " + file + ": " + what);
      } else {
        Report(io, "not repaired: " + file + ": could not be filled up to " +
                       Plural(keep, "book", "books") + ": " + std::strerror(errno));
        done.ok = false;
      }
      continue;
    }
    if (!f.exists || f.size == keep_bytes) continue;
    std::string backup;
    const int64_t records = f.records - keep;
    std::string what = records > 0 ? Plural(records, "record", "records") : std::string();
    if (f.torn_bytes() > 0)
      what += (what.empty() ? "" : " and ") + std::string("a torn record of ") +
              Plural(f.torn_bytes(), "byte", "bytes");
    if (MoveTail(paths.record_files[i], keep_bytes, f.size, backup)) {
      Report(io, "repaired: " + file + ": " + what + " moved to " + FileName(paths, backup));
    } else {
      Report(io, "not repaired: " + file + ": " + what + " could not be moved aside");
      done.ok = false;
    }
  }
  return done;
}

}  // namespace

int CheckCatalogue(const DataPaths& paths, std::vector<std::string>& report) {
  Findings found = Check(paths);
  report = std::move(found.lines);
  return found.unreadable ? -1 : found.faults;
}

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
    const Repairs done = Repair(paths, io);
    found = Check(paths);
    for (const std::string& line : done.lasting) found.Fault(line);
    std::fprintf(io.out, "after the repair:\n");
    if (!done.ok) found.unreadable = true;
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
