// The modification and the discard on the virtual screen: the number screen
// they share, the form and the page of the chosen book, and what each
// writes back.
#include "entry/modification.h"

#include <gtest/gtest.h>

#include <string>

#include "console/codec.h"
#include "entry/book_screen.h"
#include "entry/catalogue.h"
#include "entry/discard.h"
#include "shell/main_menu.h"
#include "store/store_fixture.h"
#include "support/screen_text.h"

namespace tomel {
namespace {

using testing::Catalogue;
using testing::ColorAt;
using testing::SpanText;
using testing::TrimmedRow;

const std::string kEsc(1, KEY_ESC), kTab(1, KEY_TAB), kHome(1, KEY_HOME), kCr(1, KEY_CR);

class EntryDialogueTest : public ::testing::Test, public testing::StoreFixture {
 protected:
  void SetUp() override {
    testing::PutText(state.keywords.slots[0].data(), "小説");
    testing::PutText(state.keywords.slots[2].data(), "文学");
  }
  void Write(const Catalogue& catalogue) {
    catalogue.WriteTo(dir);
    state.record_count = static_cast<int32_t>(catalogue.books.size());
  }
  // Leaves the form of the modification for saving: to the cancel button,
  // up to the register button, return and yes.
  void SaveForm() { keys.Key(KEY_ESC).Key(KEY_UP).Key(KEY_CR).Keys("y"); }
  std::string Row(int row) const { return TrimmedRow(console, row); }

