// The counts of tomel stats: books in stock and discarded, by decade and
// year of publication, by keyword, the publishers and first authors with
// most books, and the books registered and discarded by date, each a table
// of rows; and the table's forms (text with bars, TSV, JSON).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "keywords/keyword_table.h"
#include "shell/data_paths.h"

namespace tomel {

inline constexpr int STATS_TOP = 20;  // publishers and authors listed

struct StatsRow {
  std::string key;  // Shift-JIS (a text of the catalogue) or ASCII
  int64_t books = 0;
};

struct StatsTable {
  const char* name;   // "decade": the key of the table in TSV and JSON
  const char* title;  // "by decade of publication": its heading in the text
  std::vector<StatsRow> rows;
};

// Reads BK_PUBL.DAT, BK_AUTH.DAT, BK_KEY.DAT and BK_NOTE.DAT once each, the
// first count records. false (with the path in error) when one cannot be
// read.
bool CountBooks(const DataPaths& paths, int32_t count, const KeywordTable& keywords,
                std::vector<StatsTable>& tables, std::string& error);

// The tables as text (UTF-8): a heading and a line a row, the key's column
// as wide as the table's widest key. With width > 0 (a terminal's columns)
// each line ends in a bar of block characters, drawn in eighths of a column
// and scaled so that the table's longest bar ends at the last column.
std::string StatsText(const std::vector<StatsTable>& tables, int width);
std::string StatsTsv(const std::vector<StatsTable>& tables);
std::string StatsJson(const std::vector<StatsTable>& tables);

}  // namespace tomel
