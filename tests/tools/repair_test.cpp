// tomel check --repair and the roll-back of an interrupted save, on the
// damage a catalogue meets: whatever they mend, every byte that was in the
// directory is still in a file of it afterwards, and the books that the
// title file counts stay.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "store/interrupted_save.h"
#include "store/store_fixture.h"
#include "support/unprivileged.h"
#include "tools/catalogue_fixture.h"
#include "tools/tool_run.h"

namespace tomel {
namespace {

using testing::RawBook;
using testing::RunTool;
using testing::Snapshot;
using testing::TempDir;
using Files = std::map<std::string, std::string>;

std::vector<RawBook> ThreeBooks() {
  std::vector<RawBook> books(3);
  const char* const titles[] = {"吾輩は猫である", "坊っちゃん", "こころ"};
  for (int i = 0; i < 3; ++i) {
    books[i].title = titles[i];
    books[i].authors[0] = "夏目漱石";
    books[i].publisher = "新潮社";
    books[i].year = static_cast<int16_t>(1990 + i);
    books[i].keywords[0] = 0;
    books[i].notes[0] = "初版";
  }
  return books;
}

// Every file of before is in after: under its name, as it was or filled
// up; cut, with the rest in another file; or whole under another name.
void ExpectEveryByteKept(const Files& before, const Files& after, const std::string& label) {
  auto somewhere = [&](const std::string& bytes, const std::string& except) {
    for (const auto& [name, content] : after)
      if (name != except && content == bytes) return true;
    return false;
  };
  for (const auto& [name, bytes] : before) {
    if (bytes.empty()) continue;
    const auto it = after.find(name);
    if (it != after.end()) {
      const std::string& now = it->second;
      if (now.compare(0, bytes.size(), bytes) == 0) continue;
      if (bytes.compare(0, now.size(), now) == 0 && somewhere(bytes.substr(now.size()), name))
        continue;
    }
    EXPECT_TRUE(somewhere(bytes, name)) << label << ": the bytes of " << name << " are gone";
  }
}

class RepairTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each case of a table starts from the same catalogue, alone.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      std::filesystem::remove_all(entry.path());
    testing::WriteCatalogue(dir, ThreeBooks());
    testing::WriteDictionary(dir, {"小説", "詩", "全集"});
    export_before = RunTool({"export", dir.path()}).out;
  }

  // A save of book n (APPEND_RECORD: a fourth book) stopped once all six
  // files hold it, before its journal is removed.
  // A save of book n (APPEND_RECORD: a fourth book) stopped before its
  // journal is removed.
  void InterruptSave(int32_t n) {
    testing::InterruptSave(dir.path() + "/", 3, n);
    ASSERT_TRUE(dir.Exists("TOMEL.JNL"));
  }

  TempDir dir;
  std::string export_before;
};

struct RecordDamage {
  const char* name;
  std::function<void(const TempDir&)> apply;
  const char* repaired;  // a line of the repair's report
};

TEST_F(RepairTest, ShortAndMissingFilesAreFilledSoEveryBookStays) {
  const RecordDamage cases[] = {
      {"missing keyword file", [](const TempDir& d) { d.Remove("BK_KEY.DAT"); },
       "repaired: BK_KEY.DAT: made, 3 empty records added up to 3 books"},
      {"note file a record short",
       [](const TempDir& d) { d.Write("BK_NOTE.DAT", d.Read("BK_NOTE.DAT").substr(0, 960)); },
       "repaired: BK_NOTE.DAT: 1 empty record added up to 3 books"},
      {"torn record in a middle file",
       [](const TempDir& d) { d.Write("BK_PUBL.DAT", d.Read("BK_PUBL.DAT").substr(0, 52 + 10)); },
       "repaired: BK_PUBL.DAT: a torn record completed, 0 empty records added up to 3 books"},
      {"empty author file", [](const TempDir& d) { d.Write("BK_AUTH.DAT", ""); },
       "repaired: BK_AUTH.DAT: 3 empty records added up to 3 books"},
      {"torn tail of the title file",
       [](const TempDir& d) { d.Write("BK_TITL.DAT", d.Read("BK_TITL.DAT") + "torn"); },
       "repaired: BK_TITL.DAT: a torn record of 4 bytes moved to BK_TITL.CUT"},
      {"bytes beyond the count",
       [](const TempDir& d) { d.Write("BK_ISBN.DAT", d.Read("BK_ISBN.DAT") + "4101010013x"); },
       "repaired: BK_ISBN.DAT: 1 record and a torn record of 1 byte moved to BK_ISBN.CUT"},
  };
  for (const RecordDamage& c : cases) {
    SetUp();
    c.apply(dir);
    const std::string shown = RunTool({"export", dir.path()}).out;
    const Files before = Snapshot(dir);
    auto r = RunTool({"check", "--repair", dir.path()});
    EXPECT_EQ(r.status, 0) << c.name << "\n" << r.out;
    EXPECT_NE(r.out.find(std::string(c.repaired) + "\n"), std::string::npos) << c.name << "\n"
                                                                             << r.out;
    ExpectEveryByteKept(before, Snapshot(dir), c.name);
    EXPECT_EQ(RunTool({"check", dir.path()}).status, 0) << c.name;
    // The books as the program showed them before the repair.
    EXPECT_EQ(RunTool({"export", dir.path()}).out, shown) << c.name;
    for (int i = 0; i < RECORD_FILES; ++i)
      EXPECT_EQ(dir.Read(testing::kRecordFiles[i]).size(), 3u * RECORD_SIZES[i])
          << c.name << ": " << testing::kRecordFiles[i];
  }
}

