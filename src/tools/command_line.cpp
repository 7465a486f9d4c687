/*
 * Takes the program's arguments apart and either runs a command or names the directory for the
 * full-screen catalogue. RunCommandLine looks the first argument up in the table from Commands(),
 * has ParseOptions split the rest by that entry's options, and calls the entry's run function,
 * whose result is the exit status. Without a command it handles the general options and chooses a
 * directory. The second half holds what the commands share: messages on standard error, the search
 * for the program file, and ToolCatalogue, whose Open takes the lock and sets the paths that its
 * loading methods then use.
 */
#include "tools/command_line.h"

#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <limits.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "console/codec.h"
#include "keywords/keyword_file.h"
#include "keywords/settings_file.h"
#include "shell/printable_text.h"
#include "shell/start_checks.h"
#include "store/catalogue_reader.h"
#include "store/file_ops.h"
#include "store/save_journal.h"
#include "tools/book_query.h"
#include "tools/command_tools.h"

namespace tomel {
namespace {

constexpr char kVersion[] = "tomel (Tomel) Ver 0.80\n";

// The list of commands is written out by hand here, apart from the table in Commands(), so a
// command added or renamed there has to be changed here as well.
constexpr char kMainHelp[] =
    "Usage: tomel [DIRECTORY]\n"
    "       tomel COMMAND [OPTION]... [DIRECTORY]\n"
    "\n"
    "Without a command, opens the full-screen catalogue in DIRECTORY (made\n"
    "when missing). Without DIRECTORY: $TOMEL_DIR when set; else the program\n"
    "file's directory, but for a bin directory holding no catalogue files\n"
    "${XDG_DATA_HOME:-~/.local/share}/tomel (made when missing).\n"
    "\n"
    "Commands:\n"
    "  export      write the books to standard output as CSV, JSON or HTML\n"
    "  import      append the books of a CSV file\n"
    "  search      list the books that meet conditions, sorted as asked\n"
    "  check       check that the record files are sound, and repair them\n"
    "  duplicates  list the books that are in the catalogue twice\n"
    "  stats       count the books by year, keyword, publisher, author and date\n"
    "  lend        note in a book to whom it is lent\n"
    "  return      note in a lent book that it came back\n"
    "  loans       list the books lent now (and the loans of the past)\n"
    "  backup      copy the catalogue into a new directory, checked\n"
    "  restore     put a backup back in place of the catalogue\n"
    "\n"
    "  -h, --help     show this help ('tomel COMMAND --help' for a command)\n"
    "      --version  show the version\n"
    "\n"
    "A new directory, or one named like a command, is given with a path:\n"
    "tomel ./books, tomel ./export\n";

// A short name works just for an option without a value, as ParseOptions passes over the others; 0
// means there is none.
struct OptionSpec {
  const char* name;  // without the dashes
  bool takes_value;
  char short_name = 0;
};

// A command's own options, then those of the conditions that choose books.
std::vector<OptionSpec> WithQueryOptions(std::vector<OptionSpec> options) {
  // Appended behind the command's own options. ParseOptions keeps the last match of a name, so a
  // condition named like one of the command's options would take its place.
  for (const QueryOption& o : QueryOptions())
    options.push_back({o.name, o.takes_value, o.short_name});
  return options;
}

// One row of the command table. options lists what ParseOptions accepts besides -h and --help, and
// what run returns becomes the exit status of the program. When conditions is set, the help text
// is followed by kQueryHelp.
struct Command {
  const char* name;
  std::vector<OptionSpec> options;
  const char* help;
  int (*run)(const ToolIo&, const ParsedArgs&, const std::string&);
  bool conditions = false;  // the help goes on with the conditions that choose books
};

// Built on the first call and kept for the life of the program, so pointers and references into it
// stay good. RunCommandLine matches names against it exactly, and NearestCommand walks it in this
// order, which settles ties between equally close names.
const std::vector<Command>& Commands() {
  static const std::vector<Command> commands = {
      {"export",
       WithQueryOptions({{"format", true}, {"encoding", true}, {"excel", false}, {"columns", true}}),
       "Usage: tomel export [--format csv|json] [--encoding utf-8|cp932]\n"
       "                    [CONDITION]... [--sort KEY [-r]] [DIRECTORY]\n"
       "       tomel export --excel [CONDITION]... [--sort KEY [-r]] [DIRECTORY]\n"
       "       tomel export --format html [--columns LIST] [CONDITION]...\n"
       "                    [--sort KEY [-r]] [DIRECTORY] > books.html\n"
       "\n"
       "Writes every book of the catalogue to standard output, in registration\n"
       "order: CSV (RFC 4180, a header row, CR LF line ends), JSON (one object\n"
       "per line, keys as the CSV header) or one HTML page.\n"
       "\n"
       "Columns: number, title, author1-3, publisher, year, discarded, isbn10,\n"
       "isbn13 (computed), keyword1-6 (dictionary texts), note1-8, registered_on\n"
       "and discarded_on (YYYY-MM-DD, read from the date stamps in the notes),\n"
       "lent_to, lent_on and due_on (read from the loan line in the notes, see\n"
       "tomel lend; empty when the book is not lent).\n"
       "\n"
       "  --format FORMAT      csv (default), json or html\n"
       "  --encoding ENCODING  utf-8 (default) or cp932 (the catalogue's own bytes);\n"
       "                       JSON in cp932 is ASCII, every other character a \\u escape\n"
       "  --excel              CSV for a spreadsheet: UTF-8 with a byte order mark,\n"
       "                       ISBNs as =\"0140268863\" (leading zeros kept), and a\n"
       "                       ' before a text that begins with = + - @ TAB or CR\n"
       "  --columns LIST       the table of the HTML page, names separated by commas:\n"
       "                       number title authors author1 author2 author3\n"
       "                       publisher year isbn isbn13 isbn10 keywords notes\n"
       "                       registered_on discarded_on lent_to lent_on due_on\n"
       "                       (default: number,title,authors,publisher,year,isbn,\n"
       "                       keywords,notes)\n"
       "\n"
       "The HTML page is UTF-8 and needs no other file and no network: the\n"
       "catalogue's directory, the date, the conditions given and the counts of\n"
       "the books on it, bars of the books by\n"
       "decade and of the largest keywords and publishers, and the table, with\n"
       "a filter box (title, authors, publisher, keywords and notes; case and\n"
       "full/half width ignored), sorting by a click on a column head and a\n"
       "stylesheet for printing on A4. Discarded books are greyed; control\n"
       "characters are shown as '?'.\n"
       "\n"
       "Bytes that form no Shift-JIS character are written as U+FFFD ('?' in\n"
       "cp932 CSV) and counted on standard error. Record files that disagree are\n"
       "reported on standard error; the books the title file counts are written.\n"
       "To a terminal, control characters in the texts (ESC, BEL ...) show as '?';\n"
       "to a file or a pipe every byte goes as it stands.\n"
       "\n"
       "The conditions and the order of tomel search choose a part of the books:\n"
       "  tomel export --year 1990-1999 --not --discarded --sort title ~/books\n",
       &RunExport, true},
      {"import",
       {{"dry-run", false},
        {"encoding", true},
        {"delimiter", true},
        {"map", true},
        {"missing-year", true},
        {"add-keywords", false},
        {"skip-faults", false},
        {"rejects", true},
        {"rejects-force", false},
        {"skip-duplicates", false},
        {"columns", true},
        {"strict", false},
        {"report", true}},
       kImportHelp,
       &RunImport},
      {"search", WithQueryOptions({{"fields", true}, {"format", true}}),
       "Usage: tomel search [CONDITION]... [--fields LIST] [--format tsv|csv|json]\n"
       "                    [--sort KEY [-r]] [TEXT] [DIRECTORY]\n"
       "\n"
       "Lists the books that meet every condition, one line each: registration\n"
       "number, title and first author, separated by tabs, in registration order\n"
       "unless --sort says otherwise; control characters in the texts show as '?'.\n"
       "TEXT is looked for in the title, the authors and the notes together. With\n"
       "a condition given, a single operand is the DIRECTORY; without, it is the\n"
       "TEXT, even when it names a directory: 'tomel search TEXT DIRECTORY'\n"
       "searches the catalogue there. Exit status 0 when a book was found, 1 when\n"
       "none was.\n"
       "\n"
       "  tomel search --title 猫 --not --publisher 岩波 ~/books\n"
       "  tomel search --year 1990-1999 --sort year --fields number,title,year ~/books\n"
       "\n"
       "  --fields LIST    the columns, named as tomel export names them\n"
       "                   (number,title,author1,publisher,year,isbn13,...);\n"
       "                   number,title,author1 unless given\n"
       "  --format FORMAT  tsv (a header row, then the lines), csv (as tomel export\n"
       "                   writes it) or json (one object per line)\n",
       &RunSearch, true},
      {"check",
       {{"repair", false}, {"trust-title", false}},
       "Usage: tomel check [--repair [--trust-title]] [DIRECTORY]\n"
       "\n"
       "Reports the record count of each file and whether they agree, a torn\n"
       "last record, a journal left by an interrupted save, record files that\n"
       "are links or one file with another, ISBNs that fail the check digit,\n"
       "keyword numbers that name an empty dictionary slot, books whose keyword\n"
       "bytes are all zero, texts that are not valid Shift-JIS and dictionary\n"
       "lines over 20 bytes.\n"
       "\n"
       "  --repair       mend what loses nothing, then check again: an interrupted\n"
       "                 save is undone (the bytes it had added are moved into\n"
       "                 BK_*.CUT; a damaged journal is kept as TOMEL.JBK);\n"
       "                 BK_TITL.DAT counts the books: a shorter or missing file\n"
       "                 is filled up to it with empty records, and records or a\n"
       "                 torn tail beyond it are moved into BK_TITL.CUT ... beside\n"
       "                 the catalogue\n"
       "  --trust-title  with --repair: fill up even when BK_TITL.DAT counts more\n"
       "                 than twice as many books as any other record file\n"
       "\n"
       "--repair changes no file while a record file is a symbolic link, has\n"
       "other hard links or is one file with another (a fill-up would grow both,\n"
       "a cut would reach a file elsewhere), or while something other than a\n"
       "journal stands at TOMEL.JNL. It fills nothing up when BK_TITL.DAT counts\n"
       "more than twice as many books as the longest other file (files swapped,\n"
       "replaced or grown by a fault: the fill-up would add more empty books\n"
       "than they hold), and changes nothing when what it would write does not\n"
       "fit in the free space. A fill-up that fails is undone.\n"
       "\n"
       "Exit status 0 when the catalogue is sound (after --repair: when it is\n"
       "now), 1 when faults remain (also when the repair refused), 3 when a file\n"
       "cannot be read, a repair failed or did not fit.\n",
       &RunCheck},
      {"duplicates",
       {{"format", true}, {"in-stock", false}},
       "Usage: tomel duplicates [--in-stock] [--format tsv|json] [DIRECTORY]\n"
       "\n"
       "Lists the groups of books that are the same book: the same ISBN (an ISBN-13\n"
       "typed in is kept as its ISBN-10), or, for books without an ISBN, the same\n"
       "title and first author once case, full and half width, blanks and\n"
       "punctuation are set aside. A block a group, a line a book: number, title,\n"
       "first author, year, and 'discarded' for a discarded book; then the count.\n"
       "tomel import takes a row for a repeat by the same rule.\n"
       "\n"
       "  tomel duplicates --in-stock ~/books\n"
       "\n"
       "  --in-stock       leave discarded books out\n"
       "  --format FORMAT  tsv (a header row, a line a book with its group's number)\n"
       "                   or json (one object per group)\n"
       "\n"
       "Exit status 0 when a group was found, 1 when none was (as grep and search).\n",
       &RunDuplicates},
      {"stats",
       {{"format", true}},
       "Usage: tomel stats [--format tsv|json] [DIRECTORY]\n"
       "\n"
       "Counts the books: in stock and discarded; those in stock by decade and by\n"
       "year of publication; by keyword (every dictionary slot that a book\n"
       "carries); the 20 publishers and the 20 first authors with most books\n"
       "(discarded ones too); registered per year and month (from the\n"
       "registration stamps in the notes) and discarded per year (from the\n"
       "discard stamps). On a terminal each table has bars scaled to its width.\n"
       "\n"
       "  tomel stats --format tsv ~/books\n"
       "\n"
       "  --format FORMAT  tsv (table, key, books: a line a row) or json (one object)\n",
       &RunStats},
      {"lend",
       {{"due", true}},
       "Usage: tomel lend [--due DATE] NUMBER NAME [DIRECTORY]\n"
       "\n"
       "Notes in book NUMBER that it is lent to NAME today: the book's first empty\n"
       "note line among lines 1 to 7 (line 8 takes the date stamps) becomes\n"
       "  貸出 NAME 2026-12-20\n"
       "or, with a due date,\n"
       "  貸出 NAME 2026-12-20 返却予定 2027-01-20\n"
       "The line is an ordinary note: the full-screen program shows it and 修正\n"
       "edits it (a line edited so that it keeps this form is still the loan).\n"
       "A book already lent, a discarded book and a book without an empty note\n"
       "line are refused (status 1). NAME is stored in Shift-JIS, at most 32\n"
       "bytes (24 with a due date), so that the line of its return fits too.\n"
       "\n"
       "  --due DATE  the date it is due back: YYYY-MM-DD, or +DAYS from today\n",
       &RunLend},
      {"return",
       {},
       "Usage: tomel return NUMBER [DIRECTORY]\n"
       "\n"
       "Notes in book NUMBER that it came back today: its loan line becomes\n"
       "  返却 NAME 2026-12-20～2026-12-28\n"
       "(lent on, returned on), so that the history stays in the book. A book\n"
       "that is not lent is refused (status 1).\n",
       &RunReturn},
      {"loans",
       {{"overdue", false}, {"history", false}, {"format", true}},
       "Usage: tomel loans [--overdue | --history] [--format tsv|json] [DIRECTORY]\n"
       "\n"
       "Lists the books lent now, the oldest loan first, one line each, separated\n"
       "by tabs: registration number, title, lent to, lent on, due on (empty\n"
       "without a due date), days out.\n"
       "\n"
       "  --overdue        only the loans past their due date\n"
       "  --history        the returned loans too, with a seventh column: the\n"
       "                   date of the return (empty for a loan of now)\n"
       "  --format FORMAT  tsv (default) or json (one object per line: number,\n"
       "                   title, lent_to, lent_on, due_on, days_out, overdue,\n"
       "                   returned_on)\n"
       "\n"
       "Exit status 0 when a loan was listed, 1 when none was.\n",
       &RunLoans},
      {"backup",
       {{"keep", true}},
       "Usage: tomel backup [--keep N] DEST [DIRECTORY]\n"
       "\n"
       "Copies the catalogue's eight files (BK_*.DAT, KEYWORD.DAT, TOMEL.ENV) into a\n"
       "new directory DEST/tomel-YYYYMMDD-HHMMSS, under the catalogue's lock (so no\n"
       "save is half in it): each file and the directory put on disk, read back\n"
       "and checked as tomel check does. It is made under another name and renamed\n"
       "once whole, so that a backup cut short never looks like one. DEST must\n"
       "exist; put it on another disk. A backup is a catalogue: tomel opens it,\n"
       "tomel check checks it, tomel restore puts it back.\n"
       "\n"
       "  --keep N  then remove the oldest backups in DEST beyond the newest N; only\n"
       "            directories this command made (their name and their mark file\n"
       "            TOMEL.BKP) are touched, and in them only the files it wrote\n",
       &RunBackup},
      {"restore",
       {},
       "Usage: tomel restore BACKUP [DIRECTORY]\n"
       "\n"
       "Puts a backup back in place of the catalogue. The backup is checked first:\n"
       "its files must be as tomel backup made them (or, for a copy made by hand,\n"
       "sound as tomel check sees it). The catalogue's current files are kept in\n"
       "DIRECTORY/tomel-before-restore-YYYYMMDD-HHMMSS (itself a backup that can be\n"
       "restored), and the backup's files take their place as one journalled\n"
       "change: stopped at any point, the next start finishes it, so the catalogue\n"
       "is either the old one or the restored one.\n",
       &RunRestore},
  };
  return commands;
}

// Printed after a command's own help, and after the conditions where there are some, so the shared
// exit codes are described once.
const char kExitStatusHelp[] =
    "\n"
    "Every command takes the catalogue's lock: while tomel runs on it they end\n"
    "with status 3, as they do when a file (standard output included) cannot\n"
    "be read or written. A wrong command line ends with status 2.\n";

// Splits args by the command's options; false after a usage error.
bool ParseOptions(const ToolIo& io, const Command& command, const std::vector<std::string>& args,
                  ParsedArgs& parsed, bool& help, int& status) {
  // help is noted and the parsing goes on, so a wrong option after --help is still a usage error.
  // status is written just on failure; on success the caller sets it.
  help = false;
  bool options_end = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An empty argument and a lone - are shorter than two characters and count as operands. After
    // -- everything does, so a text that begins with a dash can still be given.
    if (options_end || arg.size() < 2 || arg[0] != '-') {
      parsed.operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_end = true;
      continue;
    }
    // Tested before the command's own options are looked up, so a command cannot use -h or --help
    // for something else.
    if (arg == "-h" || arg == "--help") {
      help = true;
      continue;
    }
    // Short options cannot be joined or carry a value: the argument has to be exactly a dash and
    // one letter, so two letters behind one dash are reported as unknown.
    if (arg.compare(0, 2, "--") != 0) {
      const OptionSpec* known = nullptr;
      for (const OptionSpec& s : command.options)
        if (arg.size() == 2 && s.short_name == arg[1] && !s.takes_value) known = &s;
      if (known == nullptr) {
        status = UsageError(io, "unknown option '" + arg + "'");
        return false;
      }
      // Recorded under the long name with an empty value, so that Has finds it whichever way it
      // was typed.
      parsed.options.emplace_back(known->name, "");
      continue;
    }
    std::string name = arg.substr(2);
    std::string value;
    // Split at the first = alone, so a value may hold others: --title=a=b gives the name title and
    // the value a=b. has_value keeps --title= (an empty value) apart from --title, which takes the
    // next argument.
    std::size_t equals = name.find('=');
    bool has_value = equals != std::string::npos;
    if (has_value) {
      value = name.substr(equals + 1);
      name.resize(equals);
    }
    const OptionSpec* known = nullptr;
    for (const OptionSpec& s : command.options)
      if (name == s.name) known = &s;
    if (known == nullptr) {
      status = UsageError(io, "unknown option '--" + name + "'");
      return false;
    }
    if (known->takes_value && !has_value) {
      if (i + 1 >= args.size()) {
        status = UsageError(io, "option '--" + name + "' needs a value");
        return false;
      }
      // The next argument is taken whatever it looks like, even with a leading dash. Stepping i
      // here keeps the loop from reading it again as an option or operand.
      value = args[++i];
    } else if (!known->takes_value && has_value) {
      status = UsageError(io, "option '--" + name + "' takes no value");
      return false;
    }
    // Repeated options are all kept, in the order given; Values hands them back in that order and
    // leaves it to the command what a repeat means.
    parsed.options.emplace_back(name, value);
  }
  return true;
}

// path made absolute against the current directory, without resolving
// links: "." components and repeated separators go, ".." stays (behind a
// link it leads where the system says, not where the text says).
std::string Absolute(const std::string& path) {
  // From /home/u, the path ./books//a/ becomes /home/u/books/a/: a separator at the end is kept,
  // and an empty path gives the current directory with one. When the current directory cannot be
  // found, path comes back unchanged.
  std::string full = path;
  if (full.empty() || full[0] != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return path;
    full = std::string(cwd) + "/" + path;
  }
  const bool trailing = full.back() == '/';
  std::string out;
  std::size_t start = 0;
  // start may equal the size, which yields one last empty part that is skipped; end + 1 then
  // passes the size and ends the loop.
  while (start <= full.size()) {
    std::size_t end = full.find('/', start);
    if (end == std::string::npos) end = full.size();
    const std::string part = full.substr(start, end - start);
    if (!part.empty() && part != ".") out += "/" + part;
    start = end + 1;
  }
  // The root leaves out empty, as it has no parts, and has to get its separator back.
  if (out.empty() || trailing) out += "/";
  return out;
}

// stat follows links, so a link to a directory counts as one. A path that cannot be looked at
// gives false, the same as a missing one.
bool IsDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The edit distance of a and b, a swap of two neighbours counting as one
// edit (optimal string alignment), letters compared without case.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  // Lowers the ASCII letters alone, so the result does not depend on the locale.
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  // d[i][j] is the distance between the first i characters of a and the first j of b. Row and
  // column 0 stand for an empty text, which is reached by deleting or inserting the other one's
  // characters.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
      // The three choices are dropping a character of a, putting in one of b, and replacing one by
      // the other, which costs nothing when they match.
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // Counts two swapped neighbours as one edit: exprot against export is 1 here, where
      // replacing both letters would make 2.
      if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) &&
          lower(a[i - 2]) == lower(b[j - 1]))
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

