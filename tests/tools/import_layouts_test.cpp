// The export files people bring, one small file of each layout (the column
// lists as the programs write them, the rows made up): each imported with
// no options into a new catalogue and read back through export.
#include <gtest/gtest.h>

#include <ctime>

#include "console/codec.h"
#include "tools/catalogue_fixture.h"
#include "tools/tool_run.h"

namespace tomel {
namespace {

using testing::RunTool;
using testing::TempDir;

// One case of the table test: an input file and what a catalogue made from it must give back. The
// test never passes the layout's name or kind to the tool, so a case also holds that the header
// line, or the columns themselves where there is no header, are enough for the import to tell the
// layout.
struct Layout {
  // Used only in failure messages. All layouts run inside one test, so this is what tells a reader
  // which of them failed.
  const char* name;
  // When true, the test converts the file text before writing it, so the text must then be valid
  // UTF-8. A case with a raw byte such as \xE9 planted in it has to leave this false, or the
  // conversion would be given text that is not UTF-8.
  bool shift_jis;                     // the file is this text in Shift-JIS
  // A planted byte is written as a hex escape inside the literal, and such an escape runs on for
  // as long as hex digits follow. In "Mis\xE9rables" the r ends it; before a letter from a to f
  // the literal would have to be split in two after the escape.
  std::string file;                   // UTF-8, or bytes as planted
  // Each row is compared whole, so the commas of empty fields count, and a field holding a comma
  // is quoted. Widths are in Shift-JIS bytes: a title is cut at 60 and a publisher at 24, and the
  // full text then goes to the note lines, themselves at most 60 bytes. The first row shows it:
  // its title stops at "Nutter", while the note, with five bytes taken by its label and space,
  // stops at "Agnes N" and goes on in the next field.
  std::vector<std::string> books;     // export's rows, {YEAR} for this year
  // Listed in the order the words appear across the expected rows, first book first, because the
  // dictionary is compared as one run of lines. An empty list means that the dictionary is not
  // looked at for this layout.
  std::vector<std::string> keywords;  // the dictionary made of the file's keywords
};

// The year a row is expected to show when the file gives none that the import takes. It is worked
// out while the test runs, since a fixed year in the table would fail from the next January on.
std::string ThisYear() {
  // The current time is read afresh on each call, so nothing is kept between rows.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // Local time, not UTC: around New Year the two can be in different years. The result goes into
  // the caller's own struct and not into a shared static one.
  localtime_r(&now, &local);
  // tm_year counts from 1900, so 124 gives "2024".
  return std::to_string(local.tm_year + 1900);
}

// Takes the row by value: the table is const and keeps its placeholder, while the copy is edited
// and returned. A row without the placeholder comes back unchanged.
std::string WithYear(std::string row) {
  // Each pass replaces one placeholder and searches again from the start. This ends because the
  // digits put in can never form a new "{YEAR}". The 6 is the length of that placeholder and must
  // change with it; "2,x,{YEAR},false" becomes "2,x,2024,false" in 2024.
  for (std::size_t at; (at = row.find("{YEAR}")) != std::string::npos;)
    row.replace(at, 6, ThisYear());
  return row;
}

// Several expected values are derived, not copied. An ISBN of eight digits, 61120081, is padded to
// 0061120081 and gets the 13-digit form 9780061120084; from 9781635575637 comes 163557563X, as the
// weighted sum 232 leaves 1 modulo 11 and the check value 10 is written X. Meiji 40 gives 1868 +
// 40 - 1 = 1907 and Showa 2 gives 1926 + 2 - 1 = 1927. The edition's year wins over the original
// one (2006, not 1990), which serves only when the first is blank (2003).
const Layout kLayouts[] = {
    {"Goodreads",
     false,
     "Book Id,Title,Author,Author l-f,Additional Authors,ISBN,ISBN13,My Rating,Average "
     "Rating,Publisher,Binding,Number of Pages,Year Published,Original Publication Year,Date "
     "Read,Date Added,Bookshelves,Bookshelves with positions,Exclusive Shelf,My "
     "Review,Spoiler,Private Notes,Read Count,Owned Copies\n"
     "101,\"Good Omens: The Nice and Accurate Prophecies of Agnes Nutter, Witch\",Terry "
     "Pratchett,\"Pratchett, Terry\",\"Neil Gaiman, Stephen Briggs, Joanne "
     "Harris\",=\"0060853980\",=\"9780060853983\",5,4.25,William Morrow Paperbacks an imprint of "
     "HarperCollins,Paperback,491,2006,1990,2012/03/06,2011/12/01,\"fantasy, humour\",\"fantasy "
     "(#3), humour (#1)\",read,A joy.,,on loan,1,1\n"
     "102,Ponciá Vicêncio,Conceição Evaristo,\"Evaristo, Conceição\",,=\"\",=\"\",0,4.1,Host "
     "Publications,Paperback,130,,2003,,2020/05/17,,,to-read,,,,0,0\n",
     {"1,Good Omens: The Nice and Accurate Prophecies of Agnes Nutter,Terry Pratchett,Neil "
      "Gaiman,Stephen Briggs,William Morrow "
      "Paperback,2006,false,0060853980,9780060853983,fantasy,humour,read,,,,書名 Good Omens: The "
      "Nice and Accurate Prophecies of Agnes N,\"utter, Witch\",著者 Joanne Harris,出版社 William "
      "Morrow Paperbacks an imprint of HarperCollins,評価 5,読了日 2012/03/06,登録日 "
      "2011/12/01,レビュー A joy.,,,,,",
      "2,Poncia Vicencio,Conceicao Evaristo,,,Host Publications,2003,false,,,to-read,,,,,,登録日 "
      "2020/05/17,,,,,,,,,,,,"},
     {"fantasy", "humour", "read", "to-read"}},
    {"Goodreads, older",
     false,
     "Book Id,Title,Author,Author l-f,Additional Authors,ISBN,ISBN13,My Rating,Average "
     "Rating,Publisher,Binding,Number of Pages,Year Published,Original Publication Year,Date "
     "Read,Date Added,Bookshelves,Bookshelves with positions,Exclusive Shelf,My "
     "Review,Spoiler,Private Notes,Read Count,Recommended For,Recommended By,Owned Copies,Original "
     "Purchase Date,Original Purchase Location,Condition,Condition Description,BCID\n"
     "7,The Hobbit,J.R.R. Tolkien,\"Tolkien, "
     "J.R.R.\",,=\"61120081\",=\"\",4,4.27,Harper,Paperback,300,1999,1937,,2010/01/"
     "02,,,currently-reading,,,,1,,,1,,,,,\n",
     {"1,The Hobbit,J.R.R. "
      "Tolkien,,,Harper,1999,false,0061120081,9780061120084,currently-reading,,,,,,評価 4,登録日 "
      "2010/01/02,,,,,,,,,,,"},
     {"currently-reading"}},
    {"LibraryThing CSV",
     false,
     "Book Id,Title,Sort Character,Primary Author,Primary Author Role,Secondary Author,Secondary "
     "Author Roles,Publication,Date,Review,Rating,Comment,Private Comment,Summary,Media,Physical "
     "Description,Weight,Height,Thickness,Length,Dimensions,Page Count,LCCN,Acquired,Date "
     "Started,Date Read,Barcode,BCID,Tags,Collections,Languages,Original Languages,LC "
     "Classification,ISBN,ISBNs,Dewey Decimal,Dewey Wording,Other Call Number,Copies,Source,Entry "
     "Date,From Where,OCLC,Work id\n"
     "9001,Four Arguments for the Elimination of Television,1,\"Mander, Jerry\",,,,\"New York, "
     "Morrow (1978), 371 pages\",1978,,4,,,,Paperback,,,,,,,371,,,,,,,\"media, tv\",Your "
     "library,English,,,[0688082742],\"0688082742, 9780688082741\",302.23,,,1,,2015-04-01,,,\n"
     "9002,Some Periodical,1,\"Doe, "
     "Jane\",,,,,2001,,,,,,,,,,,,,,,,,,,,,,,,,[B00ABC1234],,,,,1,,2015-04-02,,,\n",
     {"1,Four Arguments for the Elimination of Television,\"Mander, "
      "Jerry\",,,,1978,false,0688082742,9780688082741,media,tv,,,,,評価 4,登録日 "
      "2015-04-01,,,,,,,,,,,",
      "2,Some Periodical,\"Doe, Jane\",,,,2001,false,,,,,,,,,ISBN B00ABC1234,登録日 "
      "2015-04-02,,,,,,,,,,,"},
     {"media", "tv"}},
    {"LibraryThing TSV",
     false,
     "Book Id\tTitle\tSort Character\tPrimary Author\tPrimary Author Role\tSecondary "
     "Author\tSecondary Author Roles\tPublication\tDate\tReview\tRating\tComment\tPrivate "
     "Comment\tSummary\tMedia\tPhysical "
     "Description\tWeight\tHeight\tThickness\tLength\tDimensions\tPage Count\tLCCN\tAcquired\tDate "
     "Started\tDate Read\tBarcode\tBCID\tTags\tCollections\tLanguages\tOriginal Languages\tLC "
     "Classification\tISBN\tISBNs\tDewey Decimal\tDewey Wording\tOther Call "
     "Number\tCopies\tSource\tEntry Date\tFrom Where\tOCLC\tWork id\n"
     "9001\tFour Arguments for the Elimination of Television\t1\tMander, Jerry\t\t\t\tNew York "
     "Morrow\t1978\t\t4\t\t\t\tPaperback\t\t\t\t\t\t\t371\t\t\t\t\t\t\tmedia\tYour "
     "library\tEnglish\t\t\t[0688082742]\t0688082742, "
     "9780688082741\t302.23\t\t\t1\t\t2015-04-01\t\t\t\n"
     "9002\tSome Periodical\t1\tDoe, "
     "Jane\t\t\t\t\t2001\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t[B00ABC1234]"
     "\t\t\t\t\t1\t\t2015-04-02\t\t\t\n",
     {"1,Four Arguments for the Elimination of Television,\"Mander, "
      "Jerry\",,,,1978,false,0688082742,9780688082741,media,,,,,,評価 4,登録日 "
      "2015-04-01,,,,,,,,,,,",
      "2,Some Periodical,\"Doe, Jane\",,,,2001,false,,,,,,,,,ISBN B00ABC1234,登録日 "
      "2015-04-02,,,,,,,,,,,"},
     {"media"}},
    {"LibraryThing, older (Windows-1252)",
     false,
     "\"'TITLE'\",\"'AUTHOR (last, first)'\",\"'DATE'\",\"'ISBN'\",\"'PUBLICATION "
     "INFO'\",\"'TAGS'\",\"'RATING'\",\"'REVIEW'\",\"'ENTRY DATE'\",\"'COPIES'\"\r\n"
     "\"Les Mis\xE9rables\",\"Hugo, "
     "Victor\",\"1987\",\"[0451525264]\",\"Signet\",\"roman\",\"5\",\"\",\"2008-07-11\",\"1\"\r\n",
     {"1,Les Miserables,\"Hugo, Victor\",,,,1987,false,0451525264,9780451525260,roman,,,,,,評価 "
      "5,登録日 2008-07-11,,,,,,,,,,,"},
     {"roman"}},
    {"Book Catalogue",
     false,
     "\"_id\",\"author_details\",\"title\",\"isbn\",\"publisher\",\"date_published\",\"rating\","
     "\"bookshelf_id\",\"bookshelf\",\"read\",\"series_details\",\"pages\",\"notes\",\"list_"
     "price\",\"anthology\",\"location\",\"read_start\",\"read_end\",\"format\",\"signed\","
     "\"description\",\"genre\",\"language\",\"date_added\",\"book_uuid\"\n"
     "\"3\",\"Vaughan, Brian K.|Staples, Fiona\",\"Saga, Volume One\",\"9781607066019\",\"Image "
     "Comics\",\"2012-10-23\",\"5.0\",\"1\",\"Default\",\"1\",\"Saga (1)\",\"160\",\"Space "
     "opera\",\"\",\"0\",\"Shelf "
     "B\",\"\",\"2013-01-05\",\"Paperback\",\"0\",\"\",\"Comics\",\"English\",\"2013-01-01 "
     "10:00:00\",\"abc\"\n",
     {"1,\"Saga, Volume One\",\"Vaughan, Brian K.\",\"Staples, Fiona\",,Image "
      "Comics,2012,false,1607066017,9781607066019,Default,,,,,,Space opera,シリーズ Saga (1),評価 "
      "5.0,読了日 2013-01-05,登録日 2013-01-01 10:00:00,場所 Shelf B,,,,,,,"},
     {"Default"}},
    {"StoryGraph",
     false,
     "Title,Authors,Contributors,ISBN/UID,Format,Read Status,Date Added,Last Date Read,Dates "
     "Read,Read Count,Moods,Pace,Character- or Plot-Driven?,Strong Character Development?,Loveable "
     "Characters?,Diverse Characters?,Flawed Characters?,Star Rating,Review,Content "
     "Warnings,Content Warning Description,Tags,Owned?\n"
     "Piranesi,Susanna "
     "Clarke,,9781635575637,print,read,2021/02/01,2021/02/10,2021/02/01-2021/02/"
     "10,1,mysterious,medium,Plot,No,Yes,No,No,4.5,Strange and lovely.,,,,No\n",
     {"1,Piranesi,Susanna Clarke,,,,{YEAR},false,163557563X,9781635575637,read,,,,,,評価 "
      "4.5,読了日 2021/02/10,登録日 2021/02/01,レビュー Strange and lovely.,,,,,,,,,"},
     {"read"}},
    {"BookWyrm",
     false,
     "title,author_text,remote_id,openlibrary_key,inventaire_id,librarything_key,goodreads_key,bnf_"
     "id,viaf,wikidata,asin,aasin,isfdb,isbn_10,isbn_13,oclc_number,start_date,finish_date,stopped_"
     "date,rating,review_name,review_cw,review_content,review_published,shelf,shelf_name,shelf_"
     "date\n"
     "The Dispossessed,Ursula K. Le "
     "Guin,https://example.org/book/"
     "1,OL1W,,,,,,,,,,0441172717,9780441172719,,2022-01-01,2022-01-20,,5,,,An ambiguous "
     "utopia.,,read,Read,2022-01-20\n",
     {"1,The Dispossessed,Ursula K. Le "
      "Guin,,,,{YEAR},false,0441172717,9780441172719,read,,,,,,評価 5,読了日 2022-01-20,レビュー "
      "An ambiguous utopia.,,,,,,,,,,"},
     {"read"}},
    {"BookBuddy",
     false,
     "Title,Original Title,Subtitle,Series,Volume,Author,\"Author (Last, "
     "First)\",Illustrator,Narrator,Translator,Photographer,Editor,Publisher,Place of "
     "Publication,Date Published,Year Published,Original Date Published,Original Year "
     "Published,Edition,Genre,Summary,Guided Reading Level,Lexile Measure,Lexile Code,Grade Level "
     "Equivalent,Developmental Reading Assessment,Interest Level,AR Level,AR Points,AR Quiz "
     "Number,Word Count,Number of Pages,Format,Audio Runtime,Dimensions,Weight,List "
     "Price,Language,Original "
     "Language,DDC,LCC,LCCN,OCLC,ISBN,ISSN,Favorites,Rating,Notes,Status,Date Started,Date "
     "Finished,Condition,Quantity,Uploaded Image URL,Tags,Category,Wish List,Previously Owned,Up "
     "Next,Date Added,Location\n"
     "Dune,,,Dune,1,Frank Herbert,\"Herbert, Frank\",,,,,,Ace,New York,\"Aug 2, "
     "1990\",1990,,1965,,Science "
     "Fiction,,,,,,,,,,,,535,Paperback,,,,,English,,,,,,9780441172719,,No,5,Reread "
     "yearly,Read,,2019-06-01,Good,1,,sf,,No,No,No,2019-05-01,Study\n",
     {"1,Dune,Frank Herbert,,,Ace,1990,false,0441172717,9780441172719,Read,sf,,,,,Reread "
      "yearly,シリーズ Dune,評価 5,読了日 2019-06-01,登録日 2019-05-01,場所 Study,,,,,,,"},
     {"Read", "sf"}},
    {"calibre catalog",
     false,
     "author_sort,authors,comments,cover,formats,id,identifiers,isbn,languages,library_name,"
     "pubdate,publisher,rating,series,series_index,size,tags,timestamp,title,title_sort,uuid\n"
     "\"Pratchett, Terry & Gaiman, Neil\",\"Terry Pratchett & Neil Gaiman\",\"<p>A "
     "comedy.</p>\",,epub,12,\"isbn:9780060853983\",9780060853983,eng,Calibre "
     "Library,2006-11-28T00:00:00+00:00,HarperTorch,8,,1.0,1024,\"Fantasy, "
     "Humor\",2020-01-01T10:00:00+00:00,Good Omens,\"Good Omens\",u-1\n",
     {"1,Good Omens,Terry Pratchett,Neil "
      "Gaiman,,HarperTorch,2006,false,0060853980,9780060853983,Fantasy,Humor,,,,,<p>A "
      "comedy.</p>,評価 8,,,,,,,,,,,"},
     {"Fantasy", "Humor"}},
    {"Zotero",
     false,
     "\"Key\",\"Item Type\",\"Publication Year\",\"Author\",\"Title\",\"Publication "
     "Title\",\"ISBN\",\"ISSN\",\"DOI\",\"Url\",\"Abstract Note\",\"Date\",\"Date Added\",\"Date "
     "Modified\",\"Access Date\",\"Pages\",\"Num Pages\",\"Issue\",\"Volume\",\"Number Of "
     "Volumes\",\"Journal Abbreviation\",\"Short Title\",\"Series\",\"Series Number\",\"Series "
     "Text\",\"Series "
     "Title\",\"Publisher\",\"Place\",\"Language\",\"Rights\",\"Type\",\"Archive\",\"Loc. in "
     "Archive\",\"Call Number\",\"Extra\",\"Notes\",\"File Attachments\",\"Link "
     "Attachments\",\"Manual Tags\",\"Automatic Tags\",\"Editor\"\n"
     "\"ABCD1234\",\"book\",\"2019\",\"Nagendra, Ravindra P.; Maruthai, Nirmala; Smith, A. B.; "
     "Jones, C.\",\"Plant Biology\",\"\",\"9781234567897 "
     "123456789X\",\"\",\"\",\"\",\"\",\"2019-03-01\",\"2020-01-01 "
     "10:00:00\",\"\",\"\",\"\",\"250\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"Academic "
     "Press\",\"London\",\"en\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"botany; "
     "textbook\",\"\",\"\"\n",
     {"1,Plant Biology,\"Nagendra, Ravindra P.\",\"Maruthai, Nirmala\",\"Smith, A. B.\",Academic "
      "Press,2019,false,123456789X,9781234567897,botany,textbook,,,,,\"著者 Jones, C.\",登録日 "
      "2020-01-01 10:00:00,,,,,,,,,,,"},
     {"botany", "textbook"}},
    {"Booklog as issued (no header, CP932)",
     true,
     "\"1\",\"4101010013\",\"9784101010014\",\"本\",\"5\",\"読み終わった\",\"面白い\",\"小説,"
     "日本文学\",\"再読したい\",\"2012-03-01 10:00:00\",\"2012-03-06 "
     "00:00:00\",\"吾輩は猫である\",\"夏目漱石\",\"新潮社\",\"2003\",\"文芸\",\"610\"\r\n"
     "\"1\",\"B00ABC1234\",\"\",\"本\",\"0\",\"積読\",\"\",\"\",\"\",\"2012-03-02 "
     "11:00:00\",\"\",\"本の名\",\"著者名\",\"出版社\",\"\",\"\",\"\"\r\n",
     {"1,吾輩は猫である,夏目漱石,,,新潮社,2003,false,4101010013,9784101010014,読み終わった,小説,"
      "日本文学,,,,評価 5,読了日 2012-03-06 00:00:00,登録日 2012-03-01 10:00:00,レビュー "
      "面白い,メモ 再読したい,,,,,,,,",
      "2,本の名,著者名,,,出版社,{YEAR},false,,,積読,,,,,,登録日 2012-03-02 11:00:00,,,,,,,,,,,,"},
     {"読み終わった", "小説", "日本文学", "積読"}},
    {"Japanese spreadsheet (Shift-JIS)",
     true,
     "書名,著者,出版社,発行年,ISBN,分類,備考\r\n"
     "日本語の長い書名の本、副題もついていてとても長いのでこの欄には入りきらない,山田太郎,"
     "出版社の名前がとても長い株式会社,2010（平成22）年2月23日,4-00-310101-4,言語,初版\r\n",
     {"1,日本語の長い書名の本、副題もついていてとても長いのでこの欄に,山田太郎,,,"
      "出版社の名前がとても長い,2010,false,4003101014,9784003101018,言語,,,,,,初版,書名 "
      "日本語の長い書名の本、副題もついていてとても長いのでこ,の欄には入りきらない,出版社 "
      "出版社の名前がとても長い株式会社,,,,,,,,,"},
     {"言語"}},
    {"catalogue list with era years",
     true,
     "資料名\t著者名\t出版者\t出版年\r\n"
     "坊っちゃん\t夏目漱石\t春陽堂\t明治40年\r\n"
     "こころ\t夏目漱石\t岩波書店\t昭和2年\r\n"
     "古い本\t誰か\t某社\t明治元年\r\n",
     {"1,坊っちゃん,夏目漱石,,,春陽堂,1907,false,,,,,,,,,,,,,,,,,,,,,",
      "2,こころ,夏目漱石,,,岩波書店,1927,false,,,,,,,,,,,,,,,,,,,,,",
      "3,古い本,誰か,,,某社,{YEAR},false,,,,,,,,,出版年 明治元年,,,,,,,,,,,,"},
     {}},
    {"Enju TSV (a second header line)",
     false,
     "title\tcreator\tpublisher\tpub_date\tisbn\n"
     "タイトル\t著者\t出版者\t出版日\tISBN\n"
     "銀河鉄道の夜\t宮沢賢治\t新潮社\t1989\t4101092052\n",
     {"1,銀河鉄道の夜,宮沢賢治,,,新潮社,1989,false,4101092052,9784101092058,,,,,,,,,,,,,,,,,,,"},
     {}},
    {"UTF-8 with one Latin-1 byte",
     false,
     "title,author,year\n"
     "吾輩は猫である,夏目漱石,1905\n"
     "Les Mis\xE9rables,Victor Hugo,1987\n",
     {"1,吾輩は猫である,夏目漱石,,,,1905,false,,,,,,,,,,,,,,,,,,,,,",
      "2,Les Miserables,Victor Hugo,,,,1987,false,,,,,,,,,,,,,,,,,,,,,"},
     {}},
};

// Runs the whole path for each layout: write the file, import it, export the catalogue, then
// compare the rows and the start of the keyword dictionary. Authors show how much the import must
// settle by itself: lists come divided by commas, semicolons, bars or ampersands, three names fit
// in a row, and a fourth becomes a note line.
TEST(ImportLayoutsTest, EveryLayoutImportsWithNoOptions) {
  // The cases share no state, so their order in the table does not matter and a new one can go
  // anywhere.
  for (const Layout& layout : kLayouts) {
    // Both directories are new on each pass, so book numbers start at 1 again and no keyword of an
    // earlier layout is left in the dictionary. The settings written next need their explicit
    // length: built from the bare literal, the string would end at the first zero byte and hold
    // one byte, not three.
    TempDir dir, input;
    // The registration date option off: the date added is a note line.
    dir.Write("TOMEL.ENV", std::string("\1\0\0", 3));
    // The file is named without an extension, so comma, tab and encoding have to be found from its
    // content. It lies outside the catalogue's directory, which holds only the settings before the
    // import.
    input.Write("export", layout.shift_jis ? Utf8ToSjis(layout.file) : layout.file);
    auto r = RunTool({"import", input.File("export"), dir.path()});
    // A failed import ends the whole test here, leaving later layouts unrun, because there would
    // be no catalogue to compare. The tool's error text is added to the message.
    ASSERT_EQ(r.status, 0) << layout.name << ": " << r.err;
    // The export is compared with UTF-8 literals, so this also checks the way back from the
    // catalogue's Shift-JIS.
    auto out = RunTool({"export", dir.path()});
    std::vector<std::string> rows;
    // Starts after the first line end, which skips the export's own header line. Every row ends in
    // CRLF, so after the last one the position equals the size and the loop stops: in
    // "h\r\na\r\nb\r\n", of nine characters, it goes 3, 6, 9 and collects "a" and "b".
    for (std::size_t at = out.out.find("\r\n") + 2; at < out.out.size();) {
      const std::size_t end = out.out.find("\r\n", at);
      rows.push_back(out.out.substr(at, end - at));
      at = end + 2;
    }
    // The expected rows are built per layout because the year has to be filled in before the
    // comparison.
    std::vector<std::string> want;
    for (const std::string& row : layout.books) want.push_back(WithYear(row));
    // Compares number, order and text of the rows at once, so an extra book fails too, as when a
    // second header line is taken for one. Unlike the check on the import, a mismatch lets the
    // remaining layouts run.
    EXPECT_EQ(rows, want) << layout.name;
    // A new catalogue's dictionary is made of the file's keywords.
    std::string dictionary;
    // The dictionary file is Shift-JIS with one word to a CRLF line, so the expected bytes are
    // built the same way: "media" and "tv" give "media\r\ntv\r\n", 11 bytes.
    for (const std::string& word : layout.keywords) dictionary += Utf8ToSjis(word) + "\r\n";
    if (!layout.keywords.empty()) {
      // Only as many bytes as expected are compared, so whatever follows the keywords in the file
      // is left open. A file that is too short gives a shorter string and fails the comparison.
      EXPECT_EQ(dir.Read("KEYWORD.DAT").substr(0, dictionary.size()), dictionary) << layout.name;
    }
  }
}

}  // namespace
}  // namespace tomel
