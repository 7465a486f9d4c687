// The forms of ISBNs, dates and lists that import reads, and those it
// refuses.
#include "tools/import_values.h"

#include <gtest/gtest.h>

#include "console/codec.h"
#include "tools/import_columns.h"
#include "tools/import_fitting.h"

namespace tomel {
namespace {

// Each row goes through ReadIsbn and its digits field is compared. Labels, hyphens, blanks and
// full-width digits all drop away, and an empty cell gives empty digits. For the dropped zeros the
// ISBN-10 check decides: 0140268863 weighs to 154, a multiple of 11, so its zero is put back,
// while 0012345678 weighs to 120 and "12345678" stays refused.
TEST(ImportValuesTest, IsbnForms) {
  const std::pair<const char*, const char*> cases[] = {
      {"4-00-310101-4", "4003101014"},
      {"ISBN 4-00-310101-4", "4003101014"},
      {"isbn:4003101014", "4003101014"},
      {"ISBN-13: 978-4-00-310101-8", "9784003101018"},
      {"ISBN978 4 00 310101 8", "9784003101018"},
      {"４００３１０１０１４", "4003101014"},
      {"４－００－３１０１０１－４", "4003101014"},
      {"123456789x", "123456789x"},
      {"140268863", "0140268863"},  // the zero a spreadsheet dropped
      {"61120081", "0061120081"},   // and two of them
      {" 9784003101018 ", "9784003101018"},
      {"", ""},
  };
  for (const auto& [text, digits] : cases) EXPECT_EQ(ReadIsbn(text).digits, digits) << text;
  // Zeros are put back only before bare digits whose check then passes.
  for (const char* bad : {"12345678", "12345678901", "X123456789", "97840031010X", "ISBN", "n/a",
                          "0317-8471", "B00ABC1234", "1234"})
    EXPECT_FALSE(ReadIsbn(bad).reason.empty()) << bad;
}

// Commas, brackets and blanks can all part the values, yet a blank also occurs inside one ISBN, so
// "978 4 00 310101 8" must come back whole. IsbnList does not judge what it finds: "B00ABC1234"
// passes through as it stands, and it is ReadIsbn that refuses it. Empty brackets give an empty
// list, not one empty value.
TEST(ImportValuesTest, IsbnCellsWithSeveral) {
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"[1578660289]", {"1578660289"}},
      {"[1578660289, 9781578660285]", {"1578660289", "9781578660285"}},
      {"9781234567897 123456789X", {"9781234567897", "123456789X"}},
      {"978 4 00 310101 8", {"978 4 00 310101 8"}},  // one ISBN with blanks
      {"B00ABC1234", {"B00ABC1234"}},
      {" [ ] ", {}},
  };
  for (const auto& [cell, values] : cases) EXPECT_EQ(IsbnList(cell), values) << cell;
}

// A comma is ambiguous, since it may part two people or a surname from its forename. "Neil Gaiman,
// Terry Pratchett" has a whole name on both sides and is split; "Mander, Jerry" has single words
// and stays one. Kanji names have no blank inside, yet they are split too. In "Vaughan, Brian
// K.|Staples, Fiona" the bar parts the people and the commas stay within the names.
TEST(ImportValuesTest, AuthorsAreSplitOnlyBetweenWholeNames) {
  using Names = std::vector<std::string>;
  const std::pair<const char*, Names> cases[] = {
      {"Mander, Jerry", {"Mander, Jerry"}},
      {"Vaughan, Brian K.|Staples, Fiona", {"Vaughan, Brian K.", "Staples, Fiona"}},
      {"Nagendra, Ravindra P.; Maruthai, Nirmala", {"Nagendra, Ravindra P.", "Maruthai, Nirmala"}},
      {"Neil Gaiman, Terry Pratchett", {"Neil Gaiman", "Terry Pratchett"}},
      {"Terry Pratchett & Neil Gaiman", {"Terry Pratchett", "Neil Gaiman"}},
      {"夏目漱石, 森鴎外", {"夏目漱石", "森鴎外"}},
      {"夏目漱石、森鴎外／芥川龍之介", {"夏目漱石", "森鴎外", "芥川龍之介"}},
      {"Tolkien, J.R.R.", {"Tolkien, J.R.R."}},
      {" ; ", {}},
  };
  for (const auto& [cell, names] : cases) EXPECT_EQ(SplitNames(cell), names) << cell;
}