// The command nearest to word, when it is at most two edits away; "".
std::string NearestCommand(std::string_view word) {
  std::string nearest;
  // Starting one above the limit makes the test below accept distances 0 to 2. As it asks for
  // less, not equal, the first of equally close commands in the table stays.
  std::size_t best = 3;
  for (const Command& command : Commands()) {
    const std::size_t distance = EditDistance(word, command.name);
    if (distance < best) {
      best = distance;
      nearest = command.name;
    }
  }
  return nearest;
}

// word as a path a shell takes as it is: ./word, quoted when it holds more
// than letters, digits and . _ -.
std::string PathHint(const std::string& word) {
  // The leading ./ puts a separator into the word, and that is what makes RunCommandLine take it
  // as a directory to be made and not as a command.
  const std::string path = "./" + word;
  if (path.find_first_not_of(
          "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-/") ==
      std::string::npos)
    return path;
  std::string quoted = "'";
  // A single quote cannot stand inside single quotes in a shell, so the quotes are closed, an
  // escaped one is written and they are opened again: it's becomes './it'\''s'.
  for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// A mistyped command: the nearest command when one is close, and how a new
// catalogue of that name is made instead.
int UnknownCommand(const ToolIo& io, const std::string& word) {
  // Writes the complaint about the word first and then the way to make a catalogue, which goes
  // through UsageError so that its line pointing to --help and its status come along.
  const std::string nearest = NearestCommand(word);
  Complain(io, "unknown command '" + word + "'" +
                   (nearest.empty() ? "" : "; did you mean '" + nearest + "'?"));
  return UsageError(io, "a new catalogue is made by giving a path: tomel " + PathHint(word));
}

}  // namespace

