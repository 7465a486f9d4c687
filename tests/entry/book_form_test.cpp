/*
 * Plays scripted keys into the entry form and checks the focus, the screen, the book record and
 * the front end's switching. A test first queues its keys and checks on `keys`; they take effect
 * when Run() draws the form and hands control to RunBookForm. A check queued with Then sees the
 * screen as it is at that point of the script, while checks behind Run() see the final state. The
 * form ends with 1 on cancelling and 0 on saving, so each script must lead to one of these.
 */
#include "entry/book_form.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "console/codec.h"
#include "entry/book_screen.h"
#include "support/scripted_backend.h"
#include "support/screen_text.h"
#include "support/test_run.h"

namespace tomel {
namespace {

using testing::ColorAt;
using testing::SpanText;
using testing::TrimmedRow;
using Calls = std::vector<std::string>;

// The field whose label is highlighted (0..8), -1 for none, -2 for several.
int Focus(const Console& c) {
  int found = -1;
  for (int f = 0; f < FORM_FOCUS_COUNT; ++f) {
    // Entry 0 of the table is the registration number, which has a label but never the focus, so
    // focus f belongs to entry f + 1.
    const FormField& field = FormFields()[f + 1];
    // The second match turns the result to -2, and further matches leave it there.
    if (ColorAt(c, field.column, field.row) == COLOR_SELECTED) found = found == -1 ? f : -2;
  }
  return found;
}

// Trailing blanks are cut off, so the padding of the prompts does not show in comparisons made
// with this.
std::string Prompt(const Console& c) { return TrimmedRow(c, MESSAGE_ROW); }

// Names only the first three keyword slots; the picks in the tests below rely on their numbers 0
// to 2.
class BookFormTest : public ::testing::Test, public testing::TestRun {
 protected:
  void SetUp() override {
    FreshBook();
    Name(0, "小説");
    Name(1, "歴史");
    Name(2, "科学");
  }
  // Also called between the cases of one test, because entries taken with return stay in the
  // record after a cancel. The keywords need their own fill: zero would mean slot 0, a real
  // keyword.
  void FreshBook() {
    state.book = BookRecord{};
    state.book.year = 2026;
    std::memset(state.book.keywords, NO_KEYWORD, sizeof state.book.keywords);
  }
  // Stores the name as Shift-JIS with its NUL. The name must fit the slot, as the length is not
  // checked here.
  void Name(int slot, std::string_view utf8) {
    std::string sjis = Utf8ToSjis(utf8);
    std::memcpy(state.keywords.slots[slot].data(), sjis.c_str(), sjis.size() + 1);
  }
  int Run() {
    DrawBookForm(console);
    return RunBookForm(state);
  }
  // Checks at this point of the script that field `focus` has the focus.
  void ExpectFocus(int focus) {
    // `focus` is captured by value because the check runs later, when a caller's loop variable has
    // already moved on.
    keys.Then([focus](const Console& c) { EXPECT_EQ(Focus(c), focus); });
  }
  // From wherever the focus is: ESC to the cancel button, then cancel.
  void Cancel() { keys.Key(KEY_ESC).Key(KEY_CR); }

};

TEST(FormPromptsTest, PromptsArePaddedTo36BytesButTheKeywordPrompt) {
  const char* texts[FORM_FOCUS_COUNT] = {
      "書名を入力して下さい.",   "著者を入力して下さい.",
      "出版社を入力して下さい.", "出版された年を入力して下さい.",
      "ＩＳＢＮを入力して下さい.",
      "キーワードを選択して下さい.リターンキーを押すと選択画面が表示されます.",
      "備考を入力して下さい.",   "リターンキーを押すと登録します.",
      "リターンキーを押すと中止します."};
  // Blanks that fill each text to 36 bytes: the title prompt has ten two-byte characters and a
  // full stop, 21 bytes, so 15 follow. The keyword prompt is 70 bytes long by itself and gets
  // none.
  const std::size_t blanks[FORM_FOCUS_COUNT] = {15, 15, 13, 7, 11, 0, 15, 5, 5};
  for (int f = 0; f < FORM_FOCUS_COUNT; ++f) {
    SCOPED_TRACE(f);
    const FormPrompt& field = FormPrompts()[f];
    const std::string prompt(field.data());
    EXPECT_EQ(prompt, Utf8ToSjis(texts[f]) + std::string(blanks[f], ' '));
    EXPECT_EQ(prompt.size(), f == FOCUS_KEYWORDS ? 70u : 36u);
    // An 81-byte field, NUL-filled behind the text.
    EXPECT_EQ(field.size(), 81u);
    for (std::size_t b = prompt.size(); b < field.size(); ++b) EXPECT_EQ(field[b], '\0') << b;
  }
}

TEST_F(BookFormTest, FieldVisitHighlightsItsLabelAndShowsItsPrompt) {
  keys.Then([](const Console& c) {
        EXPECT_EQ(Focus(c), FOCUS_TITLE);
        // The label is three full-width characters from column 1, so column 6 is its last and the
        // whole label must be highlighted.
        EXPECT_EQ(ColorAt(c, 6, 3), COLOR_SELECTED);
        EXPECT_EQ(SpanText(c, 1, 24, 36), "書名を入力して下さい.               ");
      })
      .Key(KEY_TAB)
      .Then([](const Console& c) {
        EXPECT_EQ(Focus(c), FOCUS_AUTHORS);
        EXPECT_EQ(ColorAt(c, 1, 3), COLOR_NORMAL);
        EXPECT_EQ(Prompt(c), "著者を入力して下さい.");
      });
  // One TAB has led to the authors; four more pass the publisher, the year and the ISBN and stop
  // at the keywords.
  for (int i = 0; i < 4; ++i) keys.Key(KEY_TAB);
  keys.Then([](const Console& c) {
        EXPECT_EQ(Focus(c), FOCUS_KEYWORDS);
        EXPECT_EQ(Prompt(c),
                  "キーワードを選択して下さい.リターンキーを押すと選択画面が表示されます.");
      })
      .Key(KEY_TAB)
      .Key(KEY_TAB)
      .Then([](const Console& c) {
        EXPECT_EQ(Focus(c), FOCUS_REGISTER);
        // The button covers columns 17 to 24; this is its last column.
        EXPECT_EQ(ColorAt(c, 24, 23), COLOR_SELECTED);
        EXPECT_EQ(Prompt(c), "リターンキーを押すと登録します.");
      });
  Cancel();
  EXPECT_EQ(Run(), 1);
}

// UP on the title leads to the cancel button, and both DOWN and TAB lead from there back to the
// title.
TEST_F(BookFormTest, FocusWrapsAtBothEnds) {
  ExpectFocus(FOCUS_TITLE);
  keys.Key(KEY_UP);
  ExpectFocus(FOCUS_CANCEL);
  keys.Key(KEY_DOWN);
  ExpectFocus(FOCUS_TITLE);
  keys.Key(KEY_UP);
  ExpectFocus(FOCUS_CANCEL);
  keys.Key(KEY_TAB);
  ExpectFocus(FOCUS_TITLE);
  keys.Key(KEY_UP);
  keys.Key(KEY_UP);
  ExpectFocus(FOCUS_REGISTER);
  keys.Key(KEY_DOWN).Key(KEY_CR);
  EXPECT_EQ(Run(), 1);
}

TEST_F(BookFormTest, EscapeInAnyFieldGoesToCancelAndOnlyReturnCancels) {
  for (int field = FOCUS_TITLE; field <= FOCUS_REGISTER; ++field) {
    SCOPED_TRACE(field);
    // Each run starts on the title, so `field` TABs reach field number `field`; one TAB passes a
    // whole group such as the three authors.
    for (int i = 0; i < field; ++i) keys.Key(KEY_TAB);
    ExpectFocus(field);
    // Text typed but not confirmed must be lost on ESC, which the empty title and note below
    // prove.
    if (field == FOCUS_TITLE || field == FOCUS_NOTES) keys.Keys("typed");
    keys.Key(KEY_ESC);
    ExpectFocus(FOCUS_CANCEL);
    // Other keys on the button do nothing; return cancels.
    keys.Keys("xY").Key(KEY_HOME).Key(KEY_ROLLUP);
    ExpectFocus(FOCUS_CANCEL);
    keys.Key(KEY_CR);
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(state.book.title[0], '\0');
    EXPECT_EQ(state.book.notes[0][0], '\0');
    // A form that returned too early would leave keys behind, and they would run into the next
    // round.
    EXPECT_EQ(keys.KeysLeft(), 0u);
  }
}

TEST_F(BookFormTest, SaveQuestionNoReturnsToTitleWithEntriesKept) {
  keys.Keys("ABC").Key(KEY_CR);                  // title taken, on to the authors
  keys.Keys("Auth").Key(KEY_TAB);                // TAB leaves the authors without taking
  keys.Keys("Pub").Key(KEY_CR);                  // publisher taken
  for (int i = 0; i < 4; ++i) keys.Key(KEY_TAB);  // year, ISBN, keywords, notes
  ExpectFocus(FOCUS_REGISTER);
  // While the question stands, return, ESC and other letters are passed over; only y and n answer
  // it, shown here with a small n and a capital Y.
  keys.Key(KEY_CR)
      .Then([](const Console& c) {
        EXPECT_EQ(Prompt(c), "データを保存しますか.(Y/N)");
        EXPECT_EQ(Focus(c), -1);  // the button's label is plain while the question stands
      })
      .Key(KEY_CR)
      .Key(KEY_ESC)
      .Keys("xq ")
      .Then([](const Console& c) { EXPECT_EQ(Prompt(c), "データを保存しますか.(Y/N)"); })
      .Keys("n");
  ExpectFocus(FOCUS_TITLE);
  // After "n" the form shows the record again: title and publisher were taken with return, the
  // authors' text was dropped by TAB. The title is in the record before anything is saved, since
  // return writes it there at once.
  keys.Then([this](const Console& c) {
    EXPECT_EQ(SpanText(c, 11, 3, 4), "ABC ");
    EXPECT_EQ(SpanText(c, 11, 9, 4), "Pub ");
    EXPECT_EQ(SpanText(c, 11, 5, 4), "    ");
    EXPECT_STREQ(state.book.title, "ABC");
  });
  // From the title the first UP wraps to the cancel button, the second reaches the register
  // button.
  keys.Key(KEY_UP).Key(KEY_UP);  // to the register button
  keys.Key(KEY_CR).Keys("Y");
  EXPECT_EQ(Run(), 0);
  EXPECT_STREQ(state.book.title, "ABC");
  EXPECT_STREQ(state.book.publisher, "Pub");
  EXPECT_EQ(state.book.authors[0][0], '\0');
  // On saving the register button stands highlighted and the question stays.
  EXPECT_EQ(ColorAt(console, 17, 23), COLOR_SELECTED);
  EXPECT_EQ(SpanText(console, 17, 23, 8), "[登　録]");
  EXPECT_EQ(Prompt(console), "データを保存しますか.(Y/N)");
}

TEST_F(BookFormTest, TitleLeftWithoutReturnIsNotTaken) {
  std::strcpy(state.book.title, "Old");
  // The entry starts behind the existing text, so typing appends to it.
  keys.Keys("XYZ")
      .Then([](const Console& c) { EXPECT_EQ(SpanText(c, 11, 3, 6), "OldXYZ"); })
      .Key(KEY_DOWN);
  ExpectFocus(FOCUS_AUTHORS);
  keys.Then([](const Console& c) { EXPECT_EQ(TrimmedRow(c, 3), "書　名    Old"); });
  // ROLL UP drops the typing and starts the title again.
  keys.Key(KEY_UP).Keys("12").Key(KEY_ROLLUP);
  ExpectFocus(FOCUS_TITLE);
  keys.Then([](const Console& c) { EXPECT_EQ(TrimmedRow(c, 3), "書　名    Old"); });
  // Backspace makes "Old" into "Ol", "d!" gives "Old!", ROLL DOWN goes back to the stored "Old",
  // and "?" with return stores "Old?".
  keys.Key(KEY_BS).Keys("d!").Key(KEY_ROLLDOWN).Keys("?").Key(KEY_CR);
  ExpectFocus(FOCUS_AUTHORS);
  Cancel();
  EXPECT_EQ(Run(), 1);
  // The cancel returns 1 but does not undo what return had already put into the record.
  EXPECT_STREQ(state.book.title, "Old?");
}

TEST_F(BookFormTest, AuthorLinesMoveAndLeaveTheGroup) {
  struct Case {
    const char* what;
    std::vector<int> keys;  // after the title was left with KEY_CR; 'a'..'z' typed
    int focus;
    const char* authors[3];
  };
  // Return stores the line and goes to the next one; UP, DOWN, TAB and the ROLL keys drop what was
  // typed. In the fifth case DOWN leads to author 2, "b" is stored, two UPs go from author 3 to
  // author 1, and "a" is stored there.
  const Case cases[] = {
      {"return on author 3 goes to the publisher", {'a', KEY_CR, 'b', KEY_CR, 'c', KEY_CR},
       FOCUS_PUBLISHER, {"a", "b", "c"}},
      {"down past author 3 goes to the publisher", {KEY_DOWN, KEY_DOWN, 'c', KEY_DOWN},
       FOCUS_PUBLISHER, {"", "", ""}},
      {"up on author 1 goes back to the title", {'a', KEY_UP}, FOCUS_TITLE, {"", "", ""}},
      {"TAB on author 2 goes on without its typing", {'a', KEY_CR, 'b', KEY_TAB},
       FOCUS_PUBLISHER, {"a", "", ""}},
      {"up from author 2 edits author 1 again",
       {KEY_DOWN, 'b', KEY_CR, KEY_UP, KEY_UP, 'a', KEY_CR, KEY_ESC}, FOCUS_CANCEL,
       {"a", "b", ""}},
      {"ROLL keys start the same line again", {KEY_DOWN, 'x', KEY_ROLLUP, 'y', KEY_ROLLDOWN,
                                               'b', KEY_CR, KEY_TAB},
       FOCUS_PUBLISHER, {"", "b", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreshBook();
    keys.Key(KEY_CR);
    for (int k : c.keys) keys.Key(k);
    ExpectFocus(c.focus);
    keys.Then([&c](const Console& screen) {
      for (int i = 0; i < 3; ++i) {
        std::string shown = c.authors[i];
        // Compares 32 columns with the blanks, so dropped typing that was left on the screen would
        // show.
        EXPECT_EQ(SpanText(screen, 11, 5 + i, 32), shown + std::string(32 - shown.size(), ' '));
      }
    });
    // A case that ends on the cancel button has already sent its ESC; return is all that is
    // missing.
    if (c.focus != FOCUS_CANCEL) keys.Key(KEY_ESC);
    keys.Key(KEY_CR);
    EXPECT_EQ(Run(), 1);
    for (int i = 0; i < 3; ++i) EXPECT_STREQ(state.book.authors[i], c.authors[i]);
  }
}

TEST_F(BookFormTest, NoteLinesRunFromOneToEight) {
  for (int i = 0; i < 6; ++i) keys.Key(KEY_TAB);
  ExpectFocus(FOCUS_NOTES);
  for (int i = 0; i < 7; ++i) keys.Key(KEY_DOWN);
  keys.Keys("last").Key(KEY_CR);
  ExpectFocus(FOCUS_REGISTER);
  keys.Key(KEY_UP).Keys("first").Key(KEY_CR).Key(KEY_UP).Key(KEY_UP);
  ExpectFocus(FOCUS_KEYWORDS);
  Cancel();
  EXPECT_EQ(Run(), 1);
  EXPECT_STREQ(state.book.notes[7], "last");
  EXPECT_STREQ(state.book.notes[0], "first");
  EXPECT_EQ(TrimmedRow(console, 21), "          last");
}

TEST_F(BookFormTest, YearsOf1900AndBelowAreRefused) {
  struct Case {
    const char* typed;
    int16_t start;
    int16_t year;
    const char* shown;
    bool refused;
  };
  // 1901 is the lowest year taken. An empty entry is refused like a low year, whereas "19x5" is no
  // number and leaves the old year without a message. A year that is taken replaces the discarded
  // mark.
  const Case cases[] = {
      {"1900", 2026, 2026, "2026", true}, {"95", 2026, 2026, "2026", true},
      {"", 2026, 2026, "2026", true},     {"1901", 2026, 1901, "1901", false},
      {"9999", 2026, 9999, "9999", false}, {"1950", YEAR_DISCARDED, 1950, "1950", false},
      {"19x5", 1999, 1999, "1999", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    state.book.year = c.start;
    for (int i = 0; i < 3; ++i) keys.Key(KEY_TAB);
    // HOME empties the field first; without it the digits would join the year already there.
    keys.Key(KEY_HOME).Keys(c.typed).Key(KEY_CR);
    if (c.refused) {
      keys.Then([](const Console& s) {
            EXPECT_EQ(Prompt(s), "出版年が古すぎます。何かキーを押して下さい");
            EXPECT_EQ(ColorAt(s, 1, 24), COLOR_ERROR);
          })
          .Key(' ');
    }
    // Return moves on to the ISBN whether the year was taken or not.
    ExpectFocus(FOCUS_ISBN);
    keys.Then([&c](const Console& s) { EXPECT_EQ(SpanText(s, 44, 9, 6), std::string(c.shown) + "  "); });
    Cancel();
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(state.book.year, c.year);
  }
}

TEST_F(BookFormTest, YearLeftWithoutReturnIsKeptAndDiscardedStaysDiscarded) {
  // A discarded book's entry starts from 1900; leaving it keeps the mark.
  state.book.year = YEAR_DISCARDED;
  for (int i = 0; i < 3; ++i) keys.Key(KEY_TAB);
  keys.Then([](const Console& s) { EXPECT_EQ(SpanText(s, 44, 9, 4), "1900"); })
      .Key(KEY_TAB)
      .Then([](const Console& s) { EXPECT_EQ(SpanText(s, 44, 9, 6), "****  "); });
  keys.Key(KEY_UP).Key(KEY_CR).Key(' ');  // 1900 confirmed: refused, still discarded
  ExpectFocus(FOCUS_ISBN);
  // ROLL UP drops 2001 and shows 1900 again, as the record still holds the mark; UP then leaves
  // without storing anything.
  keys.Key(KEY_UP).Key(KEY_HOME).Keys("2001").Key(KEY_ROLLUP);  // restarts the entry
  keys.Then([](const Console& s) { EXPECT_EQ(SpanText(s, 44, 9, 4), "1900"); });
  keys.Key(KEY_UP);
  ExpectFocus(FOCUS_PUBLISHER);
  Cancel();
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(state.book.year, YEAR_DISCARDED);
  EXPECT_EQ(SpanText(console, 44, 9, 4), "****");
}

TEST_F(BookFormTest, RefusedIsbnMovesTheFocusToTheKeywords) {
  // A valid ISBN-10: its digits weighted 10 down to 1 give 198, which is 18 times 11. The last
  // digit 3 tried below gives 199 and is refused.
  std::memcpy(state.book.isbn, "4123456782", 11);
  for (int i = 0; i < 4; ++i) keys.Key(KEY_TAB);
  keys.Keys("4123456783").Key(KEY_CR)
      .Then([](const Console& s) {
        EXPECT_EQ(Prompt(s), "ＩＳＢＮ番号が間違っています。何かキーを押して下さい");
      })
      .Key(' ');
  ExpectFocus(FOCUS_KEYWORDS);
  // The refused number is not stored; the field shows the old one again.
  keys.Then([](const Console& s) { EXPECT_EQ(SpanText(s, 62, 9, 13), "4-12345-678-2"); });
  // Here ROLL UP keeps the digits typed, unlike in the title and the year, so "1234" and "56789X"
  // join into one number. Its sum is 220, with X counting as 10, and it is taken.
  keys.Key(KEY_UP).Keys("1234").Key(KEY_ROLLUP).Keys("56789X").Key(KEY_CR);
  ExpectFocus(FOCUS_KEYWORDS);
  Cancel();
  EXPECT_EQ(Run(), 1);
  EXPECT_STREQ(state.book.isbn, "123456789X");
}

TEST_F(BookFormTest, KeywordPositionsMoveAndThePickerChooses) {
  for (int i = 0; i < 5; ++i) keys.Key(KEY_TAB);
  keys.Then([](const Console& s) {
    EXPECT_EQ(ColorAt(s, 12, 11), COLOR_SELECTED);  // a bar of 20 columns
    EXPECT_EQ(ColorAt(s, 31, 11), COLOR_SELECTED);
    EXPECT_EQ(ColorAt(s, 32, 11), COLOR_NORMAL);
  });
  // Position 1: the picker, slot 1 chosen; the bar moves to position 2.
  keys.Key(KEY_CR).Key(KEY_RIGHT).Key(KEY_CR);
  keys.Then([this](const Console& s) {
    EXPECT_EQ(state.book.keywords[0], 1);
    EXPECT_EQ(SpanText(s, 12, 11, 4), "歴史");
    EXPECT_EQ(ColorAt(s, 12, 11), COLOR_NORMAL);
    EXPECT_EQ(ColorAt(s, 34, 11), COLOR_SELECTED);
    EXPECT_EQ(Prompt(s), "キーワードを選択して下さい.リターンキーを押すと選択画面が表示されます.");
  });
  // RIGHT past position 6 starts the field again at position 1.
  for (int i = 0; i < 4; ++i) keys.Key(KEY_RIGHT);
  keys.Then([](const Console& s) { EXPECT_EQ(ColorAt(s, 56, 12), COLOR_SELECTED); })
      .Key(KEY_RIGHT);
  ExpectFocus(FOCUS_KEYWORDS);
  keys.Then([](const Console& s) {
    EXPECT_EQ(ColorAt(s, 12, 11), COLOR_SELECTED);
    EXPECT_EQ(ColorAt(s, 56, 12), COLOR_NORMAL);
  });
  // LEFT before position 1 does the same; UP there goes back to the ISBN.
  keys.Key(KEY_LEFT).Key(KEY_DOWN).Key(KEY_DOWN).Key(KEY_LEFT).Key(KEY_UP).Key(KEY_UP);
  ExpectFocus(FOCUS_ISBN);
  keys.Key(KEY_TAB);
  // Position 6 reached with DOWN; choosing there moves on to the notes.
  for (int i = 0; i < 5; ++i) keys.Key(KEY_DOWN);
  // In the picker, RIGHT led from slot 0 to slot 1 before; DOWN leads to slot 2.
  keys.Key(KEY_CR).Key(KEY_DOWN).Key(KEY_CR);
  ExpectFocus(FOCUS_NOTES);
  keys.Key(KEY_UP);
  // A picker cancelled with ESC sends the focus to the cancel button.
  keys.Key(KEY_RIGHT).Key(KEY_CR).Key(KEY_RIGHT).Key(KEY_ESC);
  ExpectFocus(FOCUS_CANCEL);
  keys.Key(KEY_CR);
  EXPECT_EQ(Run(), 1);
  const unsigned char expected[KEYWORD_COUNT] = {1, NO_KEYWORD, NO_KEYWORD, NO_KEYWORD,
                                                 NO_KEYWORD, 2};
  EXPECT_EQ(std::memcmp(state.book.keywords, expected, KEYWORD_COUNT), 0);
  EXPECT_EQ(SpanText(console, 56, 12, 4), "科学");
  EXPECT_EQ(SpanText(console, 34, 11, 4), "    ");  // the cancelled pick changed nothing
}

TEST_F(BookFormTest, FrontEndIsOnOnlyAroundTheFreeTextGroups) {
  // The list of calls grows over the whole script, so each expectation below repeats the earlier
  // calls and must start from an empty list.
  fep.ClearCalls();
  auto expect_calls = [this](Calls calls) {
    keys.Then([this, calls](const Console&) { EXPECT_EQ(fep.Calls(), calls); });
  };
  keys.Then([this](const Console&) { EXPECT_TRUE(fep.IsOn()); });
  keys.Keys("T").Key(KEY_CR);  // title; the authors switch it on again
  expect_calls({"on", "off", "on"});
  keys.Then([this](const Console&) { EXPECT_TRUE(fep.IsOn()); });
  keys.Key(KEY_CR).Key(KEY_DOWN).Key(KEY_UP).Key(KEY_TAB);  // three author moves, one visit
  expect_calls({"on", "off", "on", "off", "on"});
  keys.Key(KEY_CR);  // publisher
  keys.Then([this](const Console&) { EXPECT_FALSE(fep.IsOn()); });
  keys.Key(KEY_HOME).Keys("1999").Key(KEY_CR);  // year
  keys.Key(KEY_TAB);                             // ISBN
  // The one new "off" comes from leaving the publisher; year and ISBN add no call of their own.
  expect_calls({"on", "off", "on", "off", "on", "off"});
  // ROLL DOWN moves the picker from slot 0 to slot 20, which return stores. The picker adds two
  // "off" calls though the front end is off already.
  keys.Key(KEY_CR).Key(KEY_ROLLDOWN).Key(KEY_CR);  // keywords: the picker's own calls
  keys.Key(KEY_TAB);  // on to the notes, which switch the front end on
  expect_calls({"on", "off", "on", "off", "on", "off", "off", "off", "on"});
  keys.Key(KEY_DOWN).Key(KEY_DOWN).Key(KEY_UP).Key(KEY_TAB);  // notes
  keys.Key(KEY_TAB);                                          // register button
  Cancel();
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(fep.Calls(), (Calls{"on", "off", "on", "off", "on", "off", "off", "off", "on",
                                "off"}));
  EXPECT_EQ(state.book.keywords[0], 20);
}

}  // namespace
}  // namespace tomel
