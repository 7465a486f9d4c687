// What tomel check --repair refuses, and how it leaves nothing half made:
// record files that are links or one file, a title file that counts far
// more books than the others, a repair that does not fit on the disk, a
// fill-up or a copy aside that fails on a full disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "store/record_files.h"
#include "store/store_fixture.h"
#include "support/child_run.h"
#include "support/recording_files.h"
#include "support/small_disk.h"
#include "tools/catalogue_fixture.h"
#include "tools/catalogue_repair.h"
#include "tools/tool_run.h"

namespace tomel {
namespace {

using testing::RawBook;
using testing::RunTool;
using testing::Snapshot;
using testing::TempDir;
using Files = std::map<std::string, std::string>;

// Builds count books that the tests can tell from a repair's empty records, since each has an
// author, a publisher, a keyword and a note. Only the first title contains 猫, so a title search
// for it still succeeds as long as the first title record is intact. The keyword value 0 is the
// first dictionary word, which is why Fresh also writes a dictionary of one word.
std::vector<RawBook> Books(int count) {
  std::vector<RawBook> books(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    books[i].title = i == 0 ? "吾輩は猫である" : "本 " + std::to_string(i + 1);
    books[i].authors[0] = "夏目漱石";
    books[i].publisher = "新潮社";
    books[i].keywords[0] = 0;
    books[i].notes[0] = "初版";
  }
  return books;
}

bool Has(const std::string& text, const std::string& piece) {
  return text.find(piece) != std::string::npos;
}

// The repair run on the given file operations, its report caught.
struct DirectRepair {
  RepairOutcome outcome;
  std::string out;
};
// Calls RepairCatalogue directly instead of going through RunTool, because only this way can a
// test hand in its own FileOps, to record the operations or make one fail. Errors still go to the
// real stderr; only the report is caught.
DirectRepair RepairWith(const TempDir& dir, FileOps& ops, bool trust_title = false) {
  DirectRepair result;
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  const ToolIo io{out, stderr, "tomel check"};
  result.outcome = RepairCatalogue(BuildDataPaths(dir.path() + "/"), io, trust_title, ops);
  // Closing the stream is what makes buffer and size final, so it has to come before they are
  // read. The buffer belongs to the caller afterwards and is released with free.
  std::fclose(out);
  result.out.assign(buffer, size);
  std::free(buffer);
  return result;
}

class RepairLimitsTest : public ::testing::Test {
 protected:
  void SetUp() override { Fresh(3); }
  // Puts a whole catalogue of the given size in place, and may be called again within one test to
  // start the next case.
  void Fresh(int books) {
    // The names are unlinked before anything is written because a case may have left a link there:
    // writing through it would change the title file or a file in outside. unlink takes away the
    // link itself, not its target, and a name that is already missing does no harm.
    for (const char* file : testing::kRecordFiles) unlink(dir.File(file).c_str());
    testing::WriteCatalogue(dir, Books(books));
    testing::WriteDictionary(dir, {"小説"});
  }
  // outside stands for a place beyond the catalogue where links can lead; its snapshot shows
  // whether a repair reached through one.
  TempDir dir, outside;
};

// Each case also leaves the repair something to mend, so an unchanged directory shows a refusal
// and not a lack of work. With the note file linked to the title file, for example, three books
// are 180 bytes, not even one 480-byte note; filling the notes up to three books would stretch the
// title file to 1440 bytes, which read as 24 titles.
TEST_F(RepairLimitsTest, RecordFilesThatAreLinksOrOneFileAreReportedAndLeftAsTheyAre) {
  struct LinkCase {
    const char* name;
    // Returns void because ASSERT_EQ, used in the bodies, needs a function without a result. A
    // failed assertion there leaves only the lambda, not the test.
    std::function<void(const TempDir& d, const TempDir& out)> make;
    const char* reported;
  };
  const LinkCase cases[] = {
      {"the note file a symbolic link to the title file",
       [](const TempDir& d, const TempDir&) {
         d.Remove("BK_NOTE.DAT");
         // The relative target is resolved from the link's own directory, so it means the title
         // file beside it.
         ASSERT_EQ(symlink("BK_TITL.DAT", d.File("BK_NOTE.DAT").c_str()), 0);
       },
       "BK_TITL.DAT and BK_NOTE.DAT are one file (the same device and inode)"},
      {"the note file a hard link of the title file",
       [](const TempDir& d, const TempDir&) {
         d.Remove("BK_NOTE.DAT");
         ASSERT_EQ(link(d.File("BK_TITL.DAT").c_str(), d.File("BK_NOTE.DAT").c_str()), 0);
       },
       "BK_TITL.DAT and BK_NOTE.DAT are one file (the same device and inode)"},
      {"the author file a symbolic link out of the directory, torn",
       [](const TempDir& d, const TempDir& out) {
         out.Write("authors", d.Read("BK_AUTH.DAT") + "torn");
         d.Remove("BK_AUTH.DAT");
         ASSERT_EQ(symlink(out.File("authors").c_str(), d.File("BK_AUTH.DAT").c_str()), 0);
       },
       "BK_AUTH.DAT: a symbolic link (to "},
      {"the publisher file a record short, with a hard link elsewhere",
       [](const TempDir& d, const TempDir& out) {
         // 52 bytes are two publisher records of 26, one fewer than the three books. The hard link
         // is made after this write so that both names share the shortened file.
         d.Write("BK_PUBL.DAT", d.Read("BK_PUBL.DAT").substr(0, 52));
         ASSERT_EQ(link(d.File("BK_PUBL.DAT").c_str(), out.File("publishers").c_str()), 0);
       },
       "BK_PUBL.DAT: the file has 1 other name (a hard link) elsewhere"},
  };
  for (const LinkCase& c : cases) {
    for (const char* name : {"authors", "publishers"}) unlink(outside.File(name).c_str());
    Fresh(3);
    c.make(dir, outside);
    // Taken after the damage is made, so the comparisons below are with the damaged state: neither
    // the check nor the refused repair may alter a byte on either side of the link.
    const Files before = Snapshot(dir), before_outside = Snapshot(outside);
    auto checked = RunTool({"check", dir.path()});
    EXPECT_EQ(checked.status, 1) << c.name << "\n" << checked.out;
    EXPECT_TRUE(Has(checked.out, c.reported)) << c.name << "\n" << checked.out;
    auto r = RunTool({"check", "--repair", dir.path()});
    EXPECT_EQ(r.status, 1) << c.name << "\n" << r.out;
    EXPECT_TRUE(Has(r.out, "not repaired: the record files are not all plain files of their own"))
        << c.name << "\n"
        << r.out;
    EXPECT_EQ(Snapshot(dir), before) << c.name;
    EXPECT_EQ(Snapshot(outside), before_outside) << c.name;
    // The other tools read the catalogue as before.
    EXPECT_EQ(RunTool({"search", "--title", "猫", dir.path()}).status, 0) << c.name;
  }
}

// Filling up to a wrong title count would bury the real books under empty records, so the repair
// compares the counts first. Here 30 notes of 480 bytes are 14,400 bytes, or 240 titles of 60,
// well over twice the 30 books of the other files; the 30 titles are 1,800 bytes, or 3 whole
// notes.
TEST_F(RepairLimitsTest, TitleFileCountingFarMoreBooksThanTheOthersIsNoRepair) {
  // The title and note files swapped: 30 books' notes read as 240 titles.
  Fresh(30);
  const std::string titles = dir.Read("BK_TITL.DAT"), notes = dir.Read("BK_NOTE.DAT");
  dir.Write("BK_TITL.DAT", notes);
  dir.Write("BK_NOTE.DAT", titles);
  const Files swapped = Snapshot(dir);
  auto r = RunTool({"check", "--repair", dir.path()});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(Has(r.out,
                  "not repaired: BK_TITL.DAT counts 240 books, more than twice as many as "
                  "any other record file holds (BK_AUTH.DAT, BK_PUBL.DAT, BK_ISBN.DAT and "
                  "BK_KEY.DAT agree on 30 books; BK_NOTE.DAT counts 3)"))
      << r.out;
  EXPECT_TRUE(Has(r.out,
                  "BK_TITL.DAT holds 30 records of BK_NOTE.DAT's size and BK_NOTE.DAT 30 "
                  "of BK_TITL.DAT's: the two look swapped"))
      << r.out;
  EXPECT_EQ(Snapshot(dir), swapped);
  // Trusted, the title file's count is filled up to.
  auto trusted = RunTool({"check", "--repair", "--trust-title", dir.path()});
  EXPECT_TRUE(Has(trusted.out, "repaired: BK_AUTH.DAT: 210 empty records added up to 240 books"))
      << trusted.out;
  // Author records are 96 bytes: the 30 that were there and the 210 added make 240.
  EXPECT_EQ(dir.Read("BK_AUTH.DAT").size(), 240u * 96);
  EXPECT_EQ(RunTool({"check", "--trust-title", dir.path()}).status, 2);

  // A sparse title file of 100,000 "books" beside three.
  Fresh(3);
  // Lengthening by truncate leaves a hole that reads as zeros, so the 6,000,000 bytes need hardly
  // any disk space.
  ASSERT_EQ(truncate(dir.File("BK_TITL.DAT").c_str(), 100000 * 60), 0);
  Files before = Snapshot(dir);
  // The big title file is left out of both snapshots and checked by its size alone; the other
  // files are compared byte for byte.
  before.erase("BK_TITL.DAT");
  auto sparse = RunTool({"check", "--repair", dir.path()});
  EXPECT_EQ(sparse.status, 1) << sparse.out;
  EXPECT_TRUE(Has(sparse.out,
                  "BK_TITL.DAT counts 100000 books, more than twice as many as any "
                  "other record file holds (the five other files agree on 3 books)"))
      << sparse.out;
  Files after = Snapshot(dir);
  after.erase("BK_TITL.DAT");
  EXPECT_EQ(after, before);
  EXPECT_EQ(std::filesystem::file_size(dir.File("BK_TITL.DAT")), 100000u * 60);
}

// Here the shortage is found by reckoning before the first write, unlike the full-disk test
// further down, where a write itself fails. --trust-title is needed to get this far, since 20,000
// titles against 3 books would otherwise be refused for the count.
TEST_F(RepairLimitsTest, RepairThatDoesNotFitOnTheDiskChangesNothing) {
  const std::string path = dir.path();
  EXPECT_CHILD_RESULT(testing::RunOnSmallDisk(path, 256 << 10, [&] {
    Fresh(3);
    // 20,000 titles, sparse: a fill-up of 12 MB for a disk of 256 KB.
    ASSERT_EQ(truncate(dir.File("BK_TITL.DAT").c_str(), 20000 * 60), 0);
    const Files before = Snapshot(dir);
    auto r = RunTool({"check", "--repair", "--trust-title", path});
    EXPECT_EQ(r.status, 3) << r.out;
    EXPECT_TRUE(Has(r.out, "not repaired: the repair would write ")) << r.out;
    EXPECT_TRUE(Has(r.out, "bytes free; nothing was changed")) << r.out;
    EXPECT_EQ(Snapshot(dir), before);
  }));
}

// The real file system, filled up to its last byte just before the first
// write to a file whose name ends so.
class FillsDiskAtWrite : public testing::RecordingFiles {
 public:
  FillsDiskAtWrite(std::string directory, std::string ending)
      : directory_(std::move(directory)), ending_(std::move(ending)) {}
  int Open(const char* path, int flags, mode_t mode) override {
    int fd = RecordingFiles::Open(path, flags, mode);
    // A descriptor number can be used again after a close, so each successful open overwrites the
    // name kept for it.
    if (fd >= 0) names_[fd] = path;
    return fd;
  }
  ssize_t PWrite(int fd, const void* buffer, std::size_t size, off_t offset) override {
    // The disk is filled before the write is passed on, so this very write is the first to meet
    // the lack of space. filled_ lets it happen once only, and later writes go straight through.
    if (!filled_ && names_[fd].ends_with(ending_)) {
      filled_ = true;
      EXPECT_TRUE(testing::FillDisk(directory_, "ballast"));
    }
    return RecordingFiles::PWrite(fd, buffer, size, offset);
  }