// Messages often carry file names and arguments as typed, so they pass through PrintableText
// before they reach the terminal. io.name puts the command in front, as in tomel search.
void Complain(const ToolIo& io, const std::string& message) {
  std::fprintf(io.err, "%s: %s\n", io.name.c_str(), PrintableText(message).c_str());
}

bool OutputWritten(const ToolIo& io) {
  // Both tests are needed: the flush shows a failure in what was still buffered, while ferror
  // remembers an earlier write that failed even when nothing is left to flush.
  if (std::fflush(io.out) == 0 && !std::ferror(io.out)) return true;
  Complain(io, "standard output could not be written");
  return false;
}

// Returns the status, so that a caller can report and leave in one return statement.
int UsageError(const ToolIo& io, const std::string& message) {
  Complain(io, message);
  std::fprintf(io.err, "Try '%s --help' for more information.\n", io.name.c_str());
  return EXIT_USAGE;
}

// Stands in for the keyboard when the full-screen program's code runs inside a command. A wait for
// a key means that a message is on the screen, so the message row is copied into messages, without
// its trailing blanks, and a space is returned as the answer. A call that does not wait gets 0,
// and nothing is recorded.
int QuietBackend::ReadKey(const Console& console, bool wait) {
  if (!wait) return 0;
  std::string row;
  for (int column = 1; column <= 80; ++column)
    row.push_back(static_cast<char>(console.CellAt(column, MESSAGE_ROW).ch));
  while (!row.empty() && row.back() == ' ') row.pop_back();
  messages.push_back(row);
  return ' ';
}

