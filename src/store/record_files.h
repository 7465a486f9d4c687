// The six parallel record files of the catalogue and the BookRecord's
// loading and saving.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "shell/run_state.h"

namespace tomel {

inline constexpr int RECORD_SIZES[RECORD_FILES] = {60, 96, 26, 10, 6, 480};

void ClearBookRecord(RunState& state);
// 0, or -3 after showing ERR_FILE_OPEN.
int LoadBook(RunState& state, int32_t n);
// n or APPEND_RECORD. 0 when all six files hold the record; -3 after a
// message (empty title, or a file that could not be written: then nothing
// of the catalogue has changed).
int SaveBook(RunState& state, int32_t n);

// Opens a record file for the readers below: only a regular file, and
// never waiting on a named pipe in its place. nullptr when it cannot be.
std::FILE* OpenRecordFile(const std::string& path);

// Field-group readers on a file opened "rb".
void ReadTitle(std::FILE* file, int32_t n, char* title);
void ReadAuthors(std::FILE* file, int32_t n, char (*authors)[AUTHOR_WIDTH + 1]);
void ReadPublisher(std::FILE* file, int32_t n, char* publisher, int16_t& year);
void ReadIsbn(std::FILE* file, int32_t n, char* isbn);
void ReadKeywords(std::FILE* file, int32_t n, unsigned char* keywords);
void ReadNotes(std::FILE* file, int32_t n, char (*notes)[NOTE_WIDTH + 1]);

}  // namespace tomel
