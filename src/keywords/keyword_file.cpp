// STUB: replaced by the keyword dictionary file.
#include "keywords/keyword_file.h"
namespace tomel {
void LoadKeywordFile(RunState&, const std::string&) {}
void SaveKeywordFile(RunState&, const std::string&) {}
}  // namespace tomel
