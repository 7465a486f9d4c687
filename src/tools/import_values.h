// The values of an imported row as people and other programs write them:
// ISBNs, years, dates and yes/no marks in their many forms, lists of names
// in one cell, and the marks spreadsheets put around a cell.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/clock.h"

namespace tomel {

// The text with full-width ASCII (ＡＢＣ１２３, U+FF01-FF5E) and the
// ideographic space as their ASCII forms, and dashes (U+2010-2015, U+2212)
// as '-'. Valid UTF-8 in, valid UTF-8 out.
std::string FoldWidth(std::string_view utf8);

// A cell as a spreadsheet keeps it: ="..." unwrapped, and the apostrophe
// that guards a cell beginning with =, +, -, @, TAB or CR taken off.
std::string_view Unguarded(std::string_view cell);

// Blanks (ASCII and ideographic) off both ends.
std::string_view Trimmed(std::string_view utf8);

struct IsbnValue {
  std::string digits;  // 10 (the last may be X or x) or 13
  std::string reason;  // why there is none, when digits is empty
};
// An ISBN-10 or ISBN-13 as written: hyphens, spaces, an ISBN prefix,
// full-width digits, an ISBN-10 whose leading zeros a spreadsheet dropped
// (fewer digits that pass the check with zeros before them).
// Empty digits and reason for an empty cell.
IsbnValue ReadIsbn(std::string_view utf8);

// A year of 1901 to 9999 alone or leading a date (1950, 1950年5月,
// 1950/01/01, 1950-01-01, 1950.1, 2010（平成22）年2月23日 with the era
// year agreeing, c1950, [1950]), or a Japanese era year (昭和42年,
// 平成元年); nullopt otherwise.
std::optional<int> ReadYear(std::string_view utf8);

// A real date leading the text: 2019-05-12, 2019/5/12, 2019.05.12,
// 2019年5月12日, anything after it (a time) aside; nullopt otherwise.
std::optional<Date> ReadDate(std::string_view utf8);

// true/false, yes/no, 1/0 (any case); empty is false. nullopt for others.
std::optional<bool> ReadMark(std::string_view utf8);

// The names of a cell of authors: separated by | ; ／ 、 ， and " & ", and
// by commas only when every part between them is a whole name (has a
// blank inside, or is Japanese), so that "Mander, Jerry" stays one name.
std::vector<std::string> SplitNames(std::string_view utf8);

// The values of an ISBN cell: LibraryThing's [1578660289, 9781578660285]
// as its two ISBNs, any other cell as itself; trimmed, empty ones dropped.
std::vector<std::string> IsbnList(std::string_view utf8);

// The parts of a cell separated by 、 ， , ; ／ (and blanks when
// with_blanks), trimmed, empty parts dropped.
std::vector<std::string> SplitList(std::string_view utf8, bool with_blanks);

}  // namespace tomel