TEST(ImportValuesTest, CharactersWithoutAFormAreFoldedMappedOrReplaced) {
  struct Case {
    const char* utf8;
    const char* stored;  // as UTF-8
    // These count characters of the input, not bytes or letters written: "Straße Æsop łódź øre"
    // folds six characters, though ß and Æ each become two letters.
    int folded, mapped, replaced;
  };
  const Case cases[] = {
      {"Ponciá Vicêncio", "Poncia Vicencio", 2, 0, 0},
      {"Mise\u0301rables", "Miserables", 1, 0, 0},  // a combining accent
      {"Straße Æsop łódź øre", "Strasse AEsop lodz ore", 6, 0, 0},
      {"a—b − c", "a―b － c", 0, 0, 0},  // the codec's own forms
      {"«a» • ©", "<<a>> ・ (c)", 0, 4, 0},
      {"עברית", "〓〓〓〓〓", 0, 0, 5},
      {"\U00020BB7野家", "〓野家", 0, 0, 1},  // a kanji outside JIS X 0208
      {"か\u3099な", "がな", 0, 0, 0},        // the sound mark joins its kana
      {"吾輩は猫である", "吾輩は猫である", 0, 0, 0},
  };
  for (const Case& c : cases) {
    std::string sjis;
    FitCounts counts;
    FitToSjis(c.utf8, sjis, counts);
    // The output is Shift-JIS, so it is decoded again to be compared with the readable UTF-8 in
    // the table.
    EXPECT_EQ(SjisToUtf8(sjis), c.stored) << c.utf8;
    EXPECT_EQ(counts.folded, c.folded) << c.utf8;
    EXPECT_EQ(counts.mapped, c.mapped) << c.utf8;
    EXPECT_EQ(counts.replaced, c.replaced) << c.utf8;
  }
}

// CutPoint gives the longest length within the limit that does not halve a two-byte character.
// With "ab" in front, a limit of 5 holds two single bytes and one kana, hence 4. A limit beyond
// the end gives the length of the text.
TEST(ImportValuesTest, CutsFallOnCharacterBoundaries) {
  const std::string sjis = Utf8ToSjis("あいうえお");  // ten bytes
  EXPECT_EQ(CutPoint(sjis, 5), 4u);
  EXPECT_EQ(CutPoint(sjis, 4), 4u);
  EXPECT_EQ(CutPoint(sjis, 60), 10u);
  EXPECT_EQ(CutPoint("ab" + sjis, 5), 4u);
  EXPECT_EQ(CutPoint(Utf8ToSjis("ｱｲｳ"), 2), 2u);  // half-width kana are one byte
}

TEST(ImportValuesTest, BytesThatAreNoUtf8AreReadAsWindows1252) {
  std::size_t bad = 0;
  // The repair works byte by byte, not on the whole text: E9 followed by "r" is no UTF-8 sequence
  // and is read as é, while the valid bytes of 猫 in the same string stay as they are.
  EXPECT_EQ(RepairUtf8("Les Mis\xE9rables 猫", bad), "Les Misérables 猫");
  EXPECT_EQ(bad, 1u);
  // 93, 94 and 80 lie in the range where Windows-1252 has printable characters and Latin-1 has
  // controls, so a plain Latin-1 conversion would fail here.
  EXPECT_EQ(Windows1252ToUtf8("\x93quoted\x94 \x80 caf\xE9"), "“quoted” € café");
}

TEST(ImportValuesTest, DatesMustBeReal) {
  const char* good[] = {"2019-05-12",          "2019/5/12",  "2019.05.12",          "2019年5月12日",
                        "2019/05/12 10:30:00", "2020-02-29", "２０１９／０５／１２"};
  for (const char* text : good) {
    auto date = ReadDate(text);
    ASSERT_TRUE(date) << text;
    // Just the year is compared, 2020 for the leap day and 2019 for the rest; month and day are
    // covered by the refusals below.
    EXPECT_EQ(date->year, text[0] == '2' && std::string(text).find("2020") == 0 ? 2020 : 2019)
        << text;
  }
  for (const char* bad : {"2019-02-29", "2019-13-01", "2019-04-31", "2019-00-10", "2019",
                          "12/05/2019", "2019-05-123"})
    EXPECT_FALSE(ReadDate(bad)) << bad;
}

