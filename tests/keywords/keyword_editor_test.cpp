/*
 * Drives the keyword editor with scripted keys and checks the screen, the slots and the front
 * end's calls. A test first queues keys and Then checks, and nothing happens until
 * KeywordEditor(state) runs and reads that queue; each check sees the screen as it stands at its
 * place among the keys. The fixture's keyword table, key script, console and front end all belong
 * to one run, so what one KeywordEditor call stores is still there for the next. A script has to
 * end in KEY_ESC, which is the way out of the editor.
 */
#include "keywords/keyword_editor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "console/codec.h"
#include "support/screen_text.h"
#include "support/test_run.h"

namespace tomel {
namespace {

using testing::ColorAt;
using testing::SpanBytes;
using testing::SpanText;
using testing::TrimmedRow;

constexpr const char* kHelp = "ROLL UP, ROLL DOWN:PAGE移動  TAB:移動  ESC:終了";

class KeywordEditorTest : public ::testing::Test, public testing::TestRun {
 protected:
  void SetUp() override {
    Name(0, "小説");
    Name(1, "歴史");
    Name(20, "第二頁");
    Name(255, "最後の語");
    // 1 stands for "nothing to write". Starting from it lets a test see the editor set the flag to
    // 0 on a stored slot, or leave it alone when an edit is dropped.
    state.keywords.unchanged = 1;
  }
  void Name(int slot, std::string_view utf8) {
    std::string sjis = Utf8ToSjis(utf8);
    // The extra byte takes the terminating NUL along, so Text() ends at the new word. Nothing
    // checks the length here: a name has to fit the slot, NUL included.
    std::memcpy(state.keywords.slots[slot].data(), sjis.c_str(), sjis.size() + 1);
  }
  std::string Slot(int slot) const { return SjisToUtf8(state.keywords.Text(slot)); }

