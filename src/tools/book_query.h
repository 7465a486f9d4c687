// Which books a command works on and in which order: the conditions of
// tomel search and tomel export (--title TEXT, --year 1990-1999, --not,
// --any, ...) and --sort, read from the command line once, and the books
// they select, found in one pass over the record files the conditions read.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "keywords/keyword_table.h"
#include "keywords/settings.h"
#include "shell/data_paths.h"

namespace tomel {

struct ParsedArgs;

// An option of the command line that the conditions take.
struct QueryOption {
  const char* name;  // without the dashes
  bool takes_value;
  char short_name = 0;  // -r for --reverse
};
// The options of the conditions, --any, --not, the folding and the order.
const std::vector<QueryOption>& QueryOptions();
// Their lines for a command's --help.
extern const char kQueryHelp[];

enum class SortKey { Number, Title, Author, Publisher, Year };

// One condition as given: its kind (an index into the table of conditions
// in book_query.cpp), whether --not stood before it, and its value.
struct QueryCondition {
  int kind = 0;
  bool negated = false;
  std::string value;  // as given (UTF-8 for a text)
  std::string sjis;   // a text or keyword, in Shift-JIS
  int first_year = 0, last_year = 0;
  std::string isbn10;
  unsigned char keyword = 0;  // once resolved in the dictionary
};

struct BookQuery {
  std::vector<QueryCondition> conditions;
  bool any = false;  // the conditions are OR, not AND
  SortKey sort = SortKey::Number;
  bool reverse = false;
  bool ignore_case = false, ignore_width = false, exact = false;
};

// Reads the query's options from args, in their order; false with the
// reason (a usage error) when they make no sense.
bool ParseBookQuery(const ParsedArgs& args, BookQuery& query, std::string& reason);
// Adds the free TEXT of tomel search: in the title, an author or a note.
bool AddTextCondition(BookQuery& query, const std::string& utf8, std::string& reason);
// Whether a condition's value names a text (the note of a directory given
// where a text stands looks at these).
bool IsTextCondition(const QueryCondition& condition);

// The settings the texts are compared under: the catalogue's, unless the
// query's folding options say otherwise.
Settings MatchSettings(const BookQuery& query, const Settings& catalogue);
// Finds each --keyword in the dictionary; false naming the first that is
// not there.
bool ResolveKeywords(BookQuery& query, const KeywordTable& keywords, std::string& reason);

// Calls on_book with the number of every book among the first count that
// the query selects (every book without conditions), in ascending order;
// on_book returns false to stop. false (with the path in error) when a
// record file the conditions read cannot be read.
bool ForEachSelectedBook(const DataPaths& paths, const BookQuery& query, const Settings& settings,
                         int32_t count, const std::function<bool(int32_t)>& on_book,
                         std::string& error);
// The same, handing on_book with each book its record of kept_file (a
// RecordFile) when the scan read it for a condition that every selected
// book meets, so that the caller need not read it again; an empty view
// otherwise (the caller reads it). The scan keeps a bounded number of
// records a stretch.
bool ForEachSelectedBook(const DataPaths& paths, const BookQuery& query, const Settings& settings,
                         int32_t count, int kept_file,
                         const std::function<bool(int32_t, std::string_view kept)>& on_book,
                         std::string& error);
// The selected books in the query's order: by registration number, or by
// the sort key (texts folded for width and case and compared in code
// order, books without a year after the others), equal keys by number;
// --reverse turns the order round but keeps equal keys by number.
bool SelectBooks(const DataPaths& paths, const BookQuery& query, const Settings& settings,
                 int32_t count, std::vector<int32_t>& numbers, std::string& error);
// Puts numbers (ascending) into the query's order; reads the sort key's
// record file once.
bool SortBooks(const DataPaths& paths, const BookQuery& query, std::vector<int32_t>& numbers,
               std::string& error);
bool SortedByNumber(const BookQuery& query);

// The ISBN-10 the catalogue holds for an ISBN given as ISBN-10 or as a 978
// ISBN-13, with or without hyphens and blanks; empty with the reason when
// there is none.
std::string WantedIsbn(const std::string& given, std::string& reason);

}  // namespace tomel
