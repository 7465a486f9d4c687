// Whole runs of the program that register books through the main menu.
#include <gtest/gtest.h>

#include <filesystem>

#include "console/codec.h"
#include "support/screen_text.h"
#include "support/session.h"

namespace tomel {
namespace {

using testing::ColorAt;
using testing::Session;
using testing::SpanText;
using testing::TrimmedRow;

const char* const kRecordFiles[6] = {"BK_TITL.DAT", "BK_AUTH.DAT", "BK_PUBL.DAT",
                                     "BK_ISBN.DAT", "BK_KEY.DAT",  "BK_NOTE.DAT"};

// A text field as the files hold it for a fresh book: the text, then zeros.
std::string Field(std::string_view utf8, std::size_t width) {
  std::string bytes = Utf8ToSjis(utf8);
  bytes.resize(width, '\0');
  return bytes;
}

// A dictionary with three named slots among 256 lines.
void WriteStartFiles(Session& session) {
  testing::WriteQuietStartFiles(session.data);
  std::string dictionary = Utf8ToSjis("小説") + "\r\n\r\n" + Utf8ToSjis("文学") + "\r\n";
  for (int i = 3; i < 256; ++i) dictionary += "\r\n";
  session.data.Write("KEYWORD.DAT", dictionary);
}

void OpenRegistration(Session& s) { s.keys.Key(KEY_DOWN).Key(KEY_CR); }
void LeaveProgram(Session& s) { s.keys.Key(KEY_UP).Key(KEY_CR); }
// Checks that the main menu is back, then chooses 終了.
void LeaveFromTheMenu(Session& s) {
  s.keys.Then([](const Console& c) { EXPECT_EQ(SpanText(c, 32, 6, 14), "メインメニュー"); });
  LeaveProgram(s);
}
void ExpectNoRecordFiles(const Session& s) {
  for (const char* name : kRecordFiles) EXPECT_FALSE(s.data.Exists(name)) << name;
}

// Registers 吾輩は猫である from the main menu and comes back to it.
void ScriptFirstBook(Session& s) {
  OpenRegistration(s);
  s.keys.Then([](const Console& c) {
    EXPECT_EQ(SpanText(c, 1, 1, 14), "書籍データ登録");
    EXPECT_EQ(ColorAt(c, 1, 1), COLOR_TITLE);
    EXPECT_EQ(SpanText(c, 44, 9, 4), "2026");
    EXPECT_EQ(TrimmedRow(c, 21), "          登録日 2026年 12月 20日");
  });
  s.keys.Type("吾輩は猫である").Key(KEY_CR);
  s.keys.Type("夏目漱石").Key(KEY_CR).Key(KEY_CR).Key(KEY_CR);
  s.keys.Type("新潮社").Key(KEY_CR);
  s.keys.Key(KEY_HOME).Keys("1905").Key(KEY_CR);
  s.keys.Keys("4101010013").Key(KEY_CR);
  // Keyword 1: slot 2 (文学); keyword 2: slot 0 (小説); then on to the notes.
  s.keys.Key(KEY_CR).Key(KEY_DOWN).Key(KEY_CR);
  s.keys.Key(KEY_CR).Key(KEY_CR).Key(KEY_TAB);
  s.keys.Type("初版").Key(KEY_CR).Key(KEY_TAB);
  s.keys.Key(KEY_CR).Keys("Y");
  s.keys.Then([](const Console& c) {
    EXPECT_EQ(SpanText(c, 50, 1, 6), "     1");
    for (int col = 50; col <= 55; ++col) EXPECT_EQ(ColorAt(c, col, 1), COLOR_TITLE) << col;
    EXPECT_EQ(TrimmedRow(c, 24), "データ保存終了しました.何かキーを押して下さい.");
    EXPECT_EQ(TrimmedRow(c, 11), "キーワード 文学                  小説");
    EXPECT_EQ(SpanText(c, 62, 9, 13), "4-10101-001-3");
  });
  s.keys.Key(' ');
  s.keys.Then([](const Console& c) { EXPECT_EQ(SpanText(c, 32, 6, 14), "メインメニュー"); });
}

TEST(RegistrationSessionTest, RegistersABookIntoTheSixFiles) {
  Session session;
  WriteStartFiles(session);
  ScriptFirstBook(session);
  LeaveProgram(session);
  ASSERT_EQ(session.Run(), 0);
  EXPECT_EQ(session.keys.KeysLeft(), 0u);

  const auto& d = session.data;
  EXPECT_EQ(d.Read("BK_TITL.DAT"), Field("吾輩は猫である", 60));
  EXPECT_EQ(d.Read("BK_AUTH.DAT"), Field("夏目漱石", 32) + std::string(64, '\0'));
  EXPECT_EQ(d.Read("BK_PUBL.DAT"), Field("新潮社", 24) + std::string("\x71\x07", 2));
  EXPECT_EQ(d.Read("BK_ISBN.DAT"), "4101010013");
  EXPECT_EQ(d.Read("BK_KEY.DAT"), std::string("\x02\x00\xFF\xFF\xFF\xFF", 6));
  EXPECT_EQ(d.Read("BK_NOTE.DAT"), Field("初版", 60) + std::string(6 * 60, '\0') +
                                       Field("登録日 2026年 12月 20日", 60));
}

TEST(RegistrationSessionTest, ASecondRunCountsTheBookAndAppendsTheNext) {
  Session first;
  WriteStartFiles(first);
  ScriptFirstBook(first);
  LeaveProgram(first);
  ASSERT_EQ(first.Run(), 0);

  Session second;
  for (const char* name : kRecordFiles) second.data.Write(name, first.data.Read(name));
  second.data.Write("KEYWORD.DAT", first.data.Read("KEYWORD.DAT"));
  second.data.Write("TOMEL.ENV", first.data.Read("TOMEL.ENV"));
  second.clock.Set(Date{2027, 1, 5});
  OpenRegistration(second);
  // The title, then ESC to the cancel button and up to the register button.
  second.keys.Keys("Second").Key(KEY_CR).Key(KEY_ESC).Key(KEY_UP).Key(KEY_CR).Keys("y");
  second.keys.Then([](const Console& c) { EXPECT_EQ(SpanText(c, 50, 1, 6), "     2"); });
  second.keys.Key(KEY_CR);
  LeaveProgram(second);
  ASSERT_EQ(second.Run(), 0);
  EXPECT_NE(second.listing.find("レコード数 1"), std::string::npos) << second.listing;

  const auto& d = second.data;
  const std::size_t sizes[6] = {60, 96, 26, 10, 6, 480};
  for (int i = 0; i < 6; ++i) {
    std::string bytes = d.Read(kRecordFiles[i]);
    ASSERT_EQ(bytes.size(), 2 * sizes[i]) << kRecordFiles[i];
    EXPECT_EQ(bytes.substr(0, sizes[i]), first.data.Read(kRecordFiles[i])) << kRecordFiles[i];
  }
  EXPECT_EQ(d.Read("BK_TITL.DAT").substr(60), Field("Second", 60));
  EXPECT_EQ(d.Read("BK_PUBL.DAT").substr(26 + 24), std::string("\xEB\x07", 2));  // 2027
  EXPECT_EQ(d.Read("BK_ISBN.DAT").substr(10), std::string(10, '\0'));
  EXPECT_EQ(d.Read("BK_KEY.DAT").substr(6), std::string(6, '\xFF'));
  EXPECT_EQ(d.Read("BK_NOTE.DAT").substr(480 + 7 * 60), Field("登録日 2027年  1月  5日", 60));
}

TEST(RegistrationSessionTest, EmptyTitleIsRefusedAtSavingAndNothingIsWritten) {
  Session session;
  WriteStartFiles(session);
  OpenRegistration(session);
  session.keys.Key(KEY_CR).Keys("Author").Key(KEY_CR);  // an author, but no title
  for (int i = 0; i < 6; ++i) session.keys.Key(KEY_TAB);  // ... to the register button
  session.keys.Key(KEY_CR).Keys("y");
  session.keys.Then([](const Console& c) {
    EXPECT_EQ(TrimmedRow(c, 24),
              "データが入力されていません。登録を中止します。何かキーを押して下さい");
    EXPECT_EQ(SpanText(c, 50, 1, 6), "      ");  // no registration number
  });
  session.keys.Key(' ');
  LeaveFromTheMenu(session);
  ASSERT_EQ(session.Run(), 0);
  ExpectNoRecordFiles(session);
}

TEST(RegistrationSessionTest, CancelledFormWritesNothing) {
  Session session;
  WriteStartFiles(session);
  OpenRegistration(session);
  session.keys.Keys("Title").Key(KEY_CR).Keys("Someone").Key(KEY_ESC);
  session.keys.Then([](const Console& c) {
    EXPECT_EQ(ColorAt(c, 57, 23), COLOR_SELECTED);  // ESC only moved the focus
  });
  session.keys.Key(KEY_CR);
  LeaveFromTheMenu(session);
  ASSERT_EQ(session.Run(), 0);
  ExpectNoRecordFiles(session);
}

TEST(RegistrationSessionTest, FailedSaveShowsItsMessageAndNoCompletion) {
  Session session;
  WriteStartFiles(session);
  // A directory where the author file should be: the save cannot open it.
  std::filesystem::create_directory(session.data.File("BK_AUTH.DAT"));
  OpenRegistration(session);
  session.keys.Keys("Title").Key(KEY_CR).Key(KEY_ESC).Key(KEY_UP).Key(KEY_CR).Keys("y");
  session.keys.Then([](const Console& c) {
    EXPECT_EQ(TrimmedRow(c, 24), "ファイルオープンエラー。何かキーを押して下さい");
    EXPECT_EQ(SpanText(c, 50, 1, 6), "      ");
  });
  session.keys.Key(' ');
  // Straight back to the main menu: no completion message waits for a key.
  LeaveFromTheMenu(session);
  ASSERT_EQ(session.Run(), 0);
  EXPECT_EQ(session.keys.KeysLeft(), 0u);
}

}  // namespace
}  // namespace tomel
