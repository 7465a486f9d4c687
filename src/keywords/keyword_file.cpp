#include "keywords/keyword_file.h"

#include <cstdio>
#include <cstring>

#include "console/message_box.h"
#include "console/sjis.h"
#include "console/text_line.h"
#include "keywords/atomic_file.h"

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

}  // namespace

std::string KeywordBackupPath(const std::string& path) {
  return DirectoryOf(path) + "KEYWORD.BAK";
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

void SaveKeywordFile(RunState& state, const std::string& path, FileOps& ops) {
  KeywordTable& keywords = state.keywords;
  if (keywords.unchanged == 1) return;
  if (keywords.file_kept) {
    ShowShutdownError(state.console, ERR_KEYWORD_FILE);
    return;
  }

  std::string text;
  for (int i = 0; i < KEYWORD_SLOTS; ++i) {
    text += keywords.Text(i);
    text += "\r\n";
  }

  if (keywords.load_was_cut) {
    bool missing = false;
    if (!CopyFileOver(ops, path, KeywordBackupPath(path), missing) && !missing) {
      // Without the copy the lines the table lacks would be lost: the file
      // stays as it is.
      ShowShutdownError(state.console, ERR_KEYWORD_FILE);
      return;
    }
  }
  if (!ReplaceFile(ops, path, text)) {
    ShowShutdownError(state.console, ERR_KEYWORD_FILE);
    return;
  }
  keywords.load_was_cut = false;
  keywords.unchanged = 1;
}

}  // namespace tomel