bool ParsedArgs::Has(const std::string& name) const {
  for (const auto& option : options)
    if (option.first == name) return true;
  return false;
}

// An option that was not given yields an empty list, and one without a value yields an empty
// string for each time it was given.
std::vector<std::string> ParsedArgs::Values(const std::string& name) const {
  std::vector<std::string> values;
  for (const auto& option : options)
    if (option.first == name) values.push_back(option.second);
  return values;
}

// Makes the directory with its missing parents and leaves its absolute form, ending in a
// separator, in path. made receives just the directories this call created, outermost first, and
// holds them even when a later step fails, so that the caller can take them away again.
bool EnsureDirectory(const std::string& directory, std::string& path, std::string& reason,
                     std::vector<std::string>* made) {
  path = Absolute(directory.empty() ? "." : directory);
  // The loop below makes a directory at each separator after the root, so without one at the end
  // the last directory would not be made: /a/b/ leads to /a and then /a/b.
  if (path.back() != '/') path.push_back('/');
  // Each missing parent in turn, as mkdir -p makes them.
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (mkdir(part.c_str(), 0777) == 0) {
      // A name that exists is accepted here even when it is a plain file. If it is a parent, the
      // next mkdir fails; if it is the last part, the IsDirectory test after the loop finds it.
      if (made != nullptr) made->push_back(part);
    } else if (errno != EEXIST) {
      reason = part + ": " + std::strerror(errno);
      return false;
    }
  }
  if (!IsDirectory(path)) {
    reason = directory + ": not a directory";
    return false;
  }
  return true;
}

