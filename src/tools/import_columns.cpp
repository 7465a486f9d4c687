#include "tools/import_columns.h"

#include "tools/import_values.h"

namespace tomel {
namespace {

struct Name {
  const char* name;  // folded
  Field field;
};

const Name kNames[] = {
    {"number", Field::UNREAD},
    {"discardedon", Field::UNREAD},
    {"title", Field::TITLE},
    {"書名", Field::TITLE},
    {"タイトル", Field::TITLE},
    {"題名", Field::TITLE},
    {"author", Field::AUTHORS},
    {"authors", Field::AUTHORS},
    {"著者", Field::AUTHORS},
    {"著者名", Field::AUTHORS},
    {"作者", Field::AUTHORS},
    {"作者名", Field::AUTHORS},
    {"additionalauthors", Field::MORE_AUTHORS},
    {"publisher", Field::PUBLISHER},
    {"出版社", Field::PUBLISHER},
    {"出版社名", Field::PUBLISHER},
    {"発行所", Field::PUBLISHER},
    {"year", Field::YEAR},
    {"yearpublished", Field::YEAR},
    {"publicationyear", Field::YEAR},
    {"出版年", Field::YEAR},
    {"発行年", Field::YEAR},
    {"刊行年", Field::YEAR},
    {"発行日", Field::YEAR},
    {"出版年月", Field::YEAR},
    {"originalpublicationyear", Field::FIRST_YEAR},
    {"isbn", Field::ISBN},
    {"isbn10", Field::ISBN10},
    {"10桁isbn", Field::ISBN10},
    {"isbn13", Field::ISBN13},
    {"13桁isbn", Field::ISBN13},
    {"keywords", Field::KEYWORDS},
    {"keyword", Field::KEYWORDS},
    {"tags", Field::KEYWORDS},
    {"キーワード", Field::KEYWORDS},
    {"タグ", Field::KEYWORDS},
    {"分類", Field::KEYWORDS},
    {"note", Field::NOTES},
    {"notes", Field::NOTES},
    {"comment", Field::NOTES},
    {"memo", Field::NOTES},
    {"備考", Field::NOTES},
    {"メモ", Field::NOTES},
    {"コメント", Field::NOTES},
    {"discarded", Field::DISCARDED},
    {"registeredon", Field::REGISTERED},
    {"dateadded", Field::REGISTERED},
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

// author1 ... author3, keyword1 ... keyword6, note1 ... note8.
bool Numbered(std::string_view name, std::string_view stem, int count, int& index) {
  if (name.size() != stem.size() + 1 || name.substr(0, stem.size()) != stem) return false;
  const char digit = name.back();
  if (digit < '1' || digit > '0' + count) return false;
  index = digit - '1';
  return true;
}

}  // namespace

std::string NormalColumnName(std::string_view utf8) {
  std::string out;
  for (char c : FoldWidth(utf8)) {
    if (c == ' ' || c == '-' || c == '_') continue;
    out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return out;
}

ColumnField FieldOfColumn(std::string_view utf8) {
  const std::string name = NormalColumnName(utf8);
  for (const Name& n : kNames)
    if (name == n.name) return {n.field, 0};
  int index = 0;
  if (Numbered(name, "author", 3, index)) return {Field::AUTHOR, index};
  if (Numbered(name, "keyword", 6, index)) return {Field::KEYWORD, index};
  if (Numbered(name, "note", 8, index)) return {Field::NOTE, index};
  return {};
}

bool FieldsOfHeader(const std::vector<std::string>& header,
                    const std::vector<std::pair<std::string, std::string>>& map,
                    std::vector<ColumnField>& fields, std::string& reason) {
  fields.clear();
  for (const std::string& name : header) fields.push_back(FieldOfColumn(name));
  for (const auto& [column, field] : map) {
    const ColumnField target = FieldOfColumn(field);
    if (target.field == Field::NONE || target.field == Field::UNREAD) {
      reason = "--map " + column + "=" + field + ": '" + field + "' is no field";
      return false;
    }
    bool found = false;
    for (std::size_t i = 0; i < header.size(); ++i) {
      if (NormalColumnName(header[i]) != NormalColumnName(column)) continue;
      fields[i] = target;
      found = true;
    }
    if (!found) {
      reason = "--map " + column + "=" + field + ": the file has no column '" + column + "'";
      return false;
    }
  }
  return true;
}

}  // namespace tomel