TEST_F(RepairTest, DamagedJournalIsKeptAsideAndNeverRemoved) {
  struct JournalDamage {
    const char* name;
    std::function<std::string(const std::string&)> damage;
    const char* covers;
  };
  const JournalDamage cases[] = {
      {"one byte changed",
       [](std::string j) {
         j[j.size() / 2] = static_cast<char>(j[j.size() / 2] ^ 0x20);
         return j;
       },
       " (book 2)"},
      {"cut in half", [](const std::string& j) { return j.substr(0, j.size() / 2); }, " (book 2)"},
      {"empty", [](const std::string&) { return std::string(); }, ""},
      {"garbage", [](const std::string&) { return std::string(500, '\x5C'); }, ""},
      {"over its size limit", [](const std::string& j) { return j + std::string(70000, 'x'); },
       " (book 2)"},
  };
  for (const JournalDamage& c : cases) {
    SetUp();
    InterruptSave(1);
    const std::string journal = c.damage(dir.Read("TOMEL.JNL"));
    dir.Write("TOMEL.JNL", journal);
    // The note file also lost its last record meanwhile.
    dir.Write("BK_NOTE.DAT", dir.Read("BK_NOTE.DAT").substr(0, 960));
    const Files before = Snapshot(dir);

    // Nothing else changes anything while it stands.
    auto e = RunTool({"export", dir.path()});
    EXPECT_EQ(e.status, 3) << c.name;
    EXPECT_NE(e.err.find("damaged"), std::string::npos) << c.name << "\n" << e.err;
    EXPECT_EQ(RunTool({"check", dir.path()}).status, 1) << c.name;
    EXPECT_EQ(Snapshot(dir), before) << c.name;

    auto r = RunTool({"check", "--repair", dir.path()});
    EXPECT_EQ(r.status, 1) << c.name << "\n" << r.out;
    EXPECT_NE(r.out.find("kept: TOMEL.JNL, the damaged journal of an interrupted save" +
                         std::string(c.covers) + ", is kept as TOMEL.JBK\n"),
              std::string::npos)
        << c.name << "\n"
        << r.out;
    EXPECT_NE(r.out.find("TOMEL.JBK: the damaged journal of an interrupted save"),
              std::string::npos)
        << c.name << "\n"
        << r.out;
    EXPECT_FALSE(dir.Exists("TOMEL.JNL")) << c.name;
    EXPECT_EQ(dir.Read("TOMEL.JBK"), journal) << c.name;
    ExpectEveryByteKept(before, Snapshot(dir), c.name);
    EXPECT_EQ(dir.Read("BK_NOTE.DAT").size(), 3u * 480) << c.name;
    EXPECT_EQ(RunTool({"check", dir.path()}).status, 0) << c.name;
  }
}