std::string ArgumentText(const std::string& argument) {
  // The character set of the environment's locale; the process keeps the
  // character type it had.
  const char* current = setlocale(LC_CTYPE, nullptr);
  // Copied into a string because the next setlocale call may overwrite the text that current
  // points to.
  const std::string before = current != nullptr ? current : "C";
  // The locale belongs to the whole process, so it is switched just long enough to read the name
  // of the character set and then put back. codeset is a copy for the same reason: it has to
  // outlast the switch back.
  if (setlocale(LC_CTYPE, "") == nullptr) return argument;
  const std::string codeset = nl_langinfo(CODESET);
  setlocale(LC_CTYPE, before.c_str());
  // UTF-8 needs no conversion. ANSI_X3.4-1968 is the name glibc gives to ASCII, the character set
  // of the C locale; bytes beyond ASCII are left as they were typed.
  if (codeset == "UTF-8" || codeset == "ANSI_X3.4-1968") return argument;
  // CP932 is Shift-JIS with the vendor characters of Windows added, so it also converts those,
  // which a strict SHIFT_JIS table can refuse.
  iconv_t cd = iconv_open("UTF-8", codeset == "SHIFT_JIS" ? "CP932" : codeset.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return argument;
  // Room for four bytes of UTF-8 from each byte of input. A half-width katakana, for one, grows
  // from one byte in Shift-JIS to three.
  std::string out(argument.size() * 4 + 4, '\0');
  char* src = const_cast<char*>(argument.data());
  size_t left = argument.size();
  char* dst = out.data();
  size_t room = out.size();
  const bool converted = iconv(cd, &src, &left, &dst, &room) != static_cast<size_t>(-1);
  iconv_close(cd);
  // A byte sequence that does not fit the character set stops iconv partway, so the argument is
  // returned untouched and not half converted.
  if (!converted) return argument;
  // iconv lowers room by what it has written, so the difference is the length of the result.
  out.resize(out.size() - room);
  return out;
}

// Finds the program file much as a shell does: a name with a separator is a path already, and a
// bare name is looked for along PATH. When that finds nothing, the kernel's link to the running
// file is read, and the bare name is the last resort. Absolute leaves links alone, so a program
// started through a link is placed where the link is, while /proc/self/exe gives the file behind
// it.
std::string LocateProgram(const char* argv0) {
  const std::string name = argv0 != nullptr ? argv0 : "";
  if (name.find('/') != std::string::npos) return Absolute(name);
  if (!name.empty()) {
    const char* search = std::getenv("PATH");
    std::string list = search != nullptr ? search : "";
    std::size_t start = 0;
    while (start <= list.size()) {
      std::size_t end = list.find(':', start);
      if (end == std::string::npos) end = list.size();
      // An empty entry in PATH stands for the current directory, so in /usr/bin::/bin the middle
      // one is searched as a single dot. An unset PATH is handled the same way, as one empty
      // entry.
      std::string candidate = end > start ? list.substr(start, end - start) : ".";
      candidate += '/';
      candidate += name;
      struct stat st {};
      // Directories carry the execute permission too, so access alone would accept a directory of
      // the program's name.
      if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
          access(candidate.c_str(), X_OK) == 0)
        return Absolute(candidate);
      start = end + 1;
    }
  }
  char buffer[PATH_MAX];
  // readlink writes no terminating zero, so the string is made from the length it returns.
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n > 0) return std::string(buffer, static_cast<std::size_t>(n));
  return name;
}

