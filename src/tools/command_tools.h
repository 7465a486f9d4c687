// What the subcommands share: their output streams, the catalogue opened
// under its lock, and a run state without a screen for the program's own
// loaders.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "console/front_end.h"
#include "console/screen.h"
#include "shell/run_state.h"
#include "store/clock.h"
#include "store/data_lock.h"
#include "store/file_ops.h"

namespace tomel {

class CatalogueReader;

struct ToolIo {
  std::FILE* out;
  std::FILE* err;
  std::string name;  // "tomel export", for messages
  // The date and the file operations of the saves (the tests fix them);
  // the system's when null.
  const Clock* clock = nullptr;
  FileOps* files = nullptr;
  Date Today() const { return clock != nullptr ? clock->Today() : SystemClock().Today(); }
  FileOps& Files() const { return files != nullptr ? *files : SystemFiles(); }
};

// "<name>: <message>\n" on stderr.
void Complain(const ToolIo& io, const std::string& message);
// Puts what stands in io.out out; false after saying that standard output
// could not be written (a full disk, a closed pipe).
bool OutputWritten(const ToolIo& io);

// A console nobody sees: a message that waits for a key gets one at once,
// and is noted.
class QuietBackend : public Backend {
 public:
  int ReadKey(const Console& console, bool wait) override;
  std::vector<std::string> messages;  // row 24 (Shift-JIS) at each wait
};

struct QuietRun {
  QuietBackend backend;
  Console console{backend};
  FrontEnd fep;
  SystemClock clock;
  RunState state{console, fep, clock};
};

// The catalogue a subcommand works on, held under the directory lock.
class ToolCatalogue {
 public:
  // directory: the operand ("" for beside the program). With create a
  // missing directory is made. A journal left by an interrupted save is
  // dealt with first, as start-up does, unless recover is false. A command
  // that only reads (writes false) does not check that the directory can be
  // put on disk. false (with status set and the reason reported) when the
  // catalogue cannot be used.
  bool Open(const ToolIo& io, const std::string& directory, const std::string& program_path,
            bool create, bool recover, int& status, bool writes = true);
  // Open for a command that only reads, on the catalogue its one DIRECTORY
  // operand names (or the default one).
  bool OpenToRead(const ToolIo& io, const std::vector<std::string>& operands,
                  const std::string& program_path, int& status) {
    return Open(io, operands.empty() ? "" : operands[0], program_path, false, true, status, false);
  }
  const DataPaths& paths() const { return paths_; }
  // Removes the directories Open made, when they are still empty.
  void ForgetMadeDirectories();

  // Loads KEYWORD.DAT and TOMEL.ENV into run.state with the program's own
  // loaders; false when the dictionary could not be read whole.
  bool LoadDictionary(QuietRun& run) const;
  // false when something stands at TOMEL.ENV that could not be read: the
  // options are then the defaults (a missing file is no fault).
  bool LoadSettings(QuietRun& run) const;
  // Opens the record files for reading; false after saying which could not
  // be read.
  bool OpenRecords(const ToolIo& io, CatalogueReader& reader) const;

 private:
  DataLock lock_;
  DataPaths paths_;
  std::vector<std::string> made_;
};

struct ParsedArgs {
  std::vector<std::pair<std::string, std::string>> options;  // name, value
  std::vector<std::string> operands;
  bool Has(const std::string& name) const;
  std::vector<std::string> Values(const std::string& name) const;
};

int RunExport(const ToolIo& io, const ParsedArgs& args, const std::string& program_path);
int RunImport(const ToolIo& io, const ParsedArgs& args, const std::string& program_path);
extern const char kImportHelp[];  // tomel import --help
int RunCheck(const ToolIo& io, const ParsedArgs& args, const std::string& program_path);
int RunSearch(const ToolIo& io, const ParsedArgs& args, const std::string& program_path);
int RunDuplicates(const ToolIo& io, const ParsedArgs& args, const std::string& program_path);
int RunStats(const ToolIo& io, const ParsedArgs& args, const std::string& program_path);
int RunLend(const ToolIo& io, const ParsedArgs& args, const std::string& program_path);
int RunReturn(const ToolIo& io, const ParsedArgs& args, const std::string& program_path);
int RunLoans(const ToolIo& io, const ParsedArgs& args, const std::string& program_path);
int RunBackup(const ToolIo& io, const ParsedArgs& args, const std::string& program_path);
int RunRestore(const ToolIo& io, const ParsedArgs& args, const std::string& program_path);

// tomel search scans the books this many at a time and holds what it found
// of them as a bit per book, so that its memory stays the same whatever the
// size of the catalogue.
inline constexpr int32_t SEARCH_STRETCH_BOOKS = 1 << 18;

// What tomel check reports of a catalogue: the number of faults, or -1
// when a file could not be read; report gets its lines.
int CheckCatalogue(const DataPaths& paths, std::vector<std::string>& report);

// Appends a stored text (Shift-JIS) to a tab-separated line in UTF-8: tabs
// and line ends as blanks, other controls as '?'.
void AppendTsvText(std::string& line, std::string_view sjis, std::size_t& bad_bytes);

}  // namespace tomel

namespace tomel {
// Reports a wrong command line; returns EXIT_USAGE.
int UsageError(const ToolIo& io, const std::string& message);
}  // namespace tomel
