/*
 * Walks the search menu and its text dialogues with scripted keys and checks the screen at each
 * stop. A scripted test queues keys and checks first and then calls SearchMenu() or one of the
 * search functions, which runs until the script leads it out again. The menu tests write no books,
 * while the dialogue tests share the three that SetUp() writes. The title dialogue also shows when
 * fep is on and how often the searches refresh the screen.
 */
#include "search/search_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/search_fixture.h"
#include "search/text_search.h"
#include "support/screen_text.h"

namespace tomel {
namespace {

using testing::ColorAt;
using testing::SpanBytes;
using testing::SpanText;
using testing::Sj;
using testing::TestBook;
using testing::TrimmedRow;

class SearchMenuTest : public ::testing::Test, public testing::SearchFixture {};

TEST_F(SearchMenuTest, SevenItemsInTheirFieldsAndOnlyTheLastLeaves) {
  const char* labels[7] = {" 書　名　　 ", " 著　者　　 ", " キーワード ", " 備　考　　 ",
                           " 登録番号   ", " 一覧表示   ", " 終  了　   "};
  const char* descriptions[7] = {
      "書名から検索します　　　     ", "著者から検索します           ",
      "キーワードから検索します     ", "備考から検索します           ",
      "指定した登録番号を検索します ", "一覧表示します　　　　　　　 ",
      "メインメニューに戻ります     "};
  keys.Then([&](const Console& c) {
    EXPECT_EQ(SpanText(c, 32, 6, 12), "検索メニュー");
    EXPECT_EQ(SpanText(c, 32, 2, 11), "書 籍 管 理");
    for (int i = 0; i < 7; ++i) {
      // Compared as bytes, 12 to a label, so the padding with full-width and plain blanks has to
      // agree too.
      EXPECT_EQ(SpanBytes(c, 33, 8 + 2 * i, 12), Sj(labels[i])) << i;
      EXPECT_EQ(ColorAt(c, 33, 8 + 2 * i), i == 0 ? COLOR_SELECTED : COLOR_NORMAL) << i;
    }
    EXPECT_EQ(SpanBytes(c, 2, MESSAGE_ROW, 29), Sj(descriptions[0]));
  });
  for (int i = 1; i < 7; ++i) {
    // i is copied since the loop is over when the check runs; the arrays outlive SearchMenu() and
    // can be taken by reference.
    keys.Key(KEY_DOWN).Then([&, i](const Console& c) {
      EXPECT_EQ(SpanBytes(c, 2, MESSAGE_ROW, 29), Sj(descriptions[i])) << i;
    });
  }
  // ESC and other keys do not leave; return on the last item does.
  keys.Key(KEY_ESC).Keys("x").Key(KEY_CR);
  // Six DOWN keys have put the choice on item 7, so the return leaves the menu.
  SearchMenu(state);
  EXPECT_EQ(keys.KeysLeft(), 0u);
}

TEST_F(SearchMenuTest, EveryItemOnAnEmptyCatalogueShowsItsTitleAndTheMessage) {
  const char* titles[6] = {"書名検索", "著者検索", "キーワード検索", "備考検索　　　",
                           "登録番号検索", "リスト表示　"};
  for (int item = 0; item < 6; ++item) {
    // The menu comes back on item 1 after each message, so the DOWN keys are counted from the top
    // every time.
    for (int i = 0; i < item; ++i) keys.Key(KEY_DOWN);
    keys.Key(KEY_CR).Then([&, item](const Console& c) {
      // TrimmedRow drops plain blanks at the end but keeps full-width ones, which is why two of
      // the titles still end in them.
      EXPECT_EQ(TrimmedRow(c, 6), std::string(31, ' ') + titles[item]) << item;
      EXPECT_EQ(ColorAt(c, 32, 6), COLOR_TITLE);
      EXPECT_EQ(TrimmedRow(c, MESSAGE_ROW), "データは登録されていません。何かキーを押して下さい");
    });
    // The key closes the message; the menu is back with item 1 chosen.
    keys.Key(' ').Then([](const Console& c) {
      EXPECT_EQ(SpanText(c, 32, 6, 12), "検索メニュー");
      EXPECT_EQ(ColorAt(c, 33, 8), COLOR_SELECTED);
    });
  }
  // UP on item 1 wraps to the last item.
  keys.Key(KEY_UP).Key(KEY_CR);
  SearchMenu(state);
  EXPECT_EQ(keys.KeysLeft(), 0u);
}

TEST_F(SearchMenuTest, TitlesFillFourteenBytes) {
  // キーワード検索 takes all 14 bytes by itself; the shorter titles are padded to that width.
  const char* texts[6] = {"書名検索      ", "著者検索      ", "キーワード検索",
                          "備考検索　　　", "登録番号検索  ", "リスト表示　  "};
  for (int k = 0; k < SEARCH_KINDS; ++k) {
    const SearchTitle& t = SearchTitles()[static_cast<std::size_t>(k)];
    EXPECT_EQ(std::string(t.text), Sj(texts[k])) << k;
    EXPECT_EQ(t.column, 32);
    EXPECT_EQ(t.row, 6);
  }
  state.record_count = 1234567;
  EXPECT_EQ(DrawSearchScreen(state, SEARCH_NOTE), 0);
  EXPECT_EQ(TrimmedRow(state.console, MESSAGE_ROW), "登録数 1234567");
  EXPECT_EQ(SpanText(state.console, 32, 6, 14), "備考検索　　　");
}

class TextDialogueTest : public ::testing::Test, public testing::SearchFixture {
 protected:
  // The books are chosen for their counts: 猫 is in the titles of 1 and 2, 漱石 is an author of 1 and
  // 3, and 登録日 is in the notes of 1 only.
  void SetUp() override {
    std::vector<TestBook> books(3);
    books[0].title = Sj("吾輩は猫である");
    books[0].authors = {Sj("夏目漱石"), "", ""};
    books[0].notes[7] = Sj("登録日 2026年 12月 20日");
    books[1].title = Sj("猫の事務所");
    books[1].authors = {Sj("宮沢賢治"), "", ""};
    books[2].title = "Cats";
    books[2].authors = {"", "", Sj("夏目漱石")};
    Write(books);
  }
};

TEST_F(TextDialogueTest, TitleSearchShowsThePromptSearchesAndKeepsTheText) {
  // Each refresh must come while the searching message stands.
  keys.OnRefresh([](const Console& c) { EXPECT_EQ(SpanText(c, 12, 14, 6), "検索中"); });
  keys.Then([&](const Console& c) {
    EXPECT_EQ(SpanText(c, 32, 6, 8), "書名検索");
    EXPECT_EQ(SpanText(c, 12, 10, 34), "書名を入力して下さい.(CRのみ:終了)");
    EXPECT_EQ(SpanText(c, 12, 12, 1), ">");
    EXPECT_EQ(TrimmedRow(c, MESSAGE_ROW), "登録数 3");
    EXPECT_TRUE(fep.IsOn());
  });
  keys.Type("猫").Key(KEY_CR);
  keys.Then([&](const Console& c) {
    EXPECT_FALSE(fep.IsOn());
    EXPECT_EQ(TrimmedRow(c, 3), "検索データ [ 猫 ]");
    EXPECT_EQ(SpanText(c, 40, 1, 14), "データ数     2");
    EXPECT_EQ(SpanText(c, 1, 6, 24), "     1    吾輩は猫である");
    EXPECT_EQ(SpanText(c, 1, 7, 20), "     2    猫の事務所");
  });
  keys.Key(KEY_ESC);
  // The prompt shows the text again; return searches for it again.
  keys.Then([](const Console& c) { EXPECT_EQ(SpanText(c, 13, 12, 2), "猫"); });
  keys.Key(KEY_CR).Key(KEY_ESC);
  // A text found nowhere; ESC keeps the text and leaves.
  keys.Key(KEY_HOME).Keys("zzz").Key(KEY_CR);
  keys.Then([](const Console& c) {
    EXPECT_EQ(TrimmedRow(c, MESSAGE_ROW), "該当するデータがありません。何かキーを押して下さい");
  });
  keys.Key(' ').Keys("q").Key(KEY_ESC);
  SearchByTitle(state);
  EXPECT_EQ(keys.KeysLeft(), 0u);
  // Three searches ran, 猫 twice and zzz once, with a refresh each. The prompt opened a fourth time
  // for the q, so fep went on and off four times.
  EXPECT_EQ(keys.Refreshes(), 3);
  EXPECT_EQ(fep.Calls(), (std::vector<std::string>{"on", "off", "on", "off", "on", "off", "on",
                                                   "off"}));
  // Entered afresh from the menu, the text is empty: return alone leaves.
  keys.Then([](const Console& c) { EXPECT_EQ(SpanText(c, 13, 12, 3), "   "); }).Key(KEY_CR);
  SearchByTitle(state);
  EXPECT_EQ(keys.KeysLeft(), 0u);
}

TEST_F(TextDialogueTest, AuthorAndNoteSearchesUseTheirPromptsAndFiles) {
  struct Case {
    void (*search)(RunState&);
    std::string title, prompt, text, count, second_line;
  } cases[] = {
      // Found in its third author too.
      {SearchByAuthor, "著者検索      ", "著者名を入力して下さい.(CRのみ:終了)", "漱石",
       "データ数     2", "     3    Cats"},
      {SearchByNote, "備考検索　　　", "検索内容を入力して下さい.(CRのみ:終了)", "登録日",
       "データ数     1", ""},
  };
  for (const Case& c : cases) {
    // The references to c stay good because the search runs within the same turn of the loop.
    keys.Then([&](const Console& screen) {
      EXPECT_EQ(SpanText(screen, 32, 6, 14), c.title);
      EXPECT_EQ(TrimmedRow(screen, 10), std::string(11, ' ') + c.prompt);
    });
    keys.Type(c.text).Key(KEY_CR);
    keys.Then([&](const Console& screen) {
      EXPECT_EQ(SpanText(screen, 1, 1, 14), c.title);
      EXPECT_EQ(SpanText(screen, 40, 1, 14), c.count);
      EXPECT_EQ(SpanText(screen, 1, 6, 24), "     1    吾輩は猫である");
      // Book 3 is found by its third author, yet its line ends after the title because its first
      // author is empty.
      EXPECT_EQ(TrimmedRow(screen, 7), c.second_line);
    });
    keys.Key(KEY_ESC).Key(KEY_ESC);
    c.search(state);
    EXPECT_EQ(keys.KeysLeft(), 0u);
  }
}

TEST_F(TextDialogueTest, TheAuthorTextIsAtMost32Bytes) {
  keys.Keys(std::string(40, 'a')).Key(KEY_CR).Then([](const Console& c) {
    EXPECT_EQ(TrimmedRow(c, MESSAGE_ROW), "該当するデータがありません。何かキーを押して下さい");
  });
  keys.Key(' ').Then([](const Console& c) {
    // Of the 40 letters 32 are kept; the 33rd column is read as well to show that it stays blank.
    EXPECT_EQ(SpanText(c, 13, 12, 33), std::string(32, 'a') + " ");
  });
  keys.Key(KEY_ESC);
  SearchByAuthor(state);
  EXPECT_EQ(keys.KeysLeft(), 0u);
}

}  // namespace
}  // namespace tomel