bool ToolCatalogue::Open(const ToolIo& io, const std::string& directory,
                         const std::string& program_path, bool create, bool recover, int& status,
                         bool writes) {
  // Set to failure first, so that each early return below leaves with it; the last lines turn it
  // into success once the lock is held.
  status = EXIT_TROUBLE;
  std::string path, given = directory, reason;
  // DefaultCatalogue is asked just when no directory was given. It can succeed and still leave
  // given empty, and the next test takes that to mean the directory of the program file.
  if (given.empty() &&
      !DefaultCatalogue(program_path, CatalogueEnvironment::FromProcess(), given, reason)) {
    Complain(io, reason);
    return false;
  }
  if (given.empty()) {
    path = ProgramDirectory(program_path);
  } else if (create) {
    // made_ remembers what was created here, so that ForgetMadeDirectories can undo it when the
    // command comes to nothing.
    if (!EnsureDirectory(given, path, reason, &made_)) {
      Complain(io, reason);
      return false;
    }
  } else {
    // The paths of the record files are built on path, so it has to end in a separator. Here it
    // stays relative if it was given so; EnsureDirectory in the other branch makes it absolute.
    path = given.back() == '/' ? given : given + "/";
    if (!IsDirectory(path)) {
      Complain(io, given + ": no such directory");
      return false;
    }
  }
  paths_ = BuildDataPaths(path);
  if (recover) {
    // The checks of a full-screen start: the lock, and a save stopped in
    // the middle undone.
    const bool journal = NameTaken(JournalPath(paths_));
    // Whether there was a journal is noted before this call, since the undoing happens inside it
    // and the message below has to tell of the state found at the start.
    if (!OpenCatalogue(path, lock_, io.err, SystemFiles(),
                       writes ? CatalogueUse::ReadWrite : CatalogueUse::ReadOnly))
      return false;
    if (journal) Complain(io, "an interrupted save was undone first");
  } else {
    // The lock alone, with the words of a full-screen start.
    switch (lock_.Acquire(path)) {
      case DataLock::LOCK_TAKEN:
        break;
      // Both failures return with status still at EXIT_TROUBLE. They write the line themselves,
      // without Complain, so it begins with Tomel and not with the command's name.
      case DataLock::LOCK_BUSY:
        std::fprintf(io.err, "Tomel: the catalogue in %s is in use by another Tomel.\n",
                     PrintableText(path).c_str());
        return false;
      case DataLock::LOCK_FAILED:
        std::fprintf(io.err, "Tomel: cannot lock the catalogue in %s: %s: %s.\n",
                     PrintableText(path).c_str(), PrintableText(lock_.problem().path).c_str(),
                     std::strerror(lock_.problem().error));
        return false;
    }
  }
  status = EXIT_DONE;
  return true;
}

