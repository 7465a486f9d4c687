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
  STATUS,  // a reading status or shelf: one keyword
  // Read only when the file has no column of the field they stand for:
  OTHER_TITLE,   // an original title: the title
  AUTHORS_LAST,  // the authors written last name first: the authors
  LABELLED,      // a note line with a label (index: the label, NoteLabel)
};

// The labels of the note lines import fills, in the order the lines take.
enum NoteLabel {
  LABEL_TITLE,      // 書名: a title that was cut
  LABEL_AUTHORS,    // 著者: authors past the third, an author cut
  LABEL_PUBLISHER,  // 出版社
  LABEL_YEAR,       // 出版年: a year the form refuses
  LABEL_ISBN,       // ISBN: a value of the ISBN column that is no ISBN-10
  LABEL_KEYWORDS,   // キーワード: words that have no slot
  LABEL_SERIES,     // シリーズ
  LABEL_RATING,     // 評価
  LABEL_READ,       // 読了日
  LABEL_ADDED,      // 登録日 (when the registration stamp is off)
  LABEL_LOCATION,   // 場所
  LABEL_REVIEW,     // レビュー
  LABEL_MEMO,       // メモ
  LABEL_COUNT
};

// The label of a note line, as it stands before the text (UTF-8).
const char* NoteLabelText(int label);

struct ColumnField {
  Field field = Field::NONE;
  int index = 0;  // from 0, for AUTHOR, KEYWORD and NOTE
  bool operator==(const ColumnField&) const = default;
};

// The name folded for matching: full-width as ASCII, lower case, without
// blanks, hyphens and underscores.
std::string NormalColumnName(std::string_view utf8);

// The field of a header name (UTF-8); Field::NONE when none is known.
// Quotes and apostrophes around the name are taken off.
ColumnField FieldOfColumn(std::string_view utf8);

// A layout of a file without a header row that import knows by its shape.
struct HeaderlessLayout {
  const char* name;
  std::vector<std::string> columns;  // names FieldOfColumn knows, "-" for one left out
};
// The layout whose shape the first row has (cells in UTF-8); nullptr.
const HeaderlessLayout* LayoutOfRow(const std::vector<std::string>& row);

// Whether a header's cell reads as a value of a book rather than a
// column name: an ISBN, a year, a number.
bool LooksLikeValue(std::string_view utf8);

// Whether several columns may hold this field (their texts are joined).
bool SeveralColumnsMay(Field field);

// The fields of a header; map holds the user's COLUMN=FIELD pairs, which
// win over the names (FIELD "-" leaves the column out). false with reason
// when a pair names no field.
bool FieldsOfHeader(const std::vector<std::string>& header,
                    const std::vector<std::pair<std::string, std::string>>& map,
                    std::vector<ColumnField>& fields, std::string& reason);

}  // namespace tomel
