/*
 * Loads and saves the three option bytes of TOMEL.ENV in a temporary directory and compares them
 * with state.settings. SaveSettings writes only while settings.unchanged is 0, so the tests clear
 * that flag by hand where a confirmed option screen would. A message waits for a key, so its check
 * and the answering space are queued before the call that shows it.
 */
#include "keywords/settings_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "keywords/failing_files.h"
#include "support/screen_text.h"
#include "support/scripted_backend.h"
#include "support/session.h"
#include "support/test_run.h"

namespace tomel {
namespace {

using testing::DirectoryNames;
using testing::FailingFiles;
using testing::ScriptedBackend;
using testing::TempDir;
using testing::TrimmedRow;
using Names = std::vector<std::string>;

// Reads that leave junk in the buffer beyond the bytes they return, as a
// buffer on the stack may hold.
class JunkBeyondReads : public FailingFiles {
 public:
  ssize_t PRead(int fd, void* buffer, std::size_t size, off_t offset) override {
    // The fill comes first because the real read overwrites only the bytes it returns. A loader
    // that ignored the returned count would take 0xEE for an option the file lacks, where 0 is
    // expected.
    std::memset(buffer, 0xEE, size);
    return FailingFiles::PRead(fd, buffer, size, offset);
  }
};

class SettingsFileTest : public ::testing::Test, public testing::TestRun {
 protected:
  std::string Path() const { return dir.File("TOMEL.ENV"); }
  void ExpectMessage() {
    keys.Then([](const Console& c) {
      EXPECT_EQ(TrimmedRow(c, MESSAGE_ROW), "ファイルオープンエラー。何かキーを押して下さい");
    });
    keys.Keys(" ");
  }
  void Load(FileOps& ops = SystemFiles()) { LoadSettings(state, Path(), ops); }
  void Save(FileOps& ops = SystemFiles()) { SaveSettings(state, Path(), ops); }
  std::string Options() const {
    // The braces build a string of exactly three characters, so zero bytes count too; the order is
    // that of the file: date, case, width.
    return {static_cast<char>(state.settings.date_option),
            static_cast<char>(state.settings.case_option),
            static_cast<char>(state.settings.width_option)};
  }

  TempDir dir;
};

TEST_F(SettingsFileTest, MissingFileShowsTheMessageAndIsCreatedAllOn) {
  ExpectMessage();
  Load();
  EXPECT_EQ(keys.KeyWaits(), 1);
  EXPECT_EQ(Options(), std::string(3, '\0'));
  // With no file the flag is 0 at once, so the first Save creates TOMEL.ENV although nothing was
  // confirmed.
  EXPECT_EQ(state.settings.unchanged, 0);
  Save();
  EXPECT_EQ(dir.Read("TOMEL.ENV"), std::string(3, '\0'));
  EXPECT_EQ(DirectoryNames(dir.path()), Names{"TOMEL.ENV"});
}

TEST_F(SettingsFileTest, ShortAndLongFilesAreReadAndRewrittenOnlyWhenConfirmed) {
  struct Case {
    std::string file;
    std::string options;
  } cases[] = {
      {std::string(1, '\1'), std::string("\1\0\0", 3)},
      {std::string("\1\1\0\7", 4), std::string("\1\1\0", 3)},
      {std::string("\2\1\xff", 3), std::string("\2\1\xff", 3)},  // other values kept as read
      // A third byte that is not in the file is no byte of the buffer.
      {std::string("\1\1", 2), std::string("\1\1\0", 3)},
      {"", std::string(3, '\0')},
  };
  JunkBeyondReads junk;
  for (const auto& c : cases) {
    dir.Write("TOMEL.ENV", c.file);
    Load(junk);
    EXPECT_EQ(Options(), c.options);
    EXPECT_EQ(state.settings.unchanged, 1);
    // The flag is still 1 here, so a file of one byte stays one byte long. The second Save, with
    // the flag at 0, pads it to 1, 0, 0 and cuts the four-byte file to three.
    Save();
    EXPECT_EQ(dir.Read("TOMEL.ENV"), c.file);
    state.settings.unchanged = 0;  // an option screen was confirmed
    Save();
    EXPECT_EQ(dir.Read("TOMEL.ENV"), c.options);
  }
  EXPECT_EQ(keys.KeyWaits(), 0);
}

TEST_F(SettingsFileTest, FailedWriteIsReportedAndLeavesTheOldFile) {
  for (auto step : {FailingFiles::kCreate, FailingFiles::kWrite, FailingFiles::kFsync,
                    FailingFiles::kClose, FailingFiles::kRename}) {
    SCOPED_TRACE(step);
    dir.Write("TOMEL.ENV", std::string("\1\1\1", 3));
    Load();
    // OPTION_ON is stored as 0, so a save that got through would differ from the old 1, 1, 1 in
    // its first byte.
    state.settings.date_option = OPTION_ON;
    state.settings.unchanged = 0;
    FailingFiles ops(step);
    int waits = keys.KeyWaits();
    ExpectMessage();
    Save(ops);
    EXPECT_EQ(keys.KeyWaits() - waits, 1);
    EXPECT_EQ(dir.Read("TOMEL.ENV"), std::string("\1\1\1", 3));
    EXPECT_EQ(DirectoryNames(dir.path()), Names{"TOMEL.ENV"});
  }
}

TEST_F(SettingsFileTest, DirectoryInTheWayIsNoFile) {
  std::filesystem::create_directory(Path());
  ExpectMessage();
  Load();
  // Unlike a missing file, a directory leaves the flag at 1, so the first Save stays silent and
  // only the confirmed one shows the message.
  EXPECT_EQ(state.settings.unchanged, 1);
  EXPECT_TRUE(state.settings.file_kept);
  Save();  // nothing changed: nothing to say
  EXPECT_EQ(keys.KeyWaits(), 1);
  state.settings.unchanged = 0;  // an option screen was confirmed
  ExpectMessage();
  Save();
  EXPECT_TRUE(std::filesystem::is_directory(Path()));
  EXPECT_EQ(DirectoryNames(dir.path()), Names{"TOMEL.ENV"});
  EXPECT_EQ(keys.KeyWaits(), 2);
}

TEST_F(SettingsFileTest, LinkedFileIsReplacedWhereItLies) {
  std::filesystem::create_directory(dir.File("elsewhere"));
  dir.Write("elsewhere/REAL.ENV", std::string(3, '\1'));
  std::filesystem::create_symlink(dir.File("elsewhere/REAL.ENV"), Path());
  Load();
  state.settings.case_option = OPTION_ON;
  state.settings.unchanged = 0;
  Save();
  // A rename over the link itself would turn it into a plain file and leave REAL.ENV with its old
  // bytes.
  EXPECT_TRUE(std::filesystem::is_symlink(Path()));
  EXPECT_EQ(dir.Read("elsewhere/REAL.ENV"), std::string("\1\0\1", 3));
  EXPECT_EQ(DirectoryNames(dir.File("elsewhere")), Names{"REAL.ENV"});
}

}  // namespace
}  // namespace tomel