  // Where slot i's number stands on its page.
  static int Column(int i) { return i % 2 == 0 ? 15 : 45; }
  // Two slots share a row and a page has ten rows. Slot 255 is entry 15 of its page: 6 + 15 / 2
  // gives row 13, and being odd it stands at column 45.
  static int Row(int i) { return 6 + (i % 20) / 2; }
  // The one slot whose number is highlighted.
  static void ExpectCurrent(const Console& c, int slot) {
    // Walks the page that holds the slot and expects normal colour on the other numbers; the bound
    // of 256 ends page 13 after its 16 entries. With slot -1 the remainder is -1, so the walk
    // covers 0 to 19 and no number may be highlighted.
    for (int i = slot - slot % 20; i < slot - slot % 20 + 20 && i < 256; ++i) {
      for (int col = Column(i); col < Column(i) + 3; ++col) {
        EXPECT_EQ(ColorAt(c, col, Row(i)), i == slot ? COLOR_SELECTED : COLOR_NORMAL)
            << "slot " << i << " column " << col;
      }
    }
  }
};

TEST_F(KeywordEditorTest, OpensOnPageOneWithSlotOneInTheLineEditor) {
  keys.Then([this](const Console& c) {
        EXPECT_EQ(SpanText(c, 32, 2, 11), "書 籍 管 理");
        EXPECT_EQ(SpanText(c, 30, 4, 14), "キーワード編集");
        EXPECT_EQ(ColorAt(c, 30, 4), COLOR_TITLE);
        EXPECT_EQ(ColorAt(c, 43, 4), COLOR_TITLE);
        EXPECT_EQ(SpanText(c, 60, 4, 12), "Page   1/ 13");
        EXPECT_EQ(TrimmedRow(c, 24), kHelp);
        // Each entry fills 30 columns: three for the number, a blank, then the text and its
        // padding. "小説" takes four columns, hence 4 + 4 + 22.
        EXPECT_EQ(SpanText(c, 15, 6, 60),
                  "  1 小説" + std::string(22, ' ') + "  2 歴史" + std::string(22, ' '));
        EXPECT_EQ(SpanText(c, 15, 15, 60),
                  " 19" + std::string(27, ' ') + " 20" + std::string(27, ' '));
        ExpectCurrent(c, 0);
        EXPECT_EQ(ColorAt(c, 19, 6), COLOR_NORMAL);  // the text itself is plain
        // The line editor's cursor stands behind the slot's text.
        EXPECT_TRUE(c.CursorVisible());
        // The text starts at column 15 + 4 = 19 and "小説" is four columns wide, which puts the
        // cursor on 23.
        EXPECT_EQ(c.CursorColumn(), 23);
        EXPECT_EQ(c.CursorRow(), 6);
        EXPECT_TRUE(fep.IsOn());
      })
      .Key(KEY_ESC);
  KeywordEditor(state);
  EXPECT_FALSE(fep.IsOn());
  EXPECT_EQ(fep.Calls(), (std::vector<std::string>{"on", "off"}));
  EXPECT_EQ(console.TextColor(), COLOR_NORMAL);
}

TEST_F(KeywordEditorTest, MovesWrapInsideThePage) {
  // After the moves, "X" typed and confirmed lands in the current slot.
  struct Case {
    const char* what;
    std::vector<int> moves;
    int slot;
  };
  // Steps of one or two slots that leave the page land on its first or last slot, not on the same
  // column: UP from slot 0 and from slot 1 both give 19. "DOWN on number 19" runs 0, 19, 17, 18
  // and then past the end to 0. On page 13 the last slot is 255, so UP from 240 goes there. A page
  // turn starts on the first slot of the new page, whatever slot was left.
  const Case cases[] = {
      {"TAB steps on", {KEY_TAB, KEY_TAB}, 2},
      {"the return key steps on", {KEY_CR, KEY_CR, KEY_CR}, 3},
      {"DOWN goes a row down", {KEY_DOWN, KEY_TAB, KEY_DOWN}, 5},
      {"UP goes a row up", {KEY_DOWN, KEY_DOWN, KEY_UP}, 2},
      {"UP on number 2 goes to number 20", {KEY_TAB, KEY_UP}, 19},
      {"UP on number 1 goes to number 20", {KEY_UP}, 19},
      {"DOWN on number 19 goes to number 1", {KEY_UP, KEY_UP, KEY_TAB, KEY_DOWN}, 0},
      {"the return key on number 20 stays on the page", {KEY_UP, KEY_CR}, 0},
      {"other keys do not move", {KEY_LEFT, KEY_RIGHT, KEY_HOME, KEY_BS, KEY_DEL}, 0},
      {"ROLL DOWN opens page 2 on number 21", {KEY_TAB, KEY_ROLLDOWN}, 20},
      {"ROLL UP from page 1 opens page 13 on number 241", {KEY_ROLLUP}, 240},
      {"TAB on number 256 goes to number 241", {KEY_ROLLUP, KEY_UP, KEY_TAB}, 240},
      {"DOWN on number 255 goes to number 241",
       {KEY_ROLLUP, KEY_UP, KEY_UP, KEY_TAB, KEY_DOWN},
       240},
      {"UP on number 241 goes to number 256", {KEY_ROLLUP, KEY_UP}, 255},
      {"ROLL DOWN on page 13 opens page 1", {KEY_ROLLUP, KEY_ROLLDOWN, KEY_TAB}, 1},
      {"the return key on number 40 stays on page 2", {KEY_ROLLDOWN, KEY_UP, KEY_CR}, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A run of its own for each case starts with an empty table, so the "X" is the one text that
    // can turn up in it.
    TestRun run;
    for (int k : c.moves) run.keys.Key(k);
    run.keys.Key(KEY_HOME).Keys("X").Key(KEY_CR).Key(KEY_ESC);
    KeywordEditor(run.state);
    // An empty queue shows that the editor took the whole script and left on the final KEY_ESC,
    // not on an earlier key.
    EXPECT_EQ(run.keys.KeysLeft(), 0u);
    for (int i = 0; i < KEYWORD_SLOTS; ++i) {
      EXPECT_EQ(run.state.keywords.Text(i), i == c.slot ? "X" : "") << i;
    }
  }
}

// KEY_HOME empties the field: in the second run HOME with return alone leaves slot 1 empty, and
// text typed after HOME replaces the old word instead of joining it. The return key also steps on,
// so two of them end on slot 2.
TEST_F(KeywordEditorTest, TheReturnKeyStoresAndMarksTheDictionaryChanged) {
  // Unaltered and confirmed: still a change.
  keys.Key(KEY_CR).Key(KEY_ESC);
  KeywordEditor(state);
  EXPECT_EQ(Slot(0), "小説");
  EXPECT_EQ(state.keywords.unchanged, 0);

  // A double-byte keyword over the old text; a slot cleared and confirmed.
  keys.Key(KEY_HOME)
      .Type("恋愛小説")
      .Key(KEY_CR)
      .Key(KEY_HOME)
      .Key(KEY_CR)
      .Then([](const Console& c) {
        EXPECT_EQ(SpanText(c, 15, 6, 24), "  1 恋愛小説" + std::string(12, ' '));
        EXPECT_EQ(SpanText(c, 45, 6, 24), "  2" + std::string(21, ' '));
        ExpectCurrent(c, 2);
      })
      .Key(KEY_ESC);
  KeywordEditor(state);
  EXPECT_EQ(Slot(0), "恋愛小説");
  EXPECT_EQ(Slot(1), "");
  // All 21 bytes are compared, because Text() would stop at the first NUL and not show remains of
  // "歴史" behind it.
  EXPECT_EQ(std::string(state.keywords.slots[1].data(), 21), std::string(21, '\0'));
}

TEST_F(KeywordEditorTest, EveryOtherWayOutOfASlotDropsWhatWasTyped) {
  for (int leave : {KEY_TAB, KEY_UP, KEY_DOWN, KEY_ROLLUP, KEY_ROLLDOWN, KEY_ESC}) {
    SCOPED_TRACE(leave);
    // "abc" is left with TAB in slot 0 and "xyz" with the key under test in slot 1, so both losses
    // show in one run. The next turn can reuse the table because nothing was stored.
    keys.Keys("abc").Key(KEY_TAB).Key(KEY_HOME).Keys("xyz").Key(leave);
    if (leave != KEY_ESC) {
      // The opposite key brings page 1 back, so the check below reads rows that were drawn anew
      // after the page turn.
      if (leave == KEY_ROLLUP || leave == KEY_ROLLDOWN)
        keys.Key(KEY_ROLLDOWN == leave ? KEY_ROLLUP : KEY_ROLLDOWN);
      keys.Then([](const Console& c) {
        EXPECT_EQ(SpanText(c, 15, 6, 24), "  1 小説" + std::string(16, ' '));
        EXPECT_EQ(SpanText(c, 45, 6, 24), "  2 歴史" + std::string(16, ' '));
      });
      // Not queued when the key under test is KEY_ESC: that has ended the editor already, and a
      // second one would stay in the queue.
      keys.Key(KEY_ESC);
    }
    KeywordEditor(state);
    EXPECT_EQ(keys.KeysLeft(), 0u);
    EXPECT_EQ(Slot(0), "小説");
    EXPECT_EQ(Slot(1), "歴史");
    EXPECT_EQ(state.keywords.unchanged, 1);
  }
}

TEST_F(KeywordEditorTest, APageTurnInTheMiddleOfAnEditDropsIt) {
  keys.Key(KEY_TAB)
      .Keys("abc")
      .Key(KEY_ROLLDOWN)
      .Then([this](const Console& c) {
        EXPECT_EQ(SpanText(c, 60, 4, 12), "Page   2/ 13");
        EXPECT_EQ(SpanText(c, 15, 6, 10), " 21 第二頁");
        EXPECT_EQ(SpanText(c, 45, 15, 3), " 40");
        ExpectCurrent(c, 20);
        // Text column 19 plus the six columns of "第二頁".
        EXPECT_EQ(c.CursorColumn(), 25);
        EXPECT_EQ(Slot(1), "歴史");
      })
      .Key(KEY_ROLLUP)
      .Key(KEY_ROLLUP)
      .Then([](const Console& c) {
        EXPECT_EQ(SpanText(c, 60, 4, 12), "Page  13/ 13");
        EXPECT_EQ(SpanText(c, 15, 6, 3), "241");
        EXPECT_EQ(SpanText(c, 45, 13, 12), "256 最後の語");
        // Page 13 has eight rows; the last two of the area stay blank.
        EXPECT_EQ(SpanText(c, 15, 14, 60), std::string(60, ' '));
        EXPECT_EQ(SpanText(c, 15, 15, 60), std::string(60, ' '));
        ExpectCurrent(c, 240);
      })
      .Key(KEY_ESC);
  KeywordEditor(state);
  EXPECT_EQ(Slot(1), "歴史");
  EXPECT_EQ(state.keywords.unchanged, 1);
  // The front end is on while each page is edited, off between pages.
  EXPECT_EQ(fep.Calls(),
            (std::vector<std::string>{"on", "off", "on", "off", "on", "off", "on", "off"}));
}

TEST_F(KeywordEditorTest, NumbersLoseTheHighlightAsTheSlotMovesOn) {
  keys.Key(KEY_TAB)
      .Then([](const Console& c) { ExpectCurrent(c, 1); })
      .Key(KEY_DOWN)
      .Then([](const Console& c) { ExpectCurrent(c, 3); })
      .Key(KEY_CR)
      .Then([](const Console& c) { ExpectCurrent(c, 4); })
      .Key(KEY_ESC);
  KeywordEditor(state);
  // Leaving takes the highlight off the last slot too.
  ExpectCurrent(console, -1);
  EXPECT_FALSE(console.CursorVisible());
}

// The typed string is cut into pieces because a hex escape takes in all hex digits that follow:
// "\x01B" in one literal would be the single byte 0x1B.
TEST_F(KeywordEditorTest, NoControlByteEntersASlot) {
  // Typed (those that are no key of the program): the line editor and the
  // slot both keep them out.
  keys.Key(KEY_HOME)
      .Keys(
          "A\x01"
          "B\x0A"
          "C\x0C"
          "D\x7F"
          "E\x19")
      .Key(KEY_CR);
  // Already in the slot (from a hand-made file): confirming drops them.
  std::memcpy(state.keywords.slots[1].data(), "x\ty\x02z", 6);
  // Still the same script: the first return above moved on to slot 1, and this one confirms that
  // slot's prepared bytes without any typing.
  keys.Key(KEY_CR).Key(KEY_ESC);
  KeywordEditor(state);
  EXPECT_EQ(state.keywords.Text(0), "ABCDE");
  EXPECT_EQ(state.keywords.Text(1), "xyz");
  EXPECT_EQ(std::string(state.keywords.slots[1].data(), 21), "xyz" + std::string(18, '\0'));

  struct Case {
    std::string text, kept;
  };
  // The NUL case needs an explicit length of 3, or the string would end at "a"; a NUL is dropped
  // and does not end the text. In the Shift-JIS case both characters must come through whole
  // around the dropped byte.
  const Case cases[] = {
      {"plain", "plain"},
      {"\r\nline\x1a", "line"},
      {Utf8ToSjis("小\x1b説"), Utf8ToSjis("小説")},
      {std::string("a\0b", 3), "ab"},
      {"", ""},
  };
  for (const Case& c : cases) {
    // Slot 7 is used again each time, so the last case, an empty text, also has to remove the "ab"
    // before it.
    StoreKeywordText(state.keywords, 7, c.text);
    EXPECT_EQ(state.keywords.Text(7), c.kept) << c.text;
  }
}

}  // namespace
}  // namespace tomel
