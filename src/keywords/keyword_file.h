// KEYWORD.DAT: the keyword dictionary as 256 text lines.
#pragma once

#include <string>

#include "shell/run_state.h"
#include "store/file_ops.h"

namespace tomel {

// Fills the table from the file: CR bytes are dropped wherever they stand,
// LF ends a line, Ctrl-Z ends the file; a last line without a line end is
// not taken. ERR_KEYWORD_FILE when the file cannot be opened, or once when a
// line is longer than 20 bytes (loading stops there). Only a missing file
// is written at shutdown as it stands; anything else at the name that
// cannot be read (no permission, no regular file) is kept, never written
// over.
void LoadKeywordFile(RunState& state, const std::string& path);
// Writes the 256 slots as CR LF lines when the table changed or no file was
// there. The file is replaced whole; after a load that stopped early, the
// file as it stood is first kept as KEYWORD.BAK (or the first free name of
// KEYWORD.B01 to B99). ERR_KEYWORD_FILE when the file is kept, or when a
// step failed: the edited dictionary is then written to KEYWORD.NEW (or the
// first free name of KEYWORD.N01 to N99) instead, so that neither the old
// lines nor the edits are lost. What was kept where is noted in
// state.farewell.
void SaveKeywordFile(RunState& state, const std::string& path);

// The file's bytes for the table: the 256 slots as CR LF lines.
std::string KeywordFileText(const KeywordTable& keywords);

// The same on given file operations (the tests make them fail).
void LoadKeywordFile(RunState& state, const std::string& path, FileOps& ops);
void SaveKeywordFile(RunState& state, const std::string& path, FileOps& ops);

// Where the file as it stood is kept: the first free one of KEYWORD.BAK and
// KEYWORD.B01 to B99 beside KEYWORD.DAT; "" when all are taken.
std::string KeywordBackupPath(const std::string& path);

}  // namespace tomel
