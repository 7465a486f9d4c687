#include "keywords/keyword_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "console/message_box.h"
#include "console/sjis.h"
#include "console/text_line.h"
#include "keywords/atomic_file.h"
#include "store/side_files.h"

namespace tomel {
namespace {

constexpr char CTRL_Z = 0x1A;

// The bytes of the file as a text-mode read delivers them: CR dropped, the
// file ending at Ctrl-Z. Only as much is kept as the loader can use: 256
// lines, and of a line with no end in sight the 256 bytes that already make
// it too long. read_error is set when the file could not be read to there.
std::string ReadAsText(FileOps& ops, int fd, bool& read_error) {
  read_error = false;
  std::string text;
  int lines = 0;
  int line_bytes = 0;
  char chunk[4096];
  off_t offset = 0;
  for (;;) {
    ssize_t n = ReadUpTo(ops, fd, chunk, sizeof chunk, offset);
    if (n < 0) {
      read_error = true;
      return text;
    }
    if (n == 0) return text;
    offset += n;
    for (ssize_t i = 0; i < n; ++i) {
      char c = chunk[i];
      if (c == '\r') continue;
      if (c == CTRL_Z) return text;
      text.push_back(c);
      if (c == '\n') {
        if (++lines == KEYWORD_SLOTS) return text;
        line_bytes = 0;
      } else if (++line_bytes == TEXT_LINE_BUFFER) {
        return text;
      }
    }
  }
}

// Fills the slots from the lines of text; false when a line was too long.
bool FillSlots(KeywordTable& keywords, std::string& text) {
  if (text.empty()) return true;
  std::FILE* lines = fmemopen(text.data(), text.size(), "r");
  if (!lines) return false;
  bool whole = true;
  char buffer[TEXT_LINE_BUFFER];
  for (int slot = 0; slot < KEYWORD_SLOTS; ++slot) {
    int result = ReadTextLine(buffer, lines);
    // A last line without its line end is not taken.
    if (result == -1) break;
    std::size_t length = std::strlen(buffer);
    if (result == -3 || length > KEYWORD_TEXT_WIDTH) {
      whole = false;
      break;
    }
    std::memcpy(keywords.slots[slot].data(), buffer, length + 1);
  }
  std::fclose(lines);
  return whole;
}

// The file name alone, as the user finds it beside KEYWORD.DAT.
std::string Shown(const std::string& path) { return path.substr(DirectoryOf(path).size()); }

// What is lost when neither KEYWORD.DAT nor KEYWORD.NEW could be written:
// the slots whose text differs from the file as it stands (now, its lines
// as ReadAsText gives them), or every edit of the run when it cannot be read.
std::string LostEdits(const KeywordTable& keywords, const std::string& now, bool unreadable) {
  if (unreadable) return "the edits made to the dictionary in this run are lost";
  std::vector<int> changed;
  std::size_t at = 0;
  for (int i = 0; i < KEYWORD_SLOTS; ++i) {
    std::string line;
    if (at < now.size()) {
      const std::size_t end = std::min(now.find('\n', at), now.size());
      line = now.substr(at, end - at);
      at = end + 1;
    }
    if (line != keywords.Text(i)) changed.push_back(i + 1);
  }
  if (changed.empty()) return "the edits made to the dictionary in this run are lost";
  std::string list;
  for (std::size_t k = 0; k < changed.size(); ++k)
    list += (k == 0 ? "" : k + 1 == changed.size() ? " and " : ", ") + std::to_string(changed[k]);
  return std::string("the edits to keyword") + (changed.size() == 1 ? " " : "s ") + list +
         " are lost";
}

// The dictionary could not be written: the edits go to a file of their own
// (KEYWORD.NEW, else KEYWORD.N01 to N99) so that neither they nor the old
// lines are lost, and the user is told where.
void KeepEdits(RunState& state, const std::string& path, const std::string& text, FileOps& ops) {
  ShowShutdownError(state.console, ERR_KEYWORD_FILE);
  // A replacement that failed only in putting its directory on disk has
  // the new file standing already.
  bool unreadable = true;
  bool missing = false;
  std::string now;
  // The edited dictionary holds no more than the one it replaces may show.
  mode_t mode = 0666;
  int fd = OpenReplaceableFile(ops, path, missing);
  if (fd >= 0) {
    now = ReadAsText(ops, fd, unreadable);
    struct stat st {};
    if (::fstat(fd, &st) == 0) mode = st.st_mode & 0666;
    ops.Close(fd);
    std::string lines = text;
    std::erase(lines, '\r');
    if (!unreadable && now == lines) return;
  }
  std::string kept;
  if (FreeSideName(path, "NEW", 'N', kept) && ReplaceFile(ops, kept, text, mode)) {
    state.farewell.push_back(
        "KEYWORD.DAT could not be rewritten and is left as it was; the "
        "edited dictionary is kept as " +
        Shown(kept) + ".");
    return;
  }
  state.dictionary_edits_lost = true;
  state.farewell.push_back(
      "KEYWORD.DAT could not be rewritten and is left as it was, and the edited dictionary "
      "could not be kept as KEYWORD.NEW either: " +
      LostEdits(state.keywords, now, unreadable) + ".");
}

}  // namespace

std::string KeywordBackupPath(const std::string& path) {
  std::string name;
  if (!FreeSideName(path, "BAK", 'B', name)) return "";
  return name;
}

void LoadKeywordFile(RunState& state, const std::string& path) {
  LoadKeywordFile(state, path, SystemFiles());
}

void SaveKeywordFile(RunState& state, const std::string& path) {
  SaveKeywordFile(state, path, SystemFiles());
}

void LoadKeywordFile(RunState& state, const std::string& path, FileOps& ops) {
  KeywordTable& keywords = state.keywords;
  for (auto& slot : keywords.slots) slot.fill('\0');
  keywords.load_was_cut = false;
  keywords.file_kept = false;

  bool missing = false;
  int fd = OpenReplaceableFile(ops, path, missing);
  if (fd < 0) {
    // A missing file keeps unchanged as it is: shutdown writes the file.
    // Anything else in its place is kept, and there is nothing to write
    // unless the table is changed.
    if (!missing) {
      keywords.file_kept = true;
      keywords.unchanged = 1;
    }
    ShowError(state.console, ERR_KEYWORD_FILE);
    return;
  }
  bool read_error = false;
  std::string text = ReadAsText(ops, fd, read_error);
  ops.Close(fd);

  bool whole = FillSlots(keywords, text);
  // The table may hold less than the file: the file is kept beside the
  // rewritten one should the user edit the dictionary.
  if (!whole || read_error) {
    keywords.load_was_cut = true;
    ShowError(state.console, ERR_KEYWORD_FILE);
  }
  keywords.unchanged = 1;
}

std::string KeywordFileText(const KeywordTable& keywords) {
  std::string text;
  for (int i = 0; i < KEYWORD_SLOTS; ++i) {
    text += keywords.Text(i);
    text += "\r\n";
  }
  return text;
}

void SaveKeywordFile(RunState& state, const std::string& path, FileOps& ops) {
  KeywordTable& keywords = state.keywords;
  if (keywords.unchanged == 1) return;
  const std::string text = KeywordFileText(keywords);
  if (keywords.file_kept) {
    ShowShutdownError(state.console, ERR_KEYWORD_FILE);
    return;
  }

  if (keywords.load_was_cut) {
    // The lines the table lacks are kept under the first free name, never
    // over a backup the user already has.
    bool missing = false;
    const std::string backup = KeywordBackupPath(path);
    if (backup.empty() || !CopyFileOver(ops, path, backup, missing)) {
      if (!missing) {
        // Without the copy those lines would be lost: the file stays as it
        // is, and the edits are kept beside it.
        KeepEdits(state, path, text, ops);
        return;
      }
    } else {
      state.farewell.push_back("KEYWORD.DAT could not be read whole; it was kept as " +
                               Shown(backup) + " before the edited dictionary was written.");
    }
  }
  if (!ReplaceFile(ops, path, text)) {
    KeepEdits(state, path, text, ops);
    return;
  }
  keywords.load_was_cut = false;
  keywords.unchanged = 1;
}

}  // namespace tomel
