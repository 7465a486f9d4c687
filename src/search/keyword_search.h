// Finding the books that carry every one of up to three chosen keywords.
#pragma once

#include <cstdint>
#include <functional>

#include "shell/data_paths.h"
#include "shell/run_state.h"

namespace tomel {

inline constexpr int SEARCH_KEYWORD_SLOTS = 3;

// Calls on_match with the number of every record among the first
// record_count of BK_KEY.DAT whose six keyword numbers hold each of the
// keyword_count numbers (in any position), in ascending order, each once;
// on_match returns false to stop at once. Keyword numbers the file does not
// hold read as NO_KEYWORD. Returns 0, or -1 when the file cannot be opened
// or read.
int ForEachKeywordMatch(const DataPaths& paths, const unsigned char* keywords, int keyword_count,
                        int32_t record_count, const std::function<bool(int32_t)>& on_match);
// The same over the records from first_record (up to record_count) alone.
int ForEachKeywordMatch(const DataPaths& paths, const unsigned char* keywords, int keyword_count,
                        int32_t first_record, int32_t record_count,
                        const std::function<bool(int32_t)>& on_match);

// Fills the HitList. 0, or -3 after showing ERR_FILE_OPEN (the count is
// then 0).
int ScanKeywords(RunState& state, const unsigned char* keywords, int keyword_count);

// The dialogue of three keyword slots and two buttons. The number of chosen
// keywords (1..3) when the search is started; -2 when it is cancelled or
// started with every slot empty.
int ChooseSearchKeywords(RunState& state, unsigned char* slots, int column, int row);

// Search menu item 3.
void SearchByKeyword(RunState& state);

}  // namespace tomel