TEST_F(RepairTest, RollBackKeepsBytesWrittenAfterTheSavesOwnRecord) {
  for (const bool by_check : {true, false}) {
    SetUp();
    const Files saved = Snapshot(dir);
    InterruptSave(APPEND_RECORD);
    // Another writer appended after the interrupted book.
    const std::string extra = std::string(60, 'E') + "tail";
    dir.Write("BK_TITL.DAT", dir.Read("BK_TITL.DAT") + extra);
    if (by_check) {
      auto r = RunTool({"check", "--repair", dir.path()});
      EXPECT_EQ(r.status, 0) << r.out;
      EXPECT_NE(r.out.find("repaired: the bytes beyond the file's old end (the interrupted "
                           "save's unfinished records, or bytes written after it) moved to "
                           "BK_TITL.CUT\n"),
                std::string::npos)
          << r.out;
      EXPECT_NE(r.out.find("repaired: the interrupted save (book 4) was undone\n"),
                std::string::npos)
          << r.out;
    } else {
      // Any tool undoes it first, as a full-screen start does.
      auto r = RunTool({"search", "--title", "猫", dir.path()});
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_NE(r.err.find("kept as " + dir.path() + "/BK_TITL.CUT"), std::string::npos) << r.err;
    }
    // The interrupted book and what came after it: nothing is cut without
    // a copy.
    const std::string titles = dir.Read("BK_TITL.CUT");
    ASSERT_EQ(titles.size(), 60 + extra.size());
    EXPECT_EQ(titles.substr(60), extra);
    EXPECT_EQ(dir.Read("BK_NOTE.CUT").size(), 480u);
    EXPECT_FALSE(dir.Exists("TOMEL.JNL"));
    for (const char* file : testing::kRecordFiles) EXPECT_EQ(dir.Read(file), saved.at(file));
  }
}

TEST_F(RepairTest, AnythingAtTheJournalsNameStopsTheRepairOfRecordFiles) {
  const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> cases = {
      {"dangling link",
       [](const std::string& p) { ASSERT_EQ(symlink("/nonexistent/TOMEL.JNL", p.c_str()), 0); }},
      {"directory", [](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0700), 0); }},
      {"named pipe", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
  };
  for (const auto& [name, make] : cases) {
    SetUp();
    dir.Write("BK_NOTE.DAT", dir.Read("BK_NOTE.DAT").substr(0, 960) + "torn");
    make(dir.File("TOMEL.JNL"));
    const Files before = Snapshot(dir);
    auto c = RunTool({"check", dir.path()});
    EXPECT_NE(c.status, 0) << name;
    EXPECT_NE(c.out.find("TOMEL.JNL: something other than a journal stands there"),
              std::string::npos)
        << name << "\n"
        << c.out;
    auto r = RunTool({"check", "--repair", dir.path()});
    EXPECT_NE(r.status, 0) << name;
    EXPECT_NE(r.out.find("not repaired: TOMEL.JNL is no journal that can be read"),
              std::string::npos)
        << name << "\n"
        << r.out;
    EXPECT_EQ(Snapshot(dir), before) << name;
  }
}

// A record file replaced by a directory cannot be read: trouble, not a
// verdict on the books.
TEST_F(RepairTest, RecordFileThatIsADirectoryIsTrouble) {
  dir.Remove("BK_AUTH.DAT");
  ASSERT_EQ(mkdir(dir.File("BK_AUTH.DAT").c_str(), 0700), 0);
  auto r = RunTool({"check", dir.path()});
  EXPECT_EQ(r.status, 3) << r.out;
  EXPECT_NE(r.out.find("BK_AUTH.DAT: cannot be read"), std::string::npos) << r.out;
}

// In a directory that may not be written, the files can still be put back
// in place; only the journal's removal fails, and the report says just that.
TEST_F(RepairTest, ReadOnlyDirectorySaysTheSaveWasUndoneAndTheJournalStays) {
  InterruptSave(1);
  std::vector<std::string> paths = {dir.path(), dir.File("TOMEL.JNL")};
  for (const char* file : testing::kRecordFiles) paths.push_back(dir.File(file));
  const std::string path = dir.path();
  EXPECT_UNPRIVILEGED(paths, [&] {
    ASSERT_EQ(chmod(path.c_str(), 0500), 0);
    auto r = RunTool({"check", "--repair", path});
    chmod(path.c_str(), 0700);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.out.find("repaired: the interrupted save (book 2) was undone\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("not repaired: TOMEL.JNL could not be removed"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("could not be undone"), std::string::npos) << r.out;
  });
  chmod(path.c_str(), 0700);
  EXPECT_EQ(RunTool({"export", path}).out, export_before);
}

}  // namespace
}  // namespace tomel
