/*
 * Runs whole sessions against a temporary data directory and checks what start-up prints and what
 * shutdown gives back. The data files are written before Run, since start-up looks at them, and
 * the keys are queued before it too. Up and Enter at the main menu choose its last item, which is
 * how these runs end unless the input hangs up.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "console/codec.h"
#include "support/screen_text.h"
#include "support/session.h"

namespace tomel {
namespace {

using testing::Session;
using testing::TrimmedRow;

// Full-width spaces pad the labels to nine characters, and one plain space follows, so the paths
// line up. The directory is passed without a slash at its end.
std::string ExpectedFileLines(const std::string& dir) {
  return "タイトルファイル　 " + dir + "/BK_TITL.DAT\n" +
         "作者名ファイル　　 " + dir + "/BK_AUTH.DAT\n" +
         "出版社ファイル　　 " + dir + "/BK_PUBL.DAT\n" +
         "ＩＳＢＮファイル　 " + dir + "/BK_ISBN.DAT\n" +
         "キーワードファイル " + dir + "/BK_KEY.DAT\n" +
         "ノートファイル　　 " + dir + "/BK_NOTE.DAT\n";
}

TEST(StartUpTest, ListingWithoutTitleFileSaysSoBeforeTheCount) {
  Session session;
  testing::WriteQuietStartFiles(session.data);
  session.keys.Key(KEY_UP).Key(KEY_CR);
  EXPECT_EQ(session.Run(), 0);
  const std::string dir = session.data.path();
  // Compared whole, so order and line ends count: the notice about missing data runs straight on
  // into the count, and the last line has no newline.
  EXPECT_EQ(session.listing, "Tomel Ver 0.80\n" + ExpectedFileLines(dir) +
                                 "データファイルはありません.レコード数 0\n"
                                 "Key word file read. " + dir + "/KEYWORD.DAT");
}

TEST(StartUpTest, CountIsTheTitleFileLengthOverSixty) {
  struct Case {
    std::size_t bytes;
    // Only whole records count: 59 / 60 gives 0 and 125 / 60 gives 2. An empty title file is still
    // present, so the notice must not appear even for 0 bytes.
    std::string count_line;
  } cases[] = {{0, "レコード数 0"}, {59, "レコード数 0"}, {125, "レコード数 2"}, {600, "レコード数 10"}};
  for (const auto& c : cases) {
    Session session;
    testing::WriteQuietStartFiles(session.data);
    session.data.Write("BK_TITL.DAT", std::string(c.bytes, 'x'));
    session.keys.Key(KEY_UP).Key(KEY_CR);
    EXPECT_EQ(session.Run(), 0);
    // The text on both sides pins the complete count line, so a longer number cannot match by its
    // first digits.
    EXPECT_NE(session.listing.find("BK_NOTE.DAT\n" + c.count_line + "\nKey word file read."),
              std::string::npos)
        << session.listing;
    EXPECT_EQ(session.listing.find("データファイルはありません."), std::string::npos);
  }
}

TEST(StartUpTest, ListingAlsoReachesTheScreenUntilItIsCleared) {
  Session session;
  testing::WriteQuietStartFiles(session.data);
  // A directory where the title file should be cannot be read as one; nor
  // can a named pipe, which must not make start-up wait.
  std::filesystem::create_directory(session.data.File("BK_TITL.DAT"));
  mkfifo(session.data.File("BK_AUTH.DAT").c_str(), 0600);
  bool seen_menu = false;
  session.keys
      .Then([&](const Console& console) {
        // The main menu cleared the listing away.
        EXPECT_EQ(TrimmedRow(console, 6).find("メインメニュー"), 31u);
        // Row 4 held the publisher file's line while the listing stood.
        EXPECT_EQ(TrimmedRow(console, 4), "");
        seen_menu = true;
      })
      .Key(KEY_UP)
      .Key(KEY_CR);
  EXPECT_EQ(session.Run(), 0);
  EXPECT_TRUE(seen_menu);
  EXPECT_NE(session.listing.find("データファイルはありません.レコード数 0"), std::string::npos);
}

TEST(StartUpTest, ConsoleAndFrontEndAreGivenBackAtShutdown) {
  Session session;
  testing::WriteQuietStartFiles(session.data);
  session.keys
      .Then([](const Console& console) {
        EXPECT_TRUE(console.KeyAssignmentInstalled());
        EXPECT_FALSE(console.CursorVisible());
      })
      .Key(KEY_UP)
      .Key(KEY_CR);
  EXPECT_EQ(session.Run(), 0);
  EXPECT_TRUE(session.keys.Finished());
  // With two calls or more, front and back exist and are different calls.
  ASSERT_GE(session.fep.Calls().size(), 2u);
  EXPECT_EQ(session.fep.Calls().front(), "init");
  EXPECT_EQ(session.fep.Calls().back(), "term");
  EXPECT_FALSE(session.fep.IsOn());
}

// No item is chosen here: the input ends with the second one selected, and the run must still
// return 0 and close the front end last.
TEST(StartUpTest, HangUpAtTheMenuShutsDownInOrder) {
  Session session;
  testing::WriteQuietStartFiles(session.data);
  session.keys.Key(KEY_DOWN).HangUp();
  EXPECT_EQ(session.Run(), 0);
  EXPECT_TRUE(session.keys.Finished());
  EXPECT_EQ(session.fep.Calls().back(), "term");
}

}  // namespace
}  // namespace tomel
