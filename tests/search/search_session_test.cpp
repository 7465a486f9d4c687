// Whole runs of the program that find books through main menu item 1.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "search/search_fixture.h"
#include "support/screen_text.h"
#include "support/session.h"

namespace tomel {
namespace {

using testing::Session;
using testing::SpanText;
using testing::Sj;
using testing::TestBook;
using testing::TrimmedRow;

std::map<std::string, std::string> Files(const Session& s) {
  std::map<std::string, std::string> files;
  for (const char* name : testing::kCatalogueFiles) files[name] = s.data.Read(name);
  files["KEYWORD.DAT"] = s.data.Read("KEYWORD.DAT");
  files["TOMEL.ENV"] = s.data.Read("TOMEL.ENV");
  return files;
}

void ExpectSearchMenu(Session& s) {
  s.keys.Then([](const Console& c) { EXPECT_EQ(SpanText(c, 32, 6, 12), "検索メニュー"); });
}

TEST(SearchSessionTest, FindsBooksOfACatalogueWrittenByAnotherToolAndChangesNoFile) {
  Session s;
  testing::WriteQuietStartFiles(s.data);
  std::string dictionary = Sj("小説") + "\r\n" + Sj("随筆") + "\r\n";
  for (int i = 2; i < 256; ++i) dictionary += "\r\n";
  s.data.Write("KEYWORD.DAT", dictionary);
  std::vector<TestBook> books(20);
  for (int i = 0; i < 20; ++i) {
    books[static_cast<std::size_t>(i)].title = Sj("本 ") + std::to_string(i + 1);
    books[static_cast<std::size_t>(i)].keywords[2] = i % 2 == 0 ? 0 : 1;
  }
  books[3].title = Sj("吾輩は猫である");
  books[3].authors = {Sj("夏目漱石"), "", ""};
  books[3].keywords = {1, 255, 255, 255, 255, 0};
  books[7].year = YEAR_DISCARDED;
  books[7].notes[7] = Sj("廃棄処理日 2026年 12月  1日");
  testing::WriteCatalogue(s.data, books);
  const auto before = Files(s);

  s.keys.Key(KEY_CR);  // 検　索
  ExpectSearchMenu(s);
  // Title search.
  s.keys.Key(KEY_CR).Type("猫").Key(KEY_CR);
  s.keys.Then([](const Console& c) {
    EXPECT_EQ(SpanText(c, 1, 6, 24), "     4    吾輩は猫である");
    EXPECT_EQ(SpanText(c, 48, 6, 8), "夏目漱石");
  });
  s.keys.Key(KEY_ESC).Key(KEY_HOME).Key(KEY_CR);
  ExpectSearchMenu(s);
  // Keyword search: 小説 and 随筆 together.
  s.keys.Key(KEY_DOWN).Key(KEY_DOWN).Key(KEY_CR);
  s.keys.Key(KEY_CR).Key(KEY_CR).Key(KEY_CR).Key(KEY_RIGHT).Key(KEY_CR).Key(KEY_DOWN).Key(KEY_CR);
  s.keys.Then([](const Console& c) {
    EXPECT_EQ(TrimmedRow(c, 3), "検索データ [ 小説 and 随筆 ]");
    EXPECT_EQ(SpanText(c, 1, 6, 24), "     4    吾輩は猫である");
    EXPECT_EQ(TrimmedRow(c, 7), "");
  });
  s.keys.Key(KEY_ESC).Key(KEY_ESC);
  ExpectSearchMenu(s);
  // Notes: the discarded book.
  s.keys.Key(KEY_UP).Key(KEY_UP).Key(KEY_UP).Key(KEY_UP).Key(KEY_CR);
  s.keys.Type("廃棄処理日").Key(KEY_CR);
  s.keys.Then([](const Console& c) { EXPECT_EQ(TrimmedRow(c, 6), "     8    本 8"); });
  s.keys.Key(KEY_ESC).Key(KEY_ESC);
  ExpectSearchMenu(s);
  // The lookup of that book, then the listing from 19.
  s.keys.Key(KEY_UP).Key(KEY_UP).Key(KEY_UP).Key(KEY_CR).Keys("8\r");
  s.keys.Then([](const Console& c) {
    EXPECT_EQ(SpanText(c, 60, 1, 4), "廃棄");
    EXPECT_EQ(SpanText(c, 44, 9, 4), "****");
  });
  s.keys.Key(' ').Keys("0\r");
  ExpectSearchMenu(s);
  s.keys.Key(KEY_UP).Key(KEY_UP).Key(KEY_CR).Keys("19\r");
  s.keys.Then([](const Console& c) {
    EXPECT_EQ(TrimmedRow(c, 3), "検索データ [ 登録番号 19 ～ 20 ]");
    EXPECT_EQ(TrimmedRow(c, 7), "    20    本 20");
  });
  s.keys.Key(KEY_ESC).Keys("0\r");
  ExpectSearchMenu(s);
  s.keys.Key(KEY_UP).Key(KEY_CR);  // 終　了: back to the main menu
  s.keys.Then([](const Console& c) {
    EXPECT_EQ(SpanText(c, 32, 6, 14), "メインメニュー");
    EXPECT_EQ(SpanText(c, 2, MESSAGE_ROW, 34), "書名、著者名などから検索を行います");
  });
  s.keys.Key(KEY_UP).Key(KEY_CR);
  ASSERT_EQ(s.Run(), 0);
  EXPECT_EQ(s.keys.KeysLeft(), 0u);
  EXPECT_EQ(Files(s), before);
}

TEST(SearchSessionTest, ABookRegisteredInTheRunIsFoundByItsDateStamp) {
  Session s;
  testing::WriteQuietStartFiles(s.data);
  // An empty catalogue first: the title search says there is nothing.
  s.keys.Key(KEY_CR).Key(KEY_CR);
  s.keys.Then([](const Console& c) {
    EXPECT_EQ(TrimmedRow(c, MESSAGE_ROW), "データは登録されていません。何かキーを押して下さい");
  });
  s.keys.Key(' ').Key(KEY_UP).Key(KEY_CR);
  // Register one book (the date option is on: note line 8 gets the stamp).
  s.keys.Key(KEY_DOWN).Key(KEY_CR).Type("新しい本").Key(KEY_CR).Key(KEY_ESC).Key(KEY_UP);
  s.keys.Key(KEY_CR).Keys("y").Key(' ');
  // Notes search for the stamp.
  s.keys.Key(KEY_CR).Key(KEY_DOWN).Key(KEY_DOWN).Key(KEY_DOWN).Key(KEY_CR);
  s.keys.Type("登録日").Key(KEY_CR);
  s.keys.Then([](const Console& c) {
    EXPECT_EQ(SpanText(c, 40, 1, 14), "データ数     1");
    EXPECT_EQ(TrimmedRow(c, 6), "     1    新しい本");
  });
  s.keys.Key(KEY_ESC).Key(KEY_ESC).Key(KEY_UP).Key(KEY_CR).Key(KEY_UP).Key(KEY_CR);
  ASSERT_EQ(s.Run(), 0);
  EXPECT_EQ(s.keys.KeysLeft(), 0u);
}

// A catalogue made elsewhere holds 髙 in its IBM-row code; the user types
// 髙橋, which is stored in the NEC-selected code, with both search options
// off: the title search finds both books, and no byte of any file changes.
TEST(SearchSessionTest, ATypedCharacterFindsTheOtherCodeOfItAndLeavesTheFilesAlone) {
  Session s;
  testing::WriteQuietStartFiles(s.data);
  s.data.Write("TOMEL.ENV", std::string("\0\x01\x01", 3));
  std::vector<TestBook> books(4);
  books[0].title = "\xFB\xFC\x8B\xB4" + Sj("家の人々");  // 髙橋, IBM rows
  books[1].title = Sj("高橋の本");                          // another character
  books[2].title = Sj("ｂｏｏｋ of 髙橋");                   // NEC-selected
  books[3].title = Sj("橋");
  testing::WriteCatalogue(s.data, books);
  const auto before = Files(s);

  s.keys.Key(KEY_CR);  // 検　索
  ExpectSearchMenu(s);
  s.keys.Key(KEY_CR).Type("BOOK OF 髙橋").Key(KEY_CR);
  s.keys.Then([](const Console& c) { EXPECT_EQ(TrimmedRow(c, 6), "     3    ｂｏｏｋ of 髙橋"); });
  s.keys.Key(KEY_ESC).Key(KEY_HOME).Type("髙橋").Key(KEY_CR);
  s.keys.Then([](const Console& c) {
    EXPECT_EQ(TrimmedRow(c, 3), "検索データ [ 髙橋 ]");
    EXPECT_EQ(TrimmedRow(c, 6), "     1    髙橋家の人々");
    EXPECT_EQ(TrimmedRow(c, 7), "     3    ｂｏｏｋ of 髙橋");
    EXPECT_EQ(TrimmedRow(c, 8), "");
  });
  s.keys.Key(KEY_ESC).Key(KEY_ESC);
  ExpectSearchMenu(s);
  s.keys.Key(KEY_UP).Key(KEY_CR).Key(KEY_UP).Key(KEY_CR);  // 終　了, then the main menu's
  ASSERT_EQ(s.Run(), 0);
  EXPECT_EQ(s.keys.KeysLeft(), 0u);
  EXPECT_EQ(Files(s), before);
}

}  // namespace
}  // namespace tomel
