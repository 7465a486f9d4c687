// STUB: replaced by the record files.
#include "store/record_files.h"
namespace tomel {
void ClearBookRecord(RunState&) {}
int LoadBook(RunState&, int32_t) { return -3; }
int SaveBook(RunState&, int32_t) { return -3; }
void ReadTitle(std::FILE*, int32_t, char*) {}
void ReadAuthors(std::FILE*, int32_t, char (*)[AUTHOR_WIDTH + 1]) {}
void ReadPublisher(std::FILE*, int32_t, char*, int16_t&) {}
void ReadIsbn(std::FILE*, int32_t, char*) {}
void ReadKeywords(std::FILE*, int32_t, unsigned char*) {}
void ReadNotes(std::FILE*, int32_t, char (*)[NOTE_WIDTH + 1]) {}
}  // namespace tomel