// Takes back the directories that Open made, innermost first, since a parent cannot go while a
// child is in it; after one failure the rest would fail as well, so the loop stops. rmdir removes
// empty directories alone, so one that has received a file in the meantime stays. The lock is
// given up first, and the object no longer protects the catalogue afterwards.
void ToolCatalogue::ForgetMadeDirectories() {
  lock_.Release();
  for (auto it = made_.rbegin(); it != made_.rend(); ++it)
    if (rmdir(it->c_str()) != 0) break;
  made_.clear();
}

bool ToolCatalogue::LoadDictionary(QuietRun& run) const {
  // The loader reports trouble as a message on the screen, which QuietBackend collects, so an
  // empty list afterwards means success. Messages of an earlier load with the same run have to go
  // first, or they would count as a failure of this one.
  run.backend.messages.clear();
  LoadKeywordFile(run.state, paths_.keyword_file);
  return run.backend.messages.empty();
}

bool ToolCatalogue::OpenRecords(const ToolIo& io, CatalogueReader& reader) const {
  std::string error;
  // error comes back as the text put in front of the complaint. The reader belongs to the caller,
  // who must not use it after false.
  if (reader.Open(paths_, error)) return true;
  Complain(io, error + ": cannot be read");
  return false;
}

bool ToolCatalogue::LoadSettings(QuietRun& run) const {
  // Works as LoadDictionary does, but a settings file that does not exist is no failure, even if
  // the loader had something to say. The call below needs the full name, because this method hides
  // the function of the same name.
  run.backend.messages.clear();
  ::tomel::LoadSettings(run.state, paths_.settings_file);
  return run.backend.messages.empty() || !NameTaken(paths_.settings_file);
}

