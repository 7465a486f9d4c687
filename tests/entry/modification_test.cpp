// The modification on the virtual screen: the form of the chosen book and
// what is written back.
#include "entry/modification.h"

#include <gtest/gtest.h>

#include <string>

#include "console/codec.h"
#include "entry/catalogue.h"
#include "support/screen_text.h"

namespace tomel {
namespace {

using testing::Catalogue;
using testing::ColorAt;
using testing::kCr;
using testing::kEsc;
using testing::kHome;
using testing::kTab;
using testing::SpanText;
using testing::TrimmedRow;

using ModificationTest = testing::CatalogueTest;

TEST_F(ModificationTest, ModifiedBookIsWrittenBackInPlace) {
  Write(catalogue);
  // The whole dialogue is scripted before ModifyBook runs; the checks given to Then run when the
  // dialogue has used up the keys before them.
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
  // HOME empties the field, so 1906 replaces the old year instead of being typed into it.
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
  // The new name takes six bytes and its NUL the seventh, so the eighth byte of the longer old
  // name stays behind it, and the file must hold that byte too.
  testing::PutText(catalogue.books[1].publisher, "講談社");
  catalogue.books[1].year = 1906;
  catalogue.Expect(dir);
}

TEST_F(ModificationTest, EmptiedTitleIsRefusedAndTheBookStaysAsItWas) {
  Write(catalogue);
  // HOME and return leave the title empty without an error; the refusal comes only after SaveForm
  // has answered yes.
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

// One way of leaving the year field of a discarded book. The keys include the one that leaves the
// field, and stored is the year the file must hold afterwards.
struct ComebackCase {
  const char* name;
  std::string year_keys;  // typed in the year field
  int16_t stored;
};

TEST_F(ModificationTest, DiscardedBookComesBackOnlyWithAYearConfirmedByReturn) {
  // Only the last case ends with return on an accepted year, so only there does the mark give way
  // to 1950. The case of 1900 needs one more key, the space, before the keys of SaveForm begin.
  const ComebackCase cases[] = {
      {"year left with tab", kTab, YEAR_DISCARDED},
      {"year typed but left with escape", kHome + "1950" + kEsc, YEAR_DISCARDED},
      {"1900 refused", kHome + "1900" + kCr + " ", YEAR_DISCARDED},
      {"1950 confirmed", kHome + "1950" + kCr, 1950},
  };
  for (const ComebackCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A catalogue of its own for each case, written over the files of the last one, so that a book
    // brought back or an expectation changed in one case does not reach the next.
    Catalogue books;
    Write(books);
    keys.Keys("4").Key(KEY_CR).Then([](const Console& s) {
      EXPECT_EQ(SpanText(s, 44, 9, 4), "****");
      EXPECT_EQ(SpanText(s, 60, 1, 4), "廃棄");
      EXPECT_EQ(ColorAt(s, 60, 1), COLOR_ERROR);
    });
    // From the title, the tabs pass the authors and the publisher and stop on the year.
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

}  // namespace
}  // namespace tomel
