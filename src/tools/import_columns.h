// The columns of an imported file: the names other catalogues, reading
// logs and spreadsheets give them, in English and Japanese, matched
// without regard to case, width, blanks, hyphens and underscores.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tomel {

enum class Field {
  NONE,    // not a column import knows: ignored, and named
  UNREAD,  // one of export's own that import does not read (number)
  TITLE,
  AUTHORS,       // one or several names
  AUTHOR,        // author1 to author3 (index)
  MORE_AUTHORS,  // the names after the first
  PUBLISHER,
  YEAR,
  FIRST_YEAR,  // the year of the first edition: when the year is empty
  ISBN,        // either form
  ISBN10,
  ISBN13,
  KEYWORDS,  // one or several words
  KEYWORD,   // keyword1 to keyword6 (index)
  NOTES,     // one or several lines
  NOTE,      // note1 to note8 (index)
  DISCARDED,
  REGISTERED,  // the date of registration
  LENT_TO,     // the loan of now: to whom, since when, due when
  LENT_ON,
  DUE_ON,
};

struct ColumnField {
  Field field = Field::NONE;
  int index = 0;  // from 0, for AUTHOR, KEYWORD and NOTE
  bool operator==(const ColumnField&) const = default;
};

// The name folded for matching: full-width as ASCII, lower case, without
// blanks, hyphens and underscores.
std::string NormalColumnName(std::string_view utf8);

// The field of a header name (UTF-8); Field::NONE when none is known.
ColumnField FieldOfColumn(std::string_view utf8);

// The fields of a header; map holds the user's COLUMN=FIELD pairs, which
// win over the names. false with reason when a pair names no field.
bool FieldsOfHeader(const std::vector<std::string>& header,
                    const std::vector<std::pair<std::string, std::string>>& map,
                    std::vector<ColumnField>& fields, std::string& reason);

}  // namespace tomel
