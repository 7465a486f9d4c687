// Whole runs of the program through main menu item 5: the option screens and
// the keyword editor, then TOMEL.ENV and KEYWORD.DAT byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "console/codec.h"
#include "support/screen_text.h"
#include "support/session.h"
#include "support/unprivileged.h"

namespace tomel {
namespace {

using testing::Session;
using testing::SpanText;
using testing::TrimmedRow;

// From the main menu into the utility menu.
void OpenUtilityMenu(Session& s) {
  for (int i = 0; i < 4; ++i) s.keys.Key(KEY_DOWN);
  s.keys.Key(KEY_CR).Then(
      [](const Console& c) { EXPECT_EQ(SpanText(c, 28, 6, 22), "ユーティリティメニュー"); });
}
// Item 1..4 of the utility menu, which always opens on item 1.
void ChooseItem(Session& s, int item) {
  for (int i = 1; i < item; ++i) s.keys.Key(KEY_DOWN);
  s.keys.Key(KEY_CR);
}
// 終了 of the utility menu, then 終了 of the main menu.
void LeaveBothMenus(Session& s) {
  s.keys.Key(KEY_UP).Key(KEY_CR).Then(
      [](const Console& c) { EXPECT_EQ(SpanText(c, 32, 6, 14), "メインメニュー"); });
  s.keys.Key(KEY_UP).Key(KEY_CR);
}
void RunToTheEnd(Session& s) {
  ASSERT_EQ(s.Run(), 0);
  EXPECT_EQ(s.keys.KeysLeft(), 0u);
}

// 256 CR LF lines with the given slots named.
std::string Dictionary(std::initializer_list<std::pair<int, const char*>> named) {
  std::string lines[256];
  for (auto [slot, utf8] : named) lines[slot] = Utf8ToSjis(utf8);
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

TEST(UtilitySessionTest, EachOptionSetWithItsKeysIsWrittenAtShutdown) {
  Session session;
  testing::WriteQuietStartFiles(session.data);
  // Longer than three bytes: the rewrite has exactly three.
  session.data.Write("TOMEL.ENV", std::string("\0\0\0\x09", 4));
  OpenUtilityMenu(session);
  ChooseItem(session, 2);
  session.keys.Key(KEY_RIGHT).Key(KEY_CR);  // 登録日: しない
  ChooseItem(session, 3);
  session.keys.Key(' ').Key(KEY_CR);  // 大小文字: しない
  ChooseItem(session, 4);
  session.keys.Key(KEY_UP).Key(KEY_DOWN).Key(KEY_CR);  // 全角半角: する, as it was
  LeaveBothMenus(session);
  RunToTheEnd(session);
  EXPECT_EQ(session.data.Read("TOMEL.ENV"), std::string("\x01\x01\x00", 3));
  EXPECT_EQ(session.data.Read("KEYWORD.DAT"), Dictionary({}));
}

TEST(UtilitySessionTest, EscapeOnEveryOptionScreenLeavesTheFilesAlone) {
  Session session;
  testing::WriteQuietStartFiles(session.data);
  const std::string settings("\x00\x01\x07\x09", 4);
  session.data.Write("TOMEL.ENV", settings);
  OpenUtilityMenu(session);
  for (int item = 2; item <= 4; ++item) {
    ChooseItem(session, item);
    session.keys.Key(KEY_RIGHT).Key(' ').Key(KEY_LEFT).Key(KEY_ESC);
  }
  ChooseItem(session, 1);
  session.keys.Keys("abc").Key(KEY_TAB).Key(KEY_ESC);
  LeaveBothMenus(session);
  RunToTheEnd(session);
  EXPECT_EQ(session.data.Read("TOMEL.ENV"), settings);
  EXPECT_EQ(session.data.Read("KEYWORD.DAT"), Dictionary({}));
}

TEST(UtilitySessionTest, AnOddByteConfirmedAtOnceIsWrittenBackAsItWas) {
  Session session;
  testing::WriteQuietStartFiles(session.data);
  session.data.Write("TOMEL.ENV", "\x07\x08\x09\x0A");
  OpenUtilityMenu(session);
  ChooseItem(session, 3);
  session.keys.Then([](const Console& c) {
    EXPECT_EQ(testing::ColorAt(c, 40, 12), COLOR_SELECTED);  // shown as しない
  });
  session.keys.Key(KEY_CR);
  LeaveBothMenus(session);
  RunToTheEnd(session);
  EXPECT_EQ(session.data.Read("TOMEL.ENV"), "\x07\x08\x09");
}

TEST(UtilitySessionTest, TheDateOptionActsOnTheNextRegistrationOfTheSameRun) {
  Session session;
  testing::WriteQuietStartFiles(session.data);
  OpenUtilityMenu(session);
  ChooseItem(session, 2);
  session.keys.Key(KEY_RIGHT).Key(KEY_CR);
  session.keys.Key(KEY_UP).Key(KEY_CR);  // back to the main menu
  // Register a book with a title only: no registration date in its notes.
  session.keys.Key(KEY_DOWN).Key(KEY_CR).Then(
      [](const Console& c) { EXPECT_EQ(TrimmedRow(c, 21), ""); });
  session.keys.Keys("Title").Key(KEY_CR).Key(KEY_ESC).Key(KEY_UP).Key(KEY_CR).Keys("y");
  session.keys.Key(' ');
  session.keys.Key(KEY_UP).Key(KEY_CR);
  RunToTheEnd(session);
  EXPECT_EQ(session.data.Read("BK_NOTE.DAT"), std::string(480, '\0'));
  EXPECT_EQ(session.data.Read("TOMEL.ENV"), std::string("\x01\x00\x00", 3));
}

TEST(UtilitySessionTest, NewKeywordsAreInThePickerAtOnceAndInTheFileAtShutdown) {
  Session session;
  testing::WriteQuietStartFiles(session.data);
  const std::string before = session.data.Read("KEYWORD.DAT");
  OpenUtilityMenu(session);
  ChooseItem(session, 1);
  session.keys.Type("小説").Key(KEY_CR);
  session.keys.Key(KEY_ROLLDOWN).Key(KEY_TAB).Keys("SF").Key(KEY_CR);
  session.keys.Key(KEY_ESC).Then([&session, &before](const Console& c) {
    // Back in the utility menu; nothing written yet.
    EXPECT_EQ(SpanText(c, 28, 6, 22), "ユーティリティメニュー");
    EXPECT_EQ(session.data.Read("KEYWORD.DAT"), before);
  });
  session.keys.Key(KEY_UP).Key(KEY_CR);
  // A registration whose first keyword is chosen in the picker.
  session.keys.Key(KEY_DOWN).Key(KEY_CR);
  // The title, then ESC to the cancel button and up past the notes.
  session.keys.Keys("Title").Key(KEY_CR).Key(KEY_ESC).Key(KEY_UP).Key(KEY_UP).Key(KEY_UP);
  session.keys.Then([](const Console& c) {
    EXPECT_EQ(TrimmedRow(c, 24).rfind("キーワードを選択して下さい.", 0), 0u);
  });
  session.keys.Key(KEY_CR).Then([](const Console& c) {
    EXPECT_EQ(SpanText(c, 15, 5, 14), "キーワード入力");
    EXPECT_EQ(SpanText(c, 6, 6, 8), "  1 小説");
  });
  session.keys.Key(KEY_ROLLDOWN).Then([](const Console& c) {
    EXPECT_EQ(SpanText(c, 36, 6, 6), " 22 SF");
  });
  session.keys.Key(KEY_ROLLUP).Key(KEY_CR).Then([](const Console& c) {
    EXPECT_EQ(TrimmedRow(c, 11), "キーワード 小説");
  });
  session.keys.Key(KEY_ESC).Key(KEY_UP).Key(KEY_CR).Keys("y").Key(' ');
  session.keys.Key(KEY_UP).Key(KEY_CR);
  RunToTheEnd(session);
  EXPECT_EQ(session.data.Read("KEYWORD.DAT"), Dictionary({{0, "小説"}, {21, "SF"}}));
  EXPECT_EQ(session.data.Read("BK_KEY.DAT"), std::string("\x00\xFF\xFF\xFF\xFF\xFF", 6));
  EXPECT_EQ(session.data.Read("TOMEL.ENV"), std::string(3, '\0'));
}

TEST(UtilitySessionTest, OnlyAConfirmedSlotRewritesTheDictionary) {
  // A dictionary with LF line ends: it stays so unless a slot is confirmed.
  std::string lf_only = Utf8ToSjis("小説") + "\n";
  for (int i = 1; i < 256; ++i) lf_only += "\n";
  for (bool confirm : {false, true}) {
    SCOPED_TRACE(confirm);
    Session session;
    testing::WriteQuietStartFiles(session.data);
    session.data.Write("KEYWORD.DAT", lf_only);
    OpenUtilityMenu(session);
    ChooseItem(session, 1);
    session.keys.Key(KEY_TAB).Keys("typed").Key(KEY_ROLLDOWN).Keys("more").Key(KEY_UP);
    // The return key on slot 1 with its text as it stands.
    if (confirm) session.keys.Key(KEY_ROLLUP).Key(KEY_CR);
    session.keys.Key(KEY_ESC);
    LeaveBothMenus(session);
    RunToTheEnd(session);
    EXPECT_EQ(session.data.Read("KEYWORD.DAT"), confirm ? Dictionary({{0, "小説"}}) : lf_only);
  }
}

TEST(UtilitySessionTest, ACutDictionaryIsKeptAsKeywordBakBeforeTheEditsAreWritten) {
  // Line 3 is 21 bytes long: the table holds only the two lines before it.
  std::string cut = Utf8ToSjis("一") + "\r\n" + Utf8ToSjis("二") + "\r\n" + std::string(21, 'x') +
                    "\r\n" + Utf8ToSjis("四") + "\r\n";
  for (int i = 4; i < 256; ++i) cut += "\r\n";
  for (bool edit : {false, true}) {
    SCOPED_TRACE(edit);
    Session session;
    testing::WriteQuietStartFiles(session.data);
    session.data.Write("KEYWORD.DAT", cut);
    session.keys.Then([](const Console& c) {
      EXPECT_EQ(TrimmedRow(c, 24).rfind("キーワード定義ファイルのエラーです", 0), 0u);
    });
    session.keys.Key(' ');
    OpenUtilityMenu(session);
    ChooseItem(session, 1);
    session.keys.Then([](const Console& c) {
      EXPECT_EQ(SpanText(c, 15, 6, 60),
                "  1 一" + std::string(24, ' ') + "  2 二" + std::string(24, ' '));
      EXPECT_EQ(SpanText(c, 15, 7, 3), "  3");
    });
    session.keys.Key(KEY_TAB);
    if (edit) session.keys.Key(KEY_HOME).Type("弐").Key(KEY_CR);
    session.keys.Key(KEY_ESC);
    LeaveBothMenus(session);
    RunToTheEnd(session);
    if (edit) {
      EXPECT_EQ(session.data.Read("KEYWORD.BAK"), cut);
      EXPECT_EQ(session.data.Read("KEYWORD.DAT"), Dictionary({{0, "一"}, {1, "弐"}}));
    } else {
      EXPECT_FALSE(session.data.Exists("KEYWORD.BAK"));
      EXPECT_EQ(session.data.Read("KEYWORD.DAT"), cut);
    }
  }
}

TEST(UtilitySessionTest, AFirstRunWritesTheEditedDictionaryAndTheOptions) {
  // No files at all: both messages at start-up, both files at the end.
  Session session;
  session.keys.Key(' ').Key(' ');
  OpenUtilityMenu(session);
  ChooseItem(session, 1);
  session.keys.Key(KEY_ROLLUP).Key(KEY_UP).Type("最後").Key(KEY_CR).Key(KEY_ESC);
  ChooseItem(session, 4);
  session.keys.Key(KEY_RIGHT).Key(KEY_CR);
  LeaveBothMenus(session);
  RunToTheEnd(session);
  EXPECT_EQ(session.data.Read("KEYWORD.DAT"), Dictionary({{255, "最後"}}));
  EXPECT_EQ(session.data.Read("TOMEL.ENV"), std::string("\x00\x00\x01", 3));
}

// Edits that could be saved neither in KEYWORD.DAT nor in KEYWORD.NEW (a
// directory that may not be written) are lost: the run says which, and
// ends with the status of a file that could not be written.
TEST(UtilitySessionTest, EditsThatCouldBeSavedNowhereEndTheRunWithStatusThree) {
  Session session;
  testing::WriteQuietStartFiles(session.data);
  const std::string before = session.data.Read("KEYWORD.DAT");
  OpenUtilityMenu(session);
  ChooseItem(session, 1);
  session.keys.Key(KEY_TAB).Key(KEY_TAB).Keys("lost").Key(KEY_CR).Key(KEY_ESC);
  LeaveBothMenus(session);
  session.keys.Key(' ');  // the message of the dictionary that was not written
  const std::string dir = session.data.path();
  std::vector<std::string> owned = {dir};
  for (const char* name : {"KEYWORD.DAT", "TOMEL.ENV"}) owned.push_back(session.data.File(name));
  chmod(dir.c_str(), 0555);
  EXPECT_UNPRIVILEGED(owned, [&] {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(session.Run(), 3);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("could not be kept as KEYWORD.NEW either: the edits to keyword 3 are "
                          "lost."),
              std::string::npos)
        << errors;
  });
  chmod(dir.c_str(), 0700);
  EXPECT_EQ(session.data.Read("KEYWORD.DAT"), before);
  EXPECT_FALSE(session.data.Exists("KEYWORD.NEW"));
}

}  // namespace
}  // namespace tomel
