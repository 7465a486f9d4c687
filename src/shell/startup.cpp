#include "shell/startup.h"

#include <cstdio>

#include "console/codec.h"
#include "keywords/keyword_file.h"
#include "keywords/settings_file.h"
#include "shell/main_menu.h"
#include "shell/printable_text.h"
#include "shell/start_checks.h"
#include "store/data_lock.h"
#include "store/file_ops.h"

namespace tomel {
namespace {

// Paths go to standard output as the file system gives them, but for
// control characters, shown as '?'; the console, which holds Shift-JIS,
// gets them converted.
void ListingPath(RunState& state, const ProgramEnvironment& env, const std::string& path) {
  const std::string shown = PrintableText(path);
  std::fputs(shown.c_str(), env.listing);
  state.console.Teletype(Utf8ToSjis(shown));
}

// The number of 60-byte titles in the title file; found is false when the
// file cannot be opened.
int32_t CountTitleRecords(const std::string& path, bool& found) {
  found = false;
  FileOps& ops = SystemFiles();
  int fd = OpenRegularFile(ops, path);
  if (fd < 0) return 0;
  off_t size = 0;
  bool ok = ops.FileSize(fd, size) == 0;
  ops.Close(fd);
  if (!ok) return 0;
  found = true;
  long long records = static_cast<long long>(size) / 60;
  return records > INT32_MAX ? INT32_MAX : static_cast<int32_t>(records);
}

}  // namespace

void ListingText(RunState& state, const ProgramEnvironment& env, std::string_view sjis) {
  std::fputs(env.to_terminal(sjis).c_str(), env.listing);
  state.console.Teletype(sjis);
}

void StartUp(RunState& state, const ProgramEnvironment& env) {
  state.paths = BuildDataPaths(ProgramDirectory(env.program_path));

  static const std::string* const kLabels[RECORD_FILES] = {
      &"タイトルファイル　 "_sj, &"作者名ファイル　　 "_sj, &"出版社ファイル　　 "_sj,
      &"ＩＳＢＮファイル　 "_sj, &"キーワードファイル "_sj, &"ノートファイル　　 "_sj};
  ListingText(state, env, "Tomel Ver 0.80\n");
  for (int i = 0; i < RECORD_FILES; ++i) {
    ListingText(state, env, *kLabels[i]);
    ListingPath(state, env, state.paths.record_files[i]);
    ListingText(state, env, "\n");
  }

  // A save stopped in the middle has been undone (OpenCatalogue) before
  // the books are counted.
  bool found = false;
  state.record_count = CountTitleRecords(state.paths.record_files[FILE_TITLE], found);
  if (!found) ListingText(state, env, "データファイルはありません."_sj);
  ListingText(state, env, "レコード数 "_sj + std::to_string(state.record_count));
  ListingText(state, env, "\nKey word file read. ");
  ListingPath(state, env, state.paths.keyword_file);
  std::fflush(env.listing);

  LoadKeywordFile(state, state.paths.keyword_file);
  state.dictionary_loaded = true;
  LoadSettings(state, state.paths.settings_file);
  state.settings_loaded = true;

  // A terminal has no function-key line to hide.
  state.console.InstallKeyAssignment();
  state.console.HideCursor();
  state.console.ClearScreen();
}

void ShutDown(RunState& state) {
  state.console.RestoreKeyAssignment();
  state.console.ShowCursor();
  if (state.dictionary_loaded) SaveKeywordFile(state, state.paths.keyword_file);
  if (state.settings_loaded) SaveSettings(state, state.paths.settings_file);
  state.fep.FepTerm();
  state.console.ClearScreen();
}

int RunProgram(const ProgramEnvironment& env) {
  // One run at a time on a catalogue it can work on; a run that may not go
  // on ends before it takes the screen.
  const std::string directory = ProgramDirectory(env.program_path);
  DataLock lock(env.lock_directory);
  if (!OpenCatalogue(directory, lock, stderr)) return 1;
  Console console(env.backend);
  RunState state(console, env.fep, env.clock);
  try {
    StartUp(state, env);
    state.fep.FepInit();
    MainMenuLoop(state);
  } catch (const TerminationRequested&) {
    // Asked to end: shut down in order, as after the last menu item.
  }
  ShutDown(state);
  env.backend.Finish();
  for (const std::string& line : state.farewell)
    std::fprintf(stderr, "Tomel: %s\n", PrintableText(line).c_str());
  lock.Release();
  return state.dictionary_edits_lost ? 3 : 0;
}

}  // namespace tomel