TEST(ImportValuesTest, ListsMarksAndGuards) {
  // Blanks around an item are trimmed, and the empty items after the last comma are dropped.
  EXPECT_EQ(SplitList("夏目漱石、森鴎外 ，Knuth; Ritchie／ Kernighan,,", false),
            (std::vector<std::string>{"夏目漱石", "森鴎外", "Knuth", "Ritchie", "Kernighan"}));
  // With true as the second argument blanks part the items as well, the ideographic one included;
  // with false "Douglas Adams" stays whole.
  EXPECT_EQ(SplitList("小説 日本文学　詩", true),
            (std::vector<std::string>{"小説", "日本文学", "詩"}));
  EXPECT_EQ(SplitList("Douglas Adams", false), (std::vector<std::string>{"Douglas Adams"}));
  for (const char* yes : {"true", "TRUE", "Yes", "1"}) EXPECT_EQ(ReadMark(yes), true) << yes;
  // An empty cell counts as a mark that is not set.
  for (const char* no : {"false", "FALSE", "no", "0", ""}) EXPECT_EQ(ReadMark(no), false) << no;
  EXPECT_FALSE(ReadMark("maybe"));
  EXPECT_EQ(Unguarded("=\"0140268863\""), "0140268863");
  EXPECT_EQ(Unguarded("=\"\""), "");
  // The apostrophe is taken off where it shields a formula sign or a control such as TAB. Before
  // ordinary text it belongs to the value, so 'quoted' keeps both of its marks.
  EXPECT_EQ(Unguarded("'=1+2"), "=1+2");
  EXPECT_EQ(Unguarded("'\tx"), "\tx");
  EXPECT_EQ(Unguarded("'quoted'"), "'quoted'");
  EXPECT_EQ(Unguarded("=1+2"), "=1+2");
}

TEST(ImportValuesTest, ColumnNamesAsOthersWriteThem) {
  // The second member counts from 0 where a name carries a number, so "author3" gives 2 and "Note
  // 8" gives 7. A number past the last slot, as in "author4" or "note9", makes the name unknown
  // (NONE) instead of falling back to the first slot. For LABELLED it holds the label instead.
  const std::pair<const char*, ColumnField> cases[] = {
      {"Title", {Field::TITLE, 0}},
      {"ＴＩＴＬＥ", {Field::TITLE, 0}},
      {"タイトル", {Field::TITLE, 0}},
      {"Year Published", {Field::YEAR, 0}},
      {"year_published", {Field::YEAR, 0}},
      {"Original Publication Year", {Field::FIRST_YEAR, 0}},
      {"ISBN-13", {Field::ISBN13, 0}},
      {"13桁ISBN", {Field::ISBN13, 0}},
      {"Additional Authors", {Field::MORE_AUTHORS, 0}},
      {"author3", {Field::AUTHOR, 2}},
      {"keyword6", {Field::KEYWORD, 5}},
      {"Note 8", {Field::NOTE, 7}},
      {"キーワード", {Field::KEYWORDS, 0}},
      {"Date Added", {Field::REGISTERED, 0}},
      {"登録日時", {Field::REGISTERED, 0}},
      {"number", {Field::UNREAD, 0}},
      {"note9", {Field::NONE, 0}},
      {"author4", {Field::NONE, 0}},
      {"My Rating", {Field::LABELLED, LABEL_RATING}},
      {"'TITLE'", {Field::TITLE, 0}},
      {"\"Primary Author\"", {Field::AUTHORS, 0}},
      {"作品名", {Field::TITLE, 0}},
      {"original_title", {Field::OTHER_TITLE, 0}},
      {"Exclusive Shelf", {Field::STATUS, 0}},
      {"読書状況", {Field::STATUS, 0}},
      {"Date Published", {Field::YEAR, 0}},
      {"pubdate", {Field::YEAR, 0}},
      {"-", {Field::UNREAD, 0}},
      {"Author l-f", {Field::AUTHORS_LAST, 0}},
  };
  for (const auto& [name, field] : cases) EXPECT_EQ(FieldOfColumn(name), field) << name;
}

TEST(ImportValuesTest, IsbnDashesAsWordProcessorsWriteThem) {
  // Hyphen, non-breaking hyphen, figure dash, en dash, em dash, horizontal
  // bar, minus sign.
  for (const char* text : {"4‐00‑310101‒4", "4–00—310101―4", "4−00−310101−4"}) {
    // The first two strings have a different dash in each gap, so a single dash that ReadIsbn did
    // not know would fail its row.
    EXPECT_EQ(ReadIsbn(text).digits, "4003101014") << text;
  }
}

}  // namespace
}  // namespace tomel
