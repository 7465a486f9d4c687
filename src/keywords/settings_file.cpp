#include "keywords/settings_file.h"

#include "console/message_box.h"
#include "keywords/atomic_file.h"

namespace tomel {

void LoadSettings(RunState& state, const std::string& path) {
  LoadSettings(state, path, SystemFiles());
}

void SaveSettings(RunState& state, const std::string& path) {
  SaveSettings(state, path, SystemFiles());
}

void LoadSettings(RunState& state, const std::string& path, FileOps& ops) {
  Settings& settings = state.settings;
  settings.date_option = OPTION_ON;
  settings.case_option = OPTION_ON;
  settings.width_option = OPTION_ON;
  settings.file_kept = false;

  bool missing = false;
  int fd = OpenReplaceableFile(ops, path, missing);
  if (fd < 0) {
    // A missing file keeps unchanged at 0: shutdown creates the file.
    // Anything else in its place is kept and not written over.
    if (!missing) {
      settings.file_kept = true;
      settings.unchanged = 1;
    }
    ShowError(state.console, ERR_FILE_OPEN);
    return;
  }
  unsigned char bytes[3];
  ssize_t n = ReadUpTo(ops, fd, bytes, sizeof bytes, 0);
  // Bytes missing at the end of a short file leave their options on.
  if (n >= 1) settings.date_option = bytes[0];
  if (n >= 2) settings.case_option = bytes[1];
  if (n >= 3) settings.width_option = bytes[2];
  settings.unchanged = 1;
  ops.Close(fd);
}

void SaveSettings(RunState& state, const std::string& path, FileOps& ops) {
  Settings& settings = state.settings;
  if (settings.unchanged == 1) return;
  if (settings.file_kept) {
    ShowShutdownError(state.console, ERR_FILE_OPEN);
    return;
  }
  const char bytes[3] = {static_cast<char>(settings.date_option),
                         static_cast<char>(settings.case_option),
                         static_cast<char>(settings.width_option)};
  if (!ReplaceFile(ops, path, std::string_view(bytes, sizeof bytes))) {
    ShowShutdownError(state.console, ERR_FILE_OPEN);
    return;
  }
  settings.unchanged = 1;
}

}  // namespace tomel