 private:
  std::string directory_, ending_;
  std::map<int, std::string> names_;
  bool filled_ = false;
};

// The damage calls for three kinds of work at once: a tail to move aside, a missing file to make
// and a short file to fill up. The two cases fail before and after the tail has been moved, and
// the repair must take back its fill-ups in both, yet keep a finished copy aside.
TEST_F(RepairLimitsTest, RepairFailingOnAFullDiskLeavesNothingHalfMadeAndGoesAgainTheSameWay) {
  const std::string path = dir.path();
  struct FullAt {
    const char* name;
    const char* ending;  // the first write that finds the disk full
    bool moved;          // the copy aside was made before
  };
  const FullAt cases[] = {{"filling up the note file", "BK_NOTE.DAT", true},
                          {"copying the ISBN file's tail aside", ".CTP", false}};
  for (const FullAt& c : cases) {
    EXPECT_CHILD_RESULT(testing::RunOnSmallDisk(path, 256 << 10, [&] {
      Fresh(20);
      const std::string isbn = dir.Read("BK_ISBN.DAT");
      // The 11 bytes are one ISBN record of 10 and a torn byte beyond the 20 books, so they go to
      // a .CUT file.
      dir.Write("BK_ISBN.DAT", isbn + "4101010013x");
      dir.Remove("BK_KEY.DAT");
      // 480 bytes are a single note, leaving 19 to be filled up.
      dir.Write("BK_NOTE.DAT", dir.Read("BK_NOTE.DAT").substr(0, 480));

      // Made anew for each case, since one object fills the disk only once.
      FillsDiskAtWrite ops(path, c.ending);
      const DirectRepair r = RepairWith(dir, ops);
      EXPECT_FALSE(r.outcome.ok) << c.name << "\n" << r.out;
      EXPECT_TRUE(Has(r.out,
                      "could not be filled up to 20 books: No space left on device; the files "
                      "are back to their lengths before the repair"))
          << c.name << "\n"
          << r.out;
      EXPECT_FALSE(dir.Exists("BK_KEY.DAT")) << c.name;
      EXPECT_EQ(dir.Read("BK_NOTE.DAT").size(), 480u) << c.name;
      EXPECT_FALSE(dir.Exists("BK_ISBN.CTP")) << c.name;
      EXPECT_EQ(dir.Exists("BK_ISBN.CUT"), c.moved) << c.name;
      // The tail must be in exactly one place: in BK_ISBN.CUT if the copy was finished, otherwise
      // still at the end of the ISBN file.
      EXPECT_EQ(dir.Read("BK_ISBN.DAT"), c.moved ? isbn : isbn + "4101010013x") << c.name;

      // With room again the next repair finishes it under the same names.
      dir.Remove("ballast");
      auto again = RunTool({"check", "--repair", path});
      EXPECT_EQ(again.status, 0) << c.name << "\n" << again.out;
      EXPECT_EQ(dir.Read("BK_ISBN.CUT"), "4101010013x") << c.name;
      // A second copy under the next name would mean that the repeated repair had not recognised
      // the state the failed one left.
      EXPECT_FALSE(dir.Exists("BK_ISBN.C01")) << c.name;
      EXPECT_EQ(dir.Read("BK_KEY.DAT"), std::string(120, '\xFF')) << c.name;
    }));
  }
}

// Checks the order of the file operations, which the final contents cannot show. If power fails at
// any point, the tail has to be either still in the ISBN file or durable under its .CUT name: so
// the copy is written, synced, renamed and its directory synced before the ISBN file is cut.
TEST_F(RepairLimitsTest, CopyAsideIsWholeBeforeItHasItsNameAndFillUpBytesAreWrittenAndSynced) {
  dir.Write("BK_ISBN.DAT", dir.Read("BK_ISBN.DAT") + "4101010013x");
  dir.Remove("BK_KEY.DAT");
  testing::RecordingFiles ops;
  const DirectRepair r = RepairWith(dir, ops);
  ASSERT_TRUE(r.outcome.ok) << r.out;
  using R = testing::RecordingFiles;
  const std::string isbn = dir.File("BK_ISBN.DAT"), part = dir.File("BK_ISBN.CTP"),
                    cut = dir.File("BK_ISBN.CUT"), keys = dir.File("BK_KEY.DAT"),
                    directory = dir.path() + "/";
  const int made = ops.First(R::CREATE, part);
  const int written = ops.Last(R::WRITE, part);
  // The search starts at the last write, because a sync made earlier would not cover all the
  // bytes.
  const int synced = ops.First(R::SYNC, part, written);
  int renamed = -1;
  // A rename counts only if it follows the sync. Without a sync the loop is skipped and renamed
  // stays -1, which the expectations below report.
  for (int i = synced; synced >= 0 && i < static_cast<int>(ops.events().size()); ++i)
    if (ops.events()[i].kind == R::RENAME && ops.events()[i].path == part &&
        ops.events()[i].to == cut)
      renamed = i;
  const int named = ops.First(R::SYNC_DIRECTORY, directory, renamed);
  // The first truncation of the ISBN file is looked for, so that a cut made too early cannot hide
  // behind a later one.
  const int cut_at = ops.First(R::TRUNCATE, isbn);
  ASSERT_GE(made, 0) << ops.Dump();
  EXPECT_LT(made, written) << ops.Dump();
  EXPECT_GE(synced, 0) << ops.Dump();
  EXPECT_GT(renamed, synced) << ops.Dump();
  EXPECT_GT(named, renamed) << ops.Dump();
  EXPECT_GT(cut_at, named) << ops.Dump();
  EXPECT_GT(ops.First(R::SYNC, isbn, cut_at), cut_at) << ops.Dump();
  EXPECT_EQ(dir.Read("BK_ISBN.CUT"), "4101010013x");

  // The keyword fill-up's 0xFF bytes are written, never left to a length.
  const int key_write = ops.Last(R::WRITE, keys);
  EXPECT_GE(key_write, 0) << ops.Dump();
  EXPECT_GT(ops.First(R::SYNC, keys, key_write), key_write) << ops.Dump();
  // Growing the file by its length would leave zero bytes, and a zero is keyword 1, not an empty
  // place. The three books need 18 bytes of 0xFF.
  EXPECT_EQ(ops.First(R::TRUNCATE, keys), -1) << ops.Dump();
  EXPECT_EQ(dir.Read("BK_KEY.DAT"), std::string(18, '\xFF'));
}

// A single zero is a sound choice of keyword 1, as in book 1; only six zeros together are suspect.
// Indices 2 to 11 get them and index 5 is then set back, which leaves nine books, reported by
// number from 1: 3 to 5 and 7 to 12.
TEST_F(RepairLimitsTest, KeywordBytesOfZerosAreToldFromBooksWithoutKeywords) {
  std::vector<RawBook> books = Books(12);
  books[0].keywords = {0, 255, 255, 255, 255, 255};  // keyword 1 chosen once
  books[1].keywords = {255, 255, 255, 255, 255, 255};
  for (int i = 2; i < 12; ++i) books[i].keywords = {0, 0, 0, 0, 0, 0};
  books[5].keywords = {255, 255, 255, 255, 255, 255};
  testing::WriteCatalogue(dir, books);
  auto r = RunTool({"check", dir.path()});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(Has(r.out,
                  "BK_KEY.DAT: 9 books hold six zero bytes (keyword 1 in all six places), "
                  "as a file system leaves bytes it never wrote; a book without keywords "
                  "holds six 0xFF bytes: books 3, 4, 5, 7, 8, 9, 10, 11, 12\n"))
      << r.out;
  // The nine books make one fault together, not nine.
  EXPECT_TRUE(Has(r.out, "\n1 fault\n")) << r.out;

  // A keyword file of 0xFF is books without keywords: sound.
  for (RawBook& b : books) b.keywords = {255, 255, 255, 255, 255, 255};
  testing::WriteCatalogue(dir, books);
  EXPECT_EQ(RunTool({"check", dir.path()}).status, 0);
}

TEST_F(RepairLimitsTest, CheckHelpSaysWhatTheRepairDoesAndRefuses) {
  auto r = RunTool({"check", "--help"});
  EXPECT_EQ(r.status, 0);
  // The line breaks and indents inside these pieces are part of the match, so wrapping the help
  // text differently means changing them here too.
  for (const char* said :
       {"a shorter or missing file\n                 is filled up to it with empty records",
        "--trust-title", "changes no file while a record file is a symbolic link",
        "It fills nothing up when BK_TITL.DAT counts\nmore than twice as many books",
        "changes nothing when what it would write does not\nfit in the free space",
        "A fill-up that fails is undone."})
    EXPECT_TRUE(Has(r.out, said)) << said << "\n" << r.out;
  EXPECT_FALSE(Has(r.out, "nothing else changes")) << r.out;
  EXPECT_FALSE(Has(r.out, "beyond the shortest file")) << r.out;
}

}  // namespace
}  // namespace tomel
