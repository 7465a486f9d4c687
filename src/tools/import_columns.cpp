/*
 * Turns the header cells of an imported table into fields, and knows a headerless file by the
 * shape of its first row. Each header name is folded to one spelling, looked up in a fixed table,
 * and then tried as a numbered name such as author2. FieldsOfHeader does this for a whole header
 * in three steps whose order matters: the names, then the columns that stand in for others, then
 * the user's pairs, which overwrite what the names gave. Apart from the constant tables nothing is
 * kept between calls.
 */
#include "tools/import_columns.h"

#include <algorithm>

#include "tools/import_values.h"

namespace tomel {
namespace {

// One known column name. It is compared byte for byte with what NormalColumnName returns, so an
// entry with a capital, blank, hyphen or underscore could not match. The search stops at the first
// match, so a name entered twice keeps its first field.
struct Name {
  const char* name;  // folded
  Field field;
  int index = 0;  // the label of a LABELLED column
};

// The column names of tomel export and of the catalogues, reading sites,
// reference managers and spreadsheets people bring files from.
const Name kNames[] = {
    {"number", Field::UNREAD},
    {"discardedon", Field::UNREAD},
    // Titles.
    {"title", Field::TITLE},
    {"書名", Field::TITLE},
    {"タイトル", Field::TITLE},
    {"題名", Field::TITLE},
    {"作品名", Field::TITLE},
    {"資料名", Field::TITLE},
    {"originaltitle", Field::OTHER_TITLE},
    // Authors.
    {"author", Field::AUTHORS},
    {"authors", Field::AUTHORS},
    {"authortext", Field::AUTHORS},
    {"authordetails", Field::AUTHORS},
    {"primaryauthor", Field::AUTHORS},
    {"creator", Field::AUTHORS},
    {"著者", Field::AUTHORS},
    {"著者名", Field::AUTHORS},
    {"作者", Field::AUTHORS},
    {"作者名", Field::AUTHORS},
    {"author(last,first)", Field::AUTHORS_LAST},
    {"authorlf", Field::AUTHORS_LAST},
    {"additionalauthors", Field::MORE_AUTHORS},
    {"secondaryauthor", Field::MORE_AUTHORS},
    // Publishers.
    {"publisher", Field::PUBLISHER},
    {"出版社", Field::PUBLISHER},
    {"出版社名", Field::PUBLISHER},
    {"発行所", Field::PUBLISHER},
    {"出版者", Field::PUBLISHER},
    // Years, and the dates whose year is the year.
    {"year", Field::YEAR},
    {"yearpublished", Field::YEAR},
    {"publicationyear", Field::YEAR},
    {"datepublished", Field::YEAR},
    {"publicationdate", Field::YEAR},
    {"pubdate", Field::YEAR},
    {"date", Field::YEAR},
    {"出版年", Field::YEAR},
    {"発行年", Field::YEAR},
    {"刊行年", Field::YEAR},
    {"発行日", Field::YEAR},
    {"出版年月", Field::YEAR},
    {"出版年月日", Field::YEAR},
    {"発行年月日", Field::YEAR},
    {"刊行年月", Field::YEAR},
    {"出版日", Field::YEAR},
    {"originalpublicationyear", Field::FIRST_YEAR},
    {"originalyearpublished", Field::FIRST_YEAR},
    // ISBNs.
    {"isbn", Field::ISBN},
    {"isbns", Field::ISBN},
    {"isbn/uid", Field::ISBN},
    {"isbn10", Field::ISBN10},
    {"10桁isbn", Field::ISBN10},
    {"isbn13", Field::ISBN13},
    {"13桁isbn", Field::ISBN13},
    // Keywords: tags, shelves and reading states.
    {"keywords", Field::KEYWORDS},
    {"keyword", Field::KEYWORDS},
    {"tags", Field::KEYWORDS},
    {"キーワード", Field::KEYWORDS},
    {"タグ", Field::KEYWORDS},
    {"分類", Field::KEYWORDS},
    {"bookshelves", Field::KEYWORDS},
    {"manualtags", Field::KEYWORDS},
    {"exclusiveshelf", Field::STATUS},
    {"readstatus", Field::STATUS},
    {"readingstatus", Field::STATUS},
    {"status", Field::STATUS},
    {"shelf", Field::STATUS},
    {"bookshelf", Field::STATUS},
    {"読書状況", Field::STATUS},
    {"読書状態", Field::STATUS},
    // Notes.
    {"note", Field::NOTES},
    {"notes", Field::NOTES},
    {"comment", Field::NOTES},
    {"comments", Field::NOTES},
    {"memo", Field::NOTES},
    {"備考", Field::NOTES},
    {"メモ", Field::NOTES},
    {"コメント", Field::NOTES},
    // Note lines with a label.
    {"series", Field::LABELLED, LABEL_SERIES},
    {"seriesdetails", Field::LABELLED, LABEL_SERIES},
    {"シリーズ", Field::LABELLED, LABEL_SERIES},
    {"シリーズ名", Field::LABELLED, LABEL_SERIES},
    {"rating", Field::LABELLED, LABEL_RATING},
    {"myrating", Field::LABELLED, LABEL_RATING},
    {"starrating", Field::LABELLED, LABEL_RATING},
    {"評価", Field::LABELLED, LABEL_RATING},
    {"dateread", Field::LABELLED, LABEL_READ},
    {"lastdateread", Field::LABELLED, LABEL_READ},
    {"finished", Field::LABELLED, LABEL_READ},
    {"finishdate", Field::LABELLED, LABEL_READ},
    {"datefinished", Field::LABELLED, LABEL_READ},
    {"readend", Field::LABELLED, LABEL_READ},
    {"読了日", Field::LABELLED, LABEL_READ},
    {"location", Field::LABELLED, LABEL_LOCATION},
    {"場所", Field::LABELLED, LABEL_LOCATION},
    {"保管場所", Field::LABELLED, LABEL_LOCATION},
    {"review", Field::LABELLED, LABEL_REVIEW},
    {"myreview", Field::LABELLED, LABEL_REVIEW},
    {"reviewcontent", Field::LABELLED, LABEL_REVIEW},
    {"レビュー", Field::LABELLED, LABEL_REVIEW},
    {"感想", Field::LABELLED, LABEL_REVIEW},
    {"privatenotes", Field::LABELLED, LABEL_MEMO},
    {"privatecomment", Field::LABELLED, LABEL_MEMO},
    {"読書メモ", Field::LABELLED, LABEL_MEMO},
    {"読書メモ(非公開)", Field::LABELLED, LABEL_MEMO},
    // The rest.
    {"discarded", Field::DISCARDED},
    {"registeredon", Field::REGISTERED},
    {"dateadded", Field::REGISTERED},
    {"entrydate", Field::REGISTERED},
    {"登録日", Field::REGISTERED},
    {"登録日時", Field::REGISTERED},
    {"lentto", Field::LENT_TO},
    {"loanedto", Field::LENT_TO},
    {"lendingpatron", Field::LENT_TO},
    {"貸出先", Field::LENT_TO},
    {"lenton", Field::LENT_ON},
    {"dateloaned", Field::LENT_ON},
    {"lendingstart", Field::LENT_ON},
    {"貸出日", Field::LENT_ON},
    {"dueon", Field::DUE_ON},
    {"duedate", Field::DUE_ON},
    {"datedue", Field::DUE_ON},
    {"返却予定日", Field::DUE_ON},
    {"返却期限", Field::DUE_ON},
};

// Indexed by NoteLabel, so the texts must stand in the order of that enum. A label added there
// without a text here would shift the later ones or leave a null pointer at the end.
const char* const kLabels[LABEL_COUNT] = {"書名",       "著者",     "出版社", "出版年", "ISBN",
                                          "キーワード", "シリーズ", "評価",   "読了日", "登録日",
                                          "場所",       "レビュー", "メモ"};

// Booklog's export as the service issues it: no header, 17 columns.
const HeaderlessLayout kBooklog = {
    "Booklog",
    {"-", "-", "isbn13", "-", "評価", "読書状況", "レビュー", "タグ", "読書メモ", "登録日時",
     "読了日", "タイトル", "作者名", "出版社名", "発行年", "-", "-"}};

// author1 ... author3, keyword1 ... keyword6, note1 ... note8.
bool Numbered(std::string_view name, std::string_view stem, int count, int& index) {
  // Exactly one byte may follow the stem: "author" and "author12" both fail here. For the same
  // reason count can be at most 9.
  if (name.size() != stem.size() + 1 || name.substr(0, stem.size()) != stem) return false;
  const char digit = name.back();
  // With count 6, "keyword6" passes and gives index 5, while "keyword0" and "keyword7" are
  // refused. index is written only on success.
  if (digit < '1' || digit > '0' + count) return false;
  index = digit - '1';
  return true;
}

// Only ASCII digits count, so full-width ones must be folded before the call. An empty text is no
// number.
bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

// label must lie between 0 and LABEL_COUNT - 1, as it indexes the array directly.
const char* NoteLabelText(int label) { return kLabels[label]; }

// For example " 'Author_1' " is trimmed, loses its apostrophes and comes out as "author1". Quotes
// go in matching pairs, layer by layer, with the blanks inside them; a single quote character
// alone is too short to be a pair and stays.
std::string NormalColumnName(std::string_view utf8) {
  std::string out;
  std::string_view name = Trimmed(utf8);
  // 'TITLE' and "TITLE" as older exports write them.
  while (name.size() >= 2 && (name.front() == '\'' || name.front() == '"') &&
         name.back() == name.front())
    name = Trimmed(name.substr(1, name.size() - 2));
  // Width is folded first, so that full-width letters are already ASCII when the tests below see
  // them. The bytes of Japanese characters are all above ASCII in UTF-8 and pass through
  // unchanged.
  for (char c : FoldWidth(name)) {
    if (c == ' ' || c == '-' || c == '_') continue;
    out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return out;
}

ColumnField FieldOfColumn(std::string_view utf8) {
  // Tested before folding, which would drop the hyphen and leave an empty name that matches
  // nothing.
  if (Trimmed(utf8) == "-") return {Field::UNREAD, 0};  // a column left out
  const std::string name = NormalColumnName(utf8);
  for (const Name& n : kNames)
    if (name == n.name) return {n.field, n.index};
  // Reached only when the table has no such name; "note3" becomes NOTE with index 2.
  int index = 0;
  if (Numbered(name, "author", 3, index)) return {Field::AUTHOR, index};
  if (Numbered(name, "keyword", 6, index)) return {Field::KEYWORD, index};
  if (Numbered(name, "note", 8, index)) return {Field::NOTE, index};
  return {};
}

bool LooksLikeValue(std::string_view utf8) {
  // Folded so that full-width digits are recognised by the checks below.
  const std::string text = FoldWidth(Trimmed(utf8));
  if (text.empty()) return false;
  if (AllDigits(text)) return true;
  if (ReadYear(text)) return true;
  // Catches what the digit test misses, such as an ISBN written with hyphens.
  return !ReadIsbn(text).digits.empty();
}

const HeaderlessLayout* LayoutOfRow(const std::vector<std::string>& row) {
  // This check also makes the fixed cell numbers below valid.
  if (row.size() != kBooklog.columns.size()) return nullptr;
  // An ISBN-13 (or nothing) in the third cell, a date in the tenth.
  const std::string_view isbn = Trimmed(row[2]);
  // An empty cell passes, but an ISBN-10 or a text that is no ISBN rules the layout out.
  if (!isbn.empty() && ReadIsbn(isbn).digits.size() != 13) return nullptr;
  if (!ReadDate(row[9])) return nullptr;
  return &kBooklog;
}

// Looks at the field alone, not at the index: AUTHOR, KEYWORD and NOTE give false although author1
// and author2 may stand side by side, so a caller looking for duplicates has to compare the index
// as well.
bool SeveralColumnsMay(Field field) {
  return field == Field::NONE || field == Field::UNREAD || field == Field::NOTES ||
         field == Field::KEYWORDS || field == Field::MORE_AUTHORS || field == Field::ISBN ||
         field == Field::YEAR || field == Field::STATUS || field == Field::LABELLED;
}

bool FieldsOfHeader(const std::vector<std::string>& header,
                    const std::vector<std::pair<std::string, std::string>>& map,
                    std::vector<ColumnField>& fields, std::string& reason) {
  // fields runs parallel to header, one entry a cell in the same order. On a false return it may
  // hold some of the pairs already applied.
  fields.clear();
  for (const std::string& name : header) fields.push_back(FieldOfColumn(name));
  // A column that stands in for another is read only when the other is
  // missing; else it is one not read.
  for (auto [stand_in, field] : {std::pair{Field::OTHER_TITLE, Field::TITLE},
                                 std::pair{Field::AUTHORS_LAST, Field::AUTHORS}}) {
    const Field wanted = field;
    const bool has = std::any_of(fields.begin(), fields.end(),
                                 [&](const ColumnField& f) { return f.field == wanted; });
    for (ColumnField& f : fields)
      if (f.field == stand_in) f.field = has ? Field::NONE : field;
  }
  // Pairs are applied in the order given, so a later one for the same column wins.
  for (const auto& [column, field] : map) {
    const ColumnField target = field == "-" ? ColumnField{Field::UNREAD, 0} : FieldOfColumn(field);
    // A name like "number" is known but not read, so it is refused as a target; only a plain "-"
    // may leave a column out.
    if (target.field == Field::NONE || (target.field == Field::UNREAD && field != "-")) {
      reason = "--map " + column + "=" + field + ": '" + field + "' is no field";
      return false;
    }
    bool found = false;
    for (std::size_t i = 0; i < header.size(); ++i) {
      // Both sides are folded, so "my title" finds a column headed "My_Title". The loop runs on
      // after a match, and every column of that name takes the target.
      if (NormalColumnName(header[i]) != NormalColumnName(column)) continue;
      fields[i] = target;
      found = true;
    }
    // A pair for a column the header lacks is an error, so a mistyped name stops with a reason
    // instead of having no effect.
    if (!found) {
      reason = "--map " + column + "=" + field + ": the file has no column '" + column + "'";
      return false;
    }
  }
  return true;
}

}  // namespace tomel