bool RunCommandLine(const std::vector<std::string>& args, const std::string& program_path,
                    std::FILE* out, std::FILE* err, int& status, std::string& directory) {
  // Supplies the system's clock and files; the longer form takes both as parameters, so a caller
  // can put others in their place. The clock is a local variable, so ToolIo's pointer to it is
  // good until this call returns.
  const SystemClock clock;
  return RunCommandLine(args, program_path, out, err, status, directory, clock, SystemFiles());
}

// True means that the command line has been dealt with and status is the exit status. False means
// that the full-screen program should open directory; status is then left unset.
bool RunCommandLine(const std::vector<std::string>& args, const std::string& program_path,
                    std::FILE* out, std::FILE* err, int& status, std::string& directory,
                    const Clock& clock, FileOps& files) {
  directory.clear();
  ToolIo io{out, err, "tomel", &clock, &files};
  if (!args.empty()) {
    // Only the first argument is compared, and a command wins over a directory of the same name:
    // tomel export runs the command, while tomel ./export opens the directory.
    for (const Command& command : Commands()) {
      if (args[0] != command.name) continue;
      io.name = std::string("tomel ") + command.name;
      ParsedArgs parsed;
      bool help = false;
      std::vector<std::string> rest(args.begin() + 1, args.end());
      if (!ParseOptions(io, command, rest, parsed, help, status)) return true;
      // Help is answered before the command runs, so it needs no catalogue and takes no lock.
      if (help) {
        std::fputs(command.help, out);
        if (command.conditions) {
          std::fputs("\n", out);
          std::fputs(kQueryHelp, out);
        }
        std::fputs(kExitStatusHelp, out);
        status = EXIT_DONE;
      } else {
        status = command.run(io, parsed, program_path);
      }
      return true;
    }
  }
  std::vector<std::string> operands;
  bool options_end = false;
  bool literal = false;  // the operand came after "--"
  // Unlike in ParseOptions, the first argument that decides ends the run: --help before an unknown
  // option prints the help, and after it the error comes first.
  for (const std::string& arg : args) {
    if (!options_end && arg == "--") {
      options_end = true;
    } else if (!options_end && (arg == "-h" || arg == "--help")) {
      std::fputs(kMainHelp, out);
      status = EXIT_DONE;
      return true;
    } else if (!options_end && arg == "--version") {
      std::fputs(kVersion, out);
      status = EXIT_DONE;
      return true;
    } else if (!options_end && arg.size() > 1 && arg[0] == '-') {
      status = UsageError(io, "unknown option '" + arg + "'");
      return true;
    } else {
      // Noted for the first operand alone, as a second one is refused below anyway.
      if (operands.empty()) literal = options_end;
      operands.push_back(arg);
    }
  }
  // The full-screen form takes one directory, so two operands are read as a mistyped command with
  // its arguments: tomel serch cats asks whether search was meant.
  if (operands.size() > 1) {
    status = UnknownCommand(io, operands[0]);
    return true;
  }
  // A bare word is a directory only when one of that name exists: a new
  // catalogue is made by giving a path (a '/' in it), or after "--".
  if (!operands.empty() && !operands[0].empty() && !literal &&
      operands[0].find('/') == std::string::npos && !IsDirectory(operands[0])) {
    // Without this, tomel chekc would make a new catalogue called chekc; now it suggests check and
    // shows ./chekc as the way to make one.
    status = UnknownCommand(io, operands[0]);
    return true;
  }
  // An empty operand, as an unset shell variable in quotes gives, is treated like none and leads
  // to the default catalogue.
  if (!operands.empty() && !operands[0].empty()) {
    directory = operands[0];
  } else {
    std::string reason;
    if (!DefaultCatalogue(program_path, CatalogueEnvironment::FromProcess(), directory, reason)) {
      Complain(io, reason);
      status = 1;
      return true;
    }
  }
  return false;
}

}  // namespace tomel