  Catalogue catalogue;
};

struct Dialogue {
  const char* name;
  void (*draw)(RunState&);
  void (*run)(RunState&);
  const char* title;
  const char* request;
  const char* heading;
  const char* leave;  // keys that leave the opened book without a change
};

const Dialogue kDialogues[] = {
    {"modification", DrawModifyScreen, ModifyBook, "修　正", "修正する本の登録番号を入力して下さい",
     "書籍データ修正", "\x1b\r"},
    {"discard", DrawDiscardScreen, DiscardBook, "廃　棄", "廃棄する本の登録番号を入力して下さい",
     "書籍データ廃棄", "n"},
};

TEST_F(EntryDialogueTest, NumberScreensShowTheirTextsAndTheCount) {
  state.record_count = 1234;
  for (const Dialogue& d : kDialogues) {
    SCOPED_TRACE(d.name);
    d.draw(state);
    EXPECT_EQ(SpanText(console, 1, 1, 78), SpanText(console, 1, 3, 78));
    EXPECT_EQ(SpanText(console, 1, 23, 78), SpanText(console, 1, 3, 78));
    EXPECT_EQ(SpanText(console, 1, 1, 2), "─");
    EXPECT_EQ(SpanText(console, 32, 2, 11), "書 籍 管 理");
    EXPECT_EQ(SpanText(console, 70, 2, 8), "Ver 0.80");
    EXPECT_EQ(Row(6), std::string(31, ' ') + d.title);
    EXPECT_EQ(Row(10), std::string(21, ' ') + d.request);
    EXPECT_EQ(Row(12), std::string(21, ' ') + ">");
    EXPECT_EQ(Row(24), "登録数 1234");
    for (int row : {4, 5, 7, 8, 9, 11, 13, 22, 25}) EXPECT_EQ(Row(row), "") << row;
  }
}

struct NumberCase {
  const char* name;
  int32_t count;
  std::string keys;
  int32_t opened;  // the registration number of the book shown, 0 for none
};

const NumberCase kNumberCases[] = {
    {"zero", 3, "0" + kCr, 0},
    {"empty field", 3, kCr, 0},
    {"escape on the first entry", 3, kEsc, 0},
    {"tab on the first entry", 3, kTab, 0},
    {"not all digits", 3, "1a" + kCr, 0},
    {"the first book", 3, "1" + kCr, 1},
    {"leading zeros", 3, "003" + kCr, 3},
    {"the count itself", 3, "3" + kCr, 3},
    {"one above the count, then a good one", 3, "4" + kCr + kHome + "2" + kCr, 2},
    {"escape after a rejected number asks again", 3, "4" + kCr + kEsc + kHome + kCr, 0},
    {"non-digits after a rejected number keep it", 3,
     "9" + kCr + kHome + "1x" + kCr + kHome + "1" + kCr, 1},
    {"the widest number", 3, "99999999" + kCr + kHome + "0" + kCr, 0},
    {"empty catalogue takes only zero", 0, "1" + kCr + kHome + "0" + kCr, 0},
};

TEST_F(EntryDialogueTest, NumberIsAskedAgainWhileAboveTheCount) {
  for (const Dialogue& d : kDialogues) {
    for (const NumberCase& c : kNumberCases) {
      SCOPED_TRACE(std::string(d.name) + ": " + c.name);
      Catalogue three;
      three.books.resize(3);
      Write(three);
      state.record_count = c.count;
      keys.Keys(c.keys);
      if (c.opened == 0) {
        d.run(state);
        EXPECT_EQ(keys.KeysLeft(), 0u);
        EXPECT_EQ(SpanText(console, 32, 6, 6), d.title);  // no book was shown
        continue;
      }
      keys.Then([&](const Console& s) {
        EXPECT_EQ(SpanText(s, 1, 1, 14), d.heading);
        EXPECT_EQ(SpanText(s, 50, 1, 6), RegistrationNumberText(c.opened));
        EXPECT_EQ(TrimmedRow(s, 3), "書　名    " + SjisToUtf8(three.books[c.opened - 1].title));
      });
      keys.Keys(d.leave);
      d.run(state);
      EXPECT_EQ(keys.KeysLeft(), 0u);
      three.Expect(dir);
    }
  }
}

TEST_F(EntryDialogueTest, RejectedNumberStaysInTheFieldWithTheScreenAsItWas) {
  Write(catalogue);
  for (const Dialogue& d : kDialogues) {
    SCOPED_TRACE(d.name);
    keys.Keys("12345").Key(KEY_CR).Then([&](const Console& s) {
      EXPECT_EQ(SpanText(s, 22, 12, 10), ">12345    ");
      EXPECT_EQ(s.CursorColumn(), 28);  // the entry runs again, behind the digits
      EXPECT_EQ(TrimmedRow(s, 24), "登録数 4");
      EXPECT_EQ(SpanText(s, 32, 6, 6), d.title);
    });
    keys.Key(KEY_HOME).Key(KEY_CR);
    d.run(state);
    EXPECT_EQ(keys.KeysLeft(), 0u);
  }
}

TEST_F(EntryDialogueTest, BookWhoseFilesCannotBeOpenedShowsTheErrorOnceOnTheNumberScreen) {
  for (const Dialogue& d : kDialogues) {
    SCOPED_TRACE(d.name);
    Write(catalogue);
    dir.Remove("BK_NOTE.DAT");
    keys.Keys("1").Key(KEY_CR).Then([&](const Console& s) {
      EXPECT_EQ(TrimmedRow(s, 24), "ファイルオープンエラー。何かキーを押して下さい");
      EXPECT_EQ(ColorAt(s, 1, 24), COLOR_ERROR);
      EXPECT_EQ(SpanText(s, 32, 6, 6), d.title);
    });
    keys.Key('x');
    d.run(state);
    EXPECT_EQ(keys.KeysLeft(), 0u);
    EXPECT_EQ(Row(24), "");
    EXPECT_FALSE(dir.Exists("BK_NOTE.DAT"));
  }
}

TEST_F(EntryDialogueTest, ModifiedBookIsWrittenBackInPlace) {
  Write(catalogue);
  keys.Keys("2").Key(KEY_CR).Then([](const Console& s) {
    EXPECT_EQ(SpanText(s, 1, 1, 14), "書籍データ修正");
    EXPECT_EQ(ColorAt(s, 1, 1), COLOR_TITLE);
    EXPECT_EQ(SpanText(s, 40, 1, 16), "登録番号       2");
    EXPECT_EQ(ColorAt(s, 55, 1), COLOR_NORMAL);
    EXPECT_EQ(SpanText(s, 17, 23, 8), "[登　録]");
    EXPECT_EQ(SpanText(s, 57, 23, 8), "[中　止]");
    EXPECT_EQ(TrimmedRow(s, 3), "書　名    吾輩は猫である");
    EXPECT_EQ(TrimmedRow(s, 6), "          漱石");
    EXPECT_EQ(SpanText(s, 37, 9, 11), "出版年 1905");
    EXPECT_EQ(TrimmedRow(s, 16), "          猫の目から見た明治");
    EXPECT_EQ(TrimmedRow(s, 24), "書名を入力して下さい.");
  });
  // Publisher and year changed; every other field left as it stood.
  keys.Key(KEY_TAB).Key(KEY_TAB).Key(KEY_HOME).Type("講談社").Key(KEY_CR);
  keys.Key(KEY_HOME).Keys("1906").Key(KEY_CR);
  SaveForm();
  keys.Then([](const Console& s) {
    EXPECT_EQ(TrimmedRow(s, 24), "データ保存終了しました.何かキーを押して下さい.");
    EXPECT_EQ(SpanText(s, 1, 1, 14), "書籍データ修正");
  });
  keys.Key(' ');
  ModifyBook(state);
  EXPECT_EQ(keys.KeysLeft(), 0u);
  EXPECT_EQ(state.record_count, 4);
  testing::PutText(catalogue.books[1].publisher, "講談社");
  catalogue.books[1].year = 1906;
  catalogue.Expect(dir);
}

TEST_F(EntryDialogueTest, EmptiedTitleIsRefusedAndTheBookStaysAsItWas) {
  Write(catalogue);
  keys.Keys("1").Key(KEY_CR).Key(KEY_HOME).Key(KEY_CR);
  SaveForm();
  keys.Then([](const Console& s) {
    EXPECT_EQ(TrimmedRow(s, 24),
              "データが入力されていません。登録を中止します。何かキーを押して下さい");
  });
  keys.Key(' ');
  ModifyBook(state);
  EXPECT_EQ(keys.KeysLeft(), 0u);  // no completion message waited for a key
  catalogue.Expect(dir);
}

struct ComebackCase {
  const char* name;
  std::string year_keys;  // typed in the year field
  int16_t stored;
};

TEST_F(EntryDialogueTest, DiscardedBookComesBackOnlyWithAYearConfirmedByReturn) {
  const ComebackCase cases[] = {
      {"year left with tab", kTab, YEAR_DISCARDED},
      {"year typed but left with escape", kHome + "1950" + kEsc, YEAR_DISCARDED},
      {"1900 refused", kHome + "1900" + kCr + " ", YEAR_DISCARDED},
      {"1950 confirmed", kHome + "1950" + kCr, 1950},
  };
  for (const ComebackCase& c : cases) {
    SCOPED_TRACE(c.name);
    Catalogue books;
    Write(books);
    keys.Keys("4").Key(KEY_CR).Then([](const Console& s) {
      EXPECT_EQ(SpanText(s, 44, 9, 4), "****");
      EXPECT_EQ(SpanText(s, 60, 1, 4), "廃棄");
      EXPECT_EQ(ColorAt(s, 60, 1), COLOR_ERROR);
    });
    for (int i = 0; i < 3; ++i) keys.Key(KEY_TAB);
    keys.Keys(c.year_keys);
    SaveForm();
    keys.Then([](const Console& s) {
      // The mark stays on the screen until it is drawn again.
      EXPECT_EQ(SpanText(s, 60, 1, 4), "廃棄");
      EXPECT_EQ(TrimmedRow(s, 24), "データ保存終了しました.何かキーを押して下さい.");
    });
    keys.Key(' ');
    ModifyBook(state);
    EXPECT_EQ(keys.KeysLeft(), 0u);
    books.books[3].year = c.stored;  // the discard stamp stays as note text
    books.Expect(dir);
  }
}

TEST_F(EntryDialogueTest, DiscardAsksTwiceOnThePageAndMarksTheBook) {
  Write(catalogue);
  keys.Keys("2").Key(KEY_CR).Then([](const Console& s) {
    EXPECT_EQ(SpanText(s, 1, 1, 14), "書籍データ廃棄");
    EXPECT_EQ(ColorAt(s, 1, 1), COLOR_TITLE);
    EXPECT_EQ(ColorAt(s, 13, 1), COLOR_TITLE);
    EXPECT_EQ(SpanText(s, 40, 1, 16), "登録番号       2");
    EXPECT_EQ(TrimmedRow(s, 23), "");  // a page: no buttons
    EXPECT_EQ(TrimmedRow(s, 3), "書　名    吾輩は猫である");
    EXPECT_EQ(TrimmedRow(s, 24), "この本を破棄しますか.(Y/N)");
  });
  // Nothing but Y, y, N and n answers.
  keys.Key(KEY_CR).Key(KEY_ESC).Keys("a").Type("Ｙ").Keys("y");
  keys.Then(
      [](const Console& s) { EXPECT_EQ(TrimmedRow(s, 24), "この本を本当に破棄しますか.(Y/N)"); });
  keys.Key(KEY_CR).Keys("Y");
  keys.Then([](const Console& s) {
    EXPECT_EQ(TrimmedRow(s, 24), "破棄登録終了しました.何かキーを押して下さい.");
    // The page still shows the book as it was before the discard.
    EXPECT_EQ(SpanText(s, 37, 9, 11), "出版年 1905");
    EXPECT_EQ(TrimmedRow(s, 21), "          note eight");
    EXPECT_EQ(SpanText(s, 60, 1, 4), "    ");
  });
  keys.Key(' ');
  DiscardBook(state);
  EXPECT_EQ(keys.KeysLeft(), 0u);
  EXPECT_EQ(state.record_count, 4);
  catalogue.books[1].year = YEAR_DISCARDED;
  testing::PutText(catalogue.books[1].notes[NOTE_LINES - 1], "廃棄処理日 2026年 12月 20日");
  catalogue.Expect(dir);
  // The stamp went over "note eight" and the filler behind it: only its
  // own 27 bytes and its NUL.
  const std::string notes = dir.Read("BK_NOTE.DAT").substr(480 + 7 * 60, 60);
  EXPECT_EQ(notes.substr(27), std::string(1, '\0') + std::string(32, 'N'));
}

TEST_F(EntryDialogueTest, NoToEitherQuestionLeavesTheBook) {
  for (const char* answers : {"n", "N", "yn", "YN"}) {
    SCOPED_TRACE(answers);
    Write(catalogue);
    keys.Keys("1").Key(KEY_CR).Keys(answers);
    DiscardBook(state);
    EXPECT_EQ(keys.KeysLeft(), 0u);
    catalogue.Expect(dir);
  }
}

TEST_F(EntryDialogueTest, DiscardedBookIsNotShownAgain) {
  Write(catalogue);
  keys.Keys("4").Key(KEY_CR).Then([](const Console& s) {
    EXPECT_EQ(TrimmedRow(s, 24), "すでに廃棄登録されています。何かキーを押して下さい");
    EXPECT_EQ(ColorAt(s, 1, 24), COLOR_ERROR);
    EXPECT_EQ(SpanText(s, 32, 6, 6), "廃　棄");
    EXPECT_EQ(SpanText(s, 22, 12, 2), ">4");
  });
  keys.Key(' ');
  DiscardBook(state);
  EXPECT_EQ(keys.KeysLeft(), 0u);
  catalogue.Expect(dir);
}

}  // namespace
}  // namespace tomel
