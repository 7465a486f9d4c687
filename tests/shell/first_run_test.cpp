// Whole runs that meet the dictionary and settings files at start-up and
// shutdown.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "support/screen_text.h"
#include "support/session.h"

namespace tomel {
namespace {

using testing::Session;
using testing::TrimmedRow;

const char* const kDictionaryMessage = "キーワード定義ファイルのエラーです。何かキーを押して下さい";
const char* const kSettingsMessage = "ファイルオープンエラー。何かキーを押して下さい";

std::string EmptyDictionary() {
  std::string file;
  for (int i = 0; i < 256; ++i) file += "\r\n";
  return file;
}

// The start-up listing stands above the message row while a message waits.
void ExpectListingAbove(const Console& c, const std::string& dir, const char* message) {
  EXPECT_EQ(TrimmedRow(c, 1), "Tomel Ver 0.80");
  EXPECT_EQ(TrimmedRow(c, 2), "タイトルファイル　 " + dir + "/BK_TITL.DAT");
  EXPECT_EQ(TrimmedRow(c, 8), "データファイルはありません.レコード数 0");
  EXPECT_EQ(TrimmedRow(c, 9), "Key word file read. " + dir + "/KEYWORD.DAT");
  EXPECT_EQ(TrimmedRow(c, MESSAGE_ROW), message);
}

TEST(FirstRunTest, BothMessagesUnderTheListingThenBothFilesWrittenAtExit) {
  Session session;
  const std::string dir = session.data.path();
  int checks = 0;
  session.keys
      .Then([&](const Console& c) {
        ExpectListingAbove(c, dir, kDictionaryMessage);
        ++checks;
      })
      .Keys(" ")
      .Then([&](const Console& c) {
        ExpectListingAbove(c, dir, kSettingsMessage);
        ++checks;
      })
      .Keys(" ")
      .Then([&](const Console& c) {
        EXPECT_NE(TrimmedRow(c, MESSAGE_ROW).find("書名、著者名などから検索を行います"),
                  std::string::npos);
        ++checks;
      })
      .Key(KEY_UP)
      .Key(KEY_CR);
  EXPECT_EQ(session.Run(), 0);
  EXPECT_EQ(checks, 3);
  EXPECT_EQ(session.data.Read("TOMEL.ENV"), std::string(3, '\0'));
  EXPECT_EQ(session.data.Read("KEYWORD.DAT"), EmptyDictionary());
  EXPECT_FALSE(session.data.Exists("KEYWORD.BAK"));

  // The next run starts quietly.
  Session second;
  second.data.Write("KEYWORD.DAT", session.data.Read("KEYWORD.DAT"));
  second.data.Write("TOMEL.ENV", session.data.Read("TOMEL.ENV"));
  second.keys.Key(KEY_UP).Key(KEY_CR);
  EXPECT_EQ(second.Run(), 0);
  EXPECT_EQ(second.keys.KeyWaits(), 2);
}

TEST(FirstRunTest, HangUpAtTheMainMenuWritesBothFilesToo) {
  Session session;
  session.keys.Keys("  ").HangUp();
  EXPECT_EQ(session.Run(), 0);
  EXPECT_EQ(session.data.Read("TOMEL.ENV"), std::string(3, '\0'));
  EXPECT_EQ(session.data.Read("KEYWORD.DAT"), EmptyDictionary());
}

TEST(FirstRunTest, HangUpWhileTheFirstMessageWaitsLeavesAGoodSettingsFile) {
  Session session;
  session.data.Write("TOMEL.ENV", std::string("\1\1\0", 3));
  session.keys
      .Then([](const Console& c) { EXPECT_EQ(TrimmedRow(c, MESSAGE_ROW), kDictionaryMessage); })
      .HangUp();
  EXPECT_EQ(session.Run(), 0);
  EXPECT_EQ(session.data.Read("TOMEL.ENV"), std::string("\1\1\0", 3));
  EXPECT_FALSE(session.data.Exists("KEYWORD.DAT"));
}

TEST(FirstRunTest, FilesOfAnyBytesDoNotStopTheStartUp) {
  std::mt19937 random(20261220);
  std::string noise(3 << 20, '\0');
  for (auto& b : noise) b = static_cast<char>(random());
  struct Case {
    const char* what;
    std::string dictionary;
    std::string settings;
  } cases[] = {
      {"noise", noise, noise},
      {"no line end at all", std::string(2 << 20, 'k'), std::string(100000, '\1')},
      {"NULs", std::string(1 << 20, '\0'), std::string(3, '\0')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Session session;
    session.data.Write("KEYWORD.DAT", c.dictionary);
    session.data.Write("TOMEL.ENV", c.settings);
    // One message: the first line is too long.
    session.keys.Keys(" ").Key(KEY_UP).Key(KEY_CR);
    EXPECT_EQ(session.Run(), 0);
    EXPECT_EQ(session.keys.KeysLeft(), 0u);
    // Nothing was edited: both files stay as they were.
    EXPECT_EQ(session.data.Read("KEYWORD.DAT"), c.dictionary);
    EXPECT_EQ(session.data.Read("TOMEL.ENV"), c.settings);
  }

  Session session;
  std::filesystem::create_directory(session.data.File("KEYWORD.DAT"));
  std::filesystem::create_directory(session.data.File("TOMEL.ENV"));
  // Two messages at start-up, the menu; nothing was changed, so nothing is
  // written and the directories stay.
  session.keys.Keys("  ").Key(KEY_UP).Key(KEY_CR);
  EXPECT_EQ(session.Run(), 0);
  EXPECT_EQ(session.keys.KeysLeft(), 0u);
  EXPECT_EQ(session.keys.KeyWaits(), 4);
  EXPECT_TRUE(std::filesystem::is_directory(session.data.File("KEYWORD.DAT")));
  EXPECT_TRUE(std::filesystem::is_directory(session.data.File("TOMEL.ENV")));
}

TEST(FirstRunTest, HangUpWhileAShutdownMessageWaitsStillWritesTheSettings) {
  Session session;
  int checks = 0;
  session.keys.Keys("  ")
      .Then([&session](const Console&) {
        // The dictionary was missing at start-up; what stands in its place
        // at shutdown is not written over, and that is said.
        std::filesystem::create_directory(session.data.File("KEYWORD.DAT"));
      })
      .Key(KEY_UP)
      .Key(KEY_CR)
      .Then([&](const Console& c) {
        EXPECT_EQ(TrimmedRow(c, MESSAGE_ROW), kDictionaryMessage);
        // The console is given back before the files are written, the front
        // end after.
        EXPECT_FALSE(c.KeyAssignmentInstalled());
        EXPECT_TRUE(c.CursorVisible());
        EXPECT_EQ(session.fep.Calls().back(), "init");
        ++checks;
      })
      .HangUp();
  EXPECT_EQ(session.Run(), 0);
  EXPECT_EQ(checks, 1);
  EXPECT_TRUE(session.keys.Finished());
  EXPECT_EQ(session.fep.Calls().back(), "term");
  EXPECT_EQ(session.data.Read("TOMEL.ENV"), std::string(3, '\0'));
  EXPECT_TRUE(std::filesystem::is_directory(session.data.File("KEYWORD.DAT")));
}

}  // namespace
}  // namespace tomel
