// Whole runs of the program that modify and discard stored books through the
// main menu, with the record files compared byte for byte afterwards.
#include <gtest/gtest.h>

#include <string>

#include "console/codec.h"
#include "entry/catalogue.h"
#include "store/store_fixture.h"
#include "support/screen_text.h"
#include "support/session.h"

namespace tomel {
namespace {

using testing::Catalogue;
using testing::Session;
using testing::Snapshot;
using testing::SpanText;
using testing::TrimmedRow;

using testing::kCr;
using testing::kEsc;
using testing::kHome;
using testing::kUp;

// A run on the sample catalogue with the quiet start files.
struct CatalogueSession : Session {
  CatalogueSession() {
    testing::WriteQuietStartFiles(data);
    catalogue.WriteTo(data);
  }
  void Open(int item) {
    // Counts down from the first entry, so it works only while the menu has that entry highlighted
    // at the start and again after each dialogue. Open(3) is three downs and Enter.
    for (int i = 0; i < item; ++i) keys.Key(KEY_DOWN);
    keys.Key(KEY_CR);
  }
  void OpenModification() { Open(2); }
  void OpenDiscard() { Open(3); }
  // Checks that the main menu is back, then chooses 終了.
  void Leave() {
    // The text in row 24 is the hint for the search entry, so this also shows that the highlight
    // is back at the top. From there a single step up wraps round to 終了.
    keys.Then([](const Console& c) {
      EXPECT_EQ(SpanText(c, 32, 6, 14), "メインメニュー");
      EXPECT_EQ(TrimmedRow(c, 24), " 書名、著者名などから検索を行います");
    });
    keys.Key(KEY_UP).Key(KEY_CR);
  }
  void RunToTheEnd() {
    // Keys and checks are only queued until Run() plays them, so a test must queue its whole
    // script before it calls this.
    Leave();
    // A failed ASSERT returns from this helper only; the comparisons in the calling test still
    // run.
    ASSERT_EQ(Run(), 0);
    // A leftover key would mean that the program ended before the script did. The listing must
    // still count 4 records, since modifying or discarding a book neither adds nor removes one.
    EXPECT_EQ(keys.KeysLeft(), 0u);
    EXPECT_NE(listing.find("レコード数 4\n"), std::string::npos) << listing;
    EXPECT_FALSE(data.Exists("TOMEL.JNL"));
  }
  Catalogue catalogue;
};

TEST(StoredBookSessionTest, TitleAndAnAuthorOfBookTwoChangeAndNothingElse) {
  CatalogueSession s;
  const auto start = Snapshot(s.data);
  s.OpenModification();
  s.keys.Then([](const Console& c) {
    EXPECT_EQ(SpanText(c, 32, 6, 6), "修　正");
    EXPECT_EQ(TrimmedRow(c, 24), "登録数 4");
  });
  s.keys.Keys("2").Key(KEY_CR);
  // Home empties the field, so the typed text replaces the old title instead of being put in front
  // of it.
  s.keys.Key(KEY_HOME).Type("三四郎").Key(KEY_CR);                // the title
  // The first Enter passes over author 1 unchanged, so the name lands in the second author field,
  // authors[1] below.
  s.keys.Key(KEY_CR).Key(KEY_HOME).Type("ソウセキ").Key(KEY_CR);  // author 2
  // After Escape, Up and Enter lead to the save question; Enter alone would drop the changes, as
  // the cancelled cases further down do.
  s.keys.Key(KEY_ESC).Key(KEY_UP).Key(KEY_CR).Keys("Y");
  s.keys.Then([](const Console& c) {
    EXPECT_EQ(TrimmedRow(c, 24), "データ保存終了しました.何かキーを押して下さい.");
    EXPECT_EQ(TrimmedRow(c, 3), "書　名    三四郎");
  });
  s.keys.Key(' ');
  s.RunToTheEnd();

  testing::PutText(s.catalogue.books[1].title, "三四郎");
  testing::PutText(s.catalogue.books[1].authors[1], "ソウセキ");
  s.catalogue.Expect(s.data);
  EXPECT_EQ(s.data.Read("KEYWORD.DAT"), start.at("KEYWORD.DAT"));
  EXPECT_EQ(s.data.Read("TOMEL.ENV"), start.at("TOMEL.ENV"));
}

struct LeaveCase {
  const char* name;
  int item;  // 2 modification, 3 discard
  std::string keys;
  const char* last_row;  // what row 24 shows when the dialogue waits last ("" for nothing)
};

// Each script must end where the main menu comes back, or at the message given in last_row. With
// four books, "5" is the first number out of range. Home and Enter alone leave book 3 without a
// title, and book 4 is already discarded in the sample.
const LeaveCase kLeaveCases[] = {
    {"escape in the number entry", 2, kEsc, ""},
    {"zero", 2, "0" + kCr, ""},
    {"the count plus one, then zero", 2, "5" + kCr + kHome + "0" + kCr, ""},
    {"cancelled form", 2, "2" + kCr + kHome + "x" + kCr + "y" + kCr + kEsc + kCr, ""},
    {"no, then cancelled", 2, "2" + kCr + kHome + "x" + kCr + kEsc + kUp + kCr + "n" + kEsc + kCr,
     ""},
    {"refused empty title", 2, "3" + kCr + kHome + kCr + kEsc + kUp + kCr + "y",
     "データが入力されていません。登録を中止します。何かキーを押して下さい"},
    {"escape in the discard's number entry", 3, kEsc, ""},
    {"no to the first question", 3, "1" + kCr + "n", ""},
    {"no to the second question", 3, "1" + kCr + "y" + "N", ""},
    {"a discarded book", 3, "4" + kCr, "すでに廃棄登録されています。何かキーを押して下さい"},
};

TEST(StoredBookSessionTest, LeavingWithoutSavingLeavesEveryFileAsItWas) {
  for (const LeaveCase& c : kLeaveCases) {
    SCOPED_TRACE(c.name);
    CatalogueSession s;
    const auto start = Snapshot(s.data);
    s.Open(c.item);
    s.keys.Keys(c.keys);
    // A final message holds the dialogue until a key is pressed; without the extra space the first
    // key of Leave() would be used up there.
    if (*c.last_row != '\0') {
      s.keys.Then([&](const Console& con) { EXPECT_EQ(TrimmedRow(con, 24), c.last_row); });
      s.keys.Key(' ');
    }
    s.RunToTheEnd();
    EXPECT_EQ(Snapshot(s.data), start);
  }
}

TEST(StoredBookSessionTest, RunEndedFromOutsideBeforeTheSaveChangesNoBook) {
  const LeaveCase cases[] = {
      {"in the modification's form", 2, "2" + kCr + kHome + "x" + kCr, ""},
      {"at the modification's save question", 2, "2" + kCr + kHome + "x" + kCr + kEsc + kUp + kCr,
       ""},
      {"at the discard's second question", 3, "2" + kCr + "y", ""},
  };
  for (const LeaveCase& c : cases) {
    SCOPED_TRACE(c.name);
    CatalogueSession s;
    const auto start = Snapshot(s.data);
    s.Open(c.item);
    // The run stops with the edit or the question still open, so the keys of RunToTheEnd() would
    // never be read. The exit status must be 0 all the same.
    s.keys.Keys(c.keys).HangUp();
    ASSERT_EQ(s.Run(), 0);
    EXPECT_EQ(Snapshot(s.data), start);
  }
}

TEST(StoredBookSessionTest, DiscardMarksTheBookWithTheRunsDateAndIsNotRepeated) {
  CatalogueSession s;
  // Differs from the registration date checked below, 2026-04-01, so the stamp can only match if
  // it comes from the clock.
  s.clock.Set(Date{2027, 1, 5});
  s.OpenDiscard();
  s.keys.Keys("1").Key(KEY_CR);
  s.keys.Then([](const Console& c) {
    EXPECT_EQ(SpanText(c, 1, 1, 14), "書籍データ廃棄");
    EXPECT_EQ(TrimmedRow(c, 21), "          登録日 2026年  4月  1日");
  });
  // The discard asks twice, and each question needs its own yes.
  s.keys.Keys("Y").Keys("Y");
  s.keys.Then([](const Console& c) {
    EXPECT_EQ(TrimmedRow(c, 24), "破棄登録終了しました.何かキーを押して下さい.");
  });
  s.keys.Key(' ');
  // The same book again: refused before it is shown.
  s.OpenDiscard();
  s.keys.Keys("1").Key(KEY_CR).Then([](const Console& c) {
    EXPECT_EQ(TrimmedRow(c, 24), "すでに廃棄登録されています。何かキーを押して下さい");
    EXPECT_EQ(SpanText(c, 32, 6, 6), "廃　棄");
  });
  s.keys.Key(' ');
  s.RunToTheEnd();

  const std::string publisher = s.data.Read("BK_PUBL.DAT");
  // Bytes 24 and 25 hold the year in the first publisher record, which is book 1's; FF FF is how
  // YEAR_DISCARDED looks on disk.
  EXPECT_EQ(publisher.substr(24, 2), "\xFF\xFF");
  const std::string stamp = Utf8ToSjis("廃棄処理日 2027年  1月  5日");
  // Note lines take 60 bytes each, so 7 * 60 = 420 is where the last line of book 1 begins. The
  // stamp is 27 bytes in Shift-JIS, and the 28th compared byte is its terminating NUL.
  EXPECT_EQ(s.data.Read("BK_NOTE.DAT").substr(7 * 60, stamp.size() + 1), stamp + '\0');
  s.catalogue.books[0].year = YEAR_DISCARDED;
  testing::PutText(s.catalogue.books[0].notes[NOTE_LINES - 1], "廃棄処理日 2027年  1月  5日");
  s.catalogue.Expect(s.data);
}

TEST(StoredBookSessionTest, DiscardedBookComesBackWithAYearInALaterRun) {
  CatalogueSession s;
  s.OpenModification();
  s.keys.Keys("4").Key(KEY_CR).Then([](const Console& c) {
    EXPECT_EQ(SpanText(c, 60, 1, 4), "廃棄");
    EXPECT_EQ(SpanText(c, 44, 9, 4), "****");
  });
  // Three tabs lead from the title to the year field.
  for (int i = 0; i < 3; ++i) s.keys.Key(KEY_TAB);
  s.keys.Key(KEY_HOME).Keys("1890").Key(KEY_CR);
  s.keys.Then([](const Console& c) {
    EXPECT_EQ(TrimmedRow(c, 24), "出版年が古すぎます。何かキーを押して下さい");
  });
  // The space dismisses the message, and Up goes back to the year field. 1900 is expected to be
  // refused too, which is why the next line starts the same way; 1901 is the earliest year
  // accepted.
  s.keys.Key(' ').Key(KEY_UP).Key(KEY_HOME).Keys("1900").Key(KEY_CR);
  s.keys.Key(' ').Key(KEY_UP).Key(KEY_HOME).Keys("1901").Key(KEY_CR);
  s.keys.Key(KEY_ESC).Key(KEY_UP).Key(KEY_CR).Keys("y");
  s.keys.Then([](const Console& c) {
    EXPECT_EQ(SpanText(c, 44, 9, 4), "1901");
    EXPECT_EQ(SpanText(c, 60, 1, 4), "廃棄");  // until the screen is drawn again
  });
  s.keys.Key(' ');
  // Open it again: no mark now.
  s.OpenModification();
  // The form is filled from the files again, so this shows that the year was really saved.
  s.keys.Keys("4").Key(KEY_CR).Then([](const Console& c) {
    EXPECT_EQ(SpanText(c, 60, 1, 4), "    ");
    EXPECT_EQ(SpanText(c, 44, 9, 4), "1901");
  });
  s.keys.Key(KEY_ESC).Key(KEY_CR);
  s.RunToTheEnd();

  // Only the year changes in the expected records.
  s.catalogue.books[3].year = 1901;  // the discard stamp stays as note text
  s.catalogue.Expect(s.data);
}

}  // namespace
}  // namespace tomel
