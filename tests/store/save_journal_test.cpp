// A save stopped or failing at any one of its file operations leaves the six
// record files parallel: as they were, or (stopped only) holding the new
// book.
#include "store/save_journal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <utility>

#include "store/faulty_files.h"
#include "store/interrupted_save.h"
#include "store/store_fixture.h"
#include "support/recording_files.h"
#include "support/screen_text.h"
#include "support/session.h"

namespace tomel {
namespace {

using testing::FaultyFiles;
using testing::Killed;
using testing::RecordingFiles;
using testing::Snapshot;
using testing::TrimmedRow;
using Files = std::map<std::string, std::string>;

struct Scenario {
  const char* name;
  std::function<void(testing::StoreFixture&)> setup;
  int32_t n;
};

const Scenario kScenarios[] = {
    {"append to two books", [](testing::StoreFixture& f) { f.WriteBooks(2); }, APPEND_RECORD},
    {"rewrite of book 2 of 3", [](testing::StoreFixture& f) { f.WriteBooks(3); }, 1},
    {"rewrite of the only book", [](testing::StoreFixture& f) { f.WriteBooks(1); }, 0},
    {"first book of an empty directory", [](testing::StoreFixture&) {}, APPEND_RECORD},
    {"first book beside stray files",
     [](testing::StoreFixture& f) {
       f.WriteBooks(3);
       f.dir.Remove("BK_TITL.DAT");
       f.dir.Write("BK_ISBN.DAT", "");
       f.state.record_count = 0;
     },
     APPEND_RECORD},
};

// A fresh catalogue of the scenario with the book to save in memory.
struct Attempt {
  explicit Attempt(const Scenario& s) {
    s.setup(f);
    f.FillBook();
    before = Snapshot(f.dir);
    count_before = f.state.record_count;
  }
  testing::StoreFixture f;
  Files before;
  int32_t count_before = 0;
  std::string message;
};

// The files after a clean save of the scenario, and how many operations it
// takes.
Files SavedFiles(const Scenario& s, int& operations, int* journal_removal = nullptr) {
  Attempt run(s);
  FaultyFiles counter(FaultyFiles::COUNT, 0);
  EXPECT_EQ(SaveBookWith(run.f.state, s.n, counter), 0) << s.name;
  operations = counter.calls();
  if (journal_removal != nullptr) *journal_removal = counter.journal_removal();
  return Snapshot(run.f.dir);
}

// An append of a filled book refused with the message, changing nothing.
void ExpectAppendRefused(testing::StoreFixture& f) {
  f.FillBook();
  const Files before = Snapshot(f.dir);
  const int32_t count = f.state.record_count;
  std::string shown;
  f.keys.Then([&](const Console& c) { shown = TrimmedRow(c, MESSAGE_ROW); }).Key('x');
  EXPECT_EQ(SaveBook(f.state, APPEND_RECORD), -3);
  EXPECT_EQ(shown, "ファイルオープンエラー。何かキーを押して下さい");
  EXPECT_EQ(Snapshot(f.dir), before);
  EXPECT_EQ(f.state.record_count, count);
}

TEST(SaveJournalTest, SaveFailingAtAnyOperationChangesNothing) {
  for (const Scenario& s : kScenarios) {
    int operations = 0, commit = 0;
    const Files after = SavedFiles(s, operations, &commit);
    ASSERT_GT(operations, 20) << s.name;
    ASSERT_GT(commit, 0) << s.name;
    for (FaultyFiles::Mode mode : {FaultyFiles::FAIL_ONCE, FaultyFiles::FAIL_FROM}) {
      for (int at = 1; at <= operations; ++at) {
        Attempt run(s);
        FaultyFiles ops(mode, at);
        if (at > commit) {
          // The journal is gone: only the directory's sync failed, and the
          // save stands.
          EXPECT_EQ(SaveBookWith(run.f.state, s.n, ops), 0) << s.name << " at " << at;
          EXPECT_TRUE(Snapshot(run.f.dir) == after) << s.name << " at " << at;
          EXPECT_EQ(run.f.state.farewell.size(), 1u);
          continue;
        }
        run.f.keys.Then([&](const Console& c) { run.message = TrimmedRow(c, MESSAGE_ROW); })
            .Key('x');
        EXPECT_EQ(SaveBookWith(run.f.state, s.n, ops), -3) << s.name << " at " << at;
        EXPECT_EQ(run.message, "ファイルオープンエラー。何かキーを押して下さい");
        EXPECT_EQ(run.f.state.record_count, run.count_before);
        if (mode == FaultyFiles::FAIL_ONCE) {
          EXPECT_TRUE(Snapshot(run.f.dir) == run.before)
              << s.name << " failing once at " << at << " of " << operations;
          continue;
        }
        // The disk stays broken: what the save could not put back is put
        // back by the next start, which keeps what it cuts aside.
        FaultyFiles next_start(FaultyFiles::COUNT, 0);
        EXPECT_TRUE(RecoverInterruptedSave(run.f.state.paths, next_start))
            << s.name << " at " << at;
        const Files recovered = testing::WithoutKeptCuts(Snapshot(run.f.dir), run.before);
        EXPECT_TRUE(recovered == run.before)
            << s.name << " failing from " << at << " of " << operations;
      }
    }
  }
}

TEST(SaveJournalTest, SaveStoppedAtAnyOperationIsWholeOrUndoneAtTheNextStart) {
  for (const Scenario& s : kScenarios) {
    int operations = 0;
    const Files after = SavedFiles(s, operations);
    bool saw_old = false, saw_new = false;
    for (int at = 1; at <= operations; ++at) {
      // Stopped once in the save, then once more in each step of the
      // recovery of the next start, then a start that completes.
      for (int recovery_stop = 0;; ++recovery_stop) {
        Attempt run(s);
        FaultyFiles ops(FaultyFiles::KILL, at);
        EXPECT_THROW(SaveBookWith(run.f.state, s.n, ops), Killed) << s.name << " at " << at;
        bool stopped_again = false;
        if (recovery_stop > 0) {
          FaultyFiles again(FaultyFiles::KILL, recovery_stop);
          try {
            RecoverInterruptedSave(run.f.state.paths, again);
          } catch (const Killed&) {
            stopped_again = true;
          }
        }
        FaultyFiles next_start(FaultyFiles::COUNT, 0);
        FileProblem problem;
        ASSERT_TRUE(RecoverInterruptedSave(run.f.state.paths, next_start, &problem))
            << s.name << " stopped at " << at << ", recovery stopped at " << recovery_stop << ": "
            << problem.path << " " << problem.error;
        const Files now = testing::WithoutKeptCuts(Snapshot(run.f.dir), run.before);
        EXPECT_TRUE(now == run.before || now == after)
            << s.name << " stopped at " << at << ", recovery stopped at " << recovery_stop;
        saw_old = saw_old || now == run.before;
        saw_new = saw_new || now == after;
        if (recovery_stop > 0 && !stopped_again) break;
        if (recovery_stop > 100) break;
      }
    }
    EXPECT_TRUE(saw_old && saw_new) << s.name;
  }
}

TEST(SaveJournalTest, JournalLeftBehindIsRolledBackBeforeTheNextStartCountsTheBooks) {
  testing::Session session;
  testing::WriteQuietStartFiles(session.data);
  for (int i = 0; i < RECORD_FILES; ++i)
    session.data.Write(testing::kRecordFiles[i], std::string(2 * RECORD_SIZES[i], 'b'));
  {
    testing::StoreFixture f;
    f.state.paths = BuildDataPaths(session.data.path() + "/");
    f.state.record_count = 2;
    f.FillBook();
    // Stopped when the six files hold the new record, before the journal
    // is removed.
    FaultyFiles ops(FaultyFiles::KILL, 0);
    ops.KillAtUnlinkOf("TOMEL.JNL");
    EXPECT_THROW(SaveBookWith(f.state, APPEND_RECORD, ops), Killed);
    ASSERT_TRUE(session.data.Exists("TOMEL.JNL"));
    ASSERT_EQ(session.data.Read("BK_TITL.DAT").size(), 180u);
  }
  session.keys.Key(KEY_UP).Key(KEY_CR);
  EXPECT_EQ(session.Run(), 0);
  EXPECT_NE(session.listing.find("レコード数 2\n"), std::string::npos) << session.listing;
  EXPECT_FALSE(session.data.Exists("TOMEL.JNL"));
  for (int i = 0; i < RECORD_FILES; ++i) {
    EXPECT_EQ(session.data.Read(testing::kRecordFiles[i]), std::string(2 * RECORD_SIZES[i], 'b'));
  }
}

// A journal is only ever cut short under its writing name, TOMEL.JNT: that
// one is removed. A TOMEL.JNL that cannot be read whole (empty, cut,
// garbage, too long) was damaged after the save began: it is never removed
// and nothing is written while it stands.
TEST(SaveJournalTest, OnlyAJournalCutWhileBeingWrittenIsRemoved) {
  const std::string cut[] = {std::string(), std::string("TOMELJNL\x02"), std::string(300, '\0'),
                             std::string("TOMELJNL") + std::string(200, '\xFF') + "JNLWHOLE",
                             std::string(70000, 'j')};
  for (const std::string& junk : cut) {
    testing::StoreFixture f;
    f.WriteBooks(2);
    const Files before = Snapshot(f.dir);
    f.dir.Write("TOMEL.JNT", junk);
    EXPECT_TRUE(RecoverInterruptedSave(f.state.paths));
    EXPECT_EQ(Snapshot(f.dir), before);

    f.dir.Write("TOMEL.JNL", junk);
    Files damaged = Snapshot(f.dir);
    FileProblem problem;
    EXPECT_FALSE(RecoverInterruptedSave(f.state.paths, SystemFiles(), &problem));
    EXPECT_EQ(problem.path, JournalPath(f.state.paths));
    EXPECT_EQ(Snapshot(f.dir), damaged);
    ExpectAppendRefused(f);
  }
}

TEST(SaveJournalTest, NamedPipeInTheJournalsPlaceHoldsNothingUpAndNoSaveGoesAhead) {
  testing::StoreFixture f;
  f.WriteBooks(1);
  const std::string pipe = JournalPath(f.state.paths);
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  auto recovered =
      std::async(std::launch::async, [&] { return RecoverInterruptedSave(f.state.paths); });
  if (recovered.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    int writer = open(pipe.c_str(), O_WRONLY | O_NONBLOCK);  // lets the reader go
    if (writer >= 0) close(writer);
    recovered.wait();
    FAIL() << "start-up waited on the named pipe";
  }
  EXPECT_FALSE(recovered.get());

  // What is in the journal's place cannot be dealt with, so no save writes.
  ExpectAppendRefused(f);
}

// What a power loss keeps is what was synced: a file's bytes at a sync of
// the file, names (created, renamed, removed) at a sync of their directory.
// So the journal must be on disk, name and all, before any record file
// changes; every record file must be on disk, and its new name, before the
// journal goes; and the journal's removal must be on disk before the save
// counts as done, or a later start would undo a save the user was told of.
TEST(SaveJournalTest, SaveSyncsInTheOrderThatSurvivesAPowerLoss) {
  using Kind = RecordingFiles::Kind;
  for (const Scenario& s : kScenarios) {
    SCOPED_TRACE(s.name);
    Attempt run(s);
    RecordingFiles ops;
    ASSERT_EQ(SaveBookWith(run.f.state, s.n, ops), 0);
    const DataPaths& paths = run.f.state.paths;
    const std::string journal = JournalPath(paths);
    const std::string& directory = paths.directory;
    const auto& events = ops.events();
    SCOPED_TRACE(ops.Dump());

    // The journal is written under a name of its own and renamed once whole.
    const std::string part = directory + "TOMEL.JNT";
    const int made = ops.First(Kind::CREATE, part);
    ASSERT_GE(made, 0);
    const int named = ops.First(Kind::RENAME, part, made);
    ASSERT_GT(named, made);
    EXPECT_EQ(events[named].to, journal);
    // The first change of a record file: a write, a cut, a new file, a rename.
    int first_change = -1, last_name_change = -1;
    for (int i = made; i < static_cast<int>(events.size()); ++i) {
      const auto& e = events[i];
      if (i == named) continue;
      bool record = false;
      for (const std::string& file : paths.record_files) record = record || e.path == file;
      if (!record && e.kind != Kind::RENAME) continue;
      const bool changes = e.kind == Kind::WRITE || e.kind == Kind::TRUNCATE ||
                           e.kind == Kind::RESERVE || e.kind == Kind::CREATE ||
                           e.kind == Kind::RENAME;
      if (changes && first_change < 0) first_change = i;
      if (e.kind == Kind::CREATE || e.kind == Kind::RENAME) last_name_change = i;
    }
    ASSERT_GT(first_change, named);
    const int journal_synced = ops.First(Kind::SYNC, part, ops.Last(Kind::WRITE, part));
    EXPECT_GE(journal_synced, 0);
    EXPECT_LT(journal_synced, named) << "journal synced before it takes its name";
    const int entry_synced = ops.First(Kind::SYNC_DIRECTORY, directory, named);
    EXPECT_GE(entry_synced, 0);
    EXPECT_LT(entry_synced, first_change) << "journal's name synced before the first change";

    const int removed = ops.First(Kind::UNLINK, journal, made);
    ASSERT_GT(removed, first_change);
    for (const std::string& file : paths.record_files) {
      const int written = ops.Last(Kind::WRITE, file);
      ASSERT_GE(written, 0) << file;
      const int synced = ops.First(Kind::SYNC, file, written);
      EXPECT_GE(synced, 0) << file;
      EXPECT_LT(synced, removed) << file << " synced before the journal goes";
    }
    if (last_name_change >= 0) {
      const int names_synced = ops.First(Kind::SYNC_DIRECTORY, directory, last_name_change);
      EXPECT_GE(names_synced, 0);
      EXPECT_LT(names_synced, removed)
          << "new and renamed files' names synced before the journal goes";
    }
    EXPECT_GE(ops.First(Kind::SYNC_DIRECTORY, directory, removed), 0)
        << "the journal's removal synced before the save is done";
  }
}

// A journal of a save stopped after every record file was written: one
// byte of the old bytes it holds flipped (a bad sector) must not go into
// the files; the checksum tells it from the journal that was written.
TEST(SaveJournalTest, FlippedByteInARealJournalIsCaughtByItsChecksum) {
  for (int32_t n : {1, APPEND_RECORD}) {
    SCOPED_TRACE(n);
    testing::Session session;
    testing::WriteQuietStartFiles(session.data);
    std::string after;
    {
      testing::StoreFixture f;
      f.state.paths = BuildDataPaths(session.data.path() + "/");
      for (int i = 0; i < RECORD_FILES; ++i)
        session.data.Write(testing::kRecordFiles[i], std::string(2 * RECORD_SIZES[i], 'b') +
                                                         std::string(RECORD_SIZES[i], 'c'));
      f.state.record_count = 3;
      f.FillBook();
      FaultyFiles ops(FaultyFiles::KILL, 0);
      ops.KillAtUnlinkOf("TOMEL.JNL");
      EXPECT_THROW(SaveBookWith(f.state, n, ops), Killed);
      after = session.data.Read("BK_NOTE.DAT");
    }
    std::string journal = session.data.Read("TOMEL.JNL");
    // A rewrite of book 2 keeps the title's 60 old bytes of 'b'; an append
    // keeps no old bytes, only the lengths to cut back to: the title file's
    // comes first, after the head (8), the version (4), the record count (4)
    // and its state (1).
    const std::size_t flip = n == 1 ? journal.find(std::string(60, 'b')) + 30 : 8 + 4 + 4 + 1;
    ASSERT_LT(flip, journal.size());
    journal[flip] = static_cast<char>(journal[flip] ^ 0x01);
    session.data.Write("TOMEL.JNL", journal);
    const std::string titles = session.data.Read("BK_TITL.DAT");

    // Nothing is taken from the damaged journal, and it is not removed
    // either: the program refuses to start until it has been set aside.
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(session.Run(), 1);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(session.data.Read("TOMEL.JNL"), journal);
    EXPECT_EQ(session.data.Read("BK_TITL.DAT"), titles);
    EXPECT_EQ(session.data.Read("BK_NOTE.DAT"), after);
    EXPECT_NE(errors.find("TOMEL.JNL"), std::string::npos) << errors;
    EXPECT_NE(errors.find("tomel check --repair"), std::string::npos) << errors;
    EXPECT_NE(errors.find(n == 1 ? "book 2" : "book 4"), std::string::npos) << errors;
  }
}

// The journal and new record files are made in the data directory itself:
// a symbolic link at one of their names (leading nowhere, or to a file
// elsewhere) is not followed out of it. The save says so, and nothing
// changes, there or where the link leads.
TEST(SaveJournalTest, NoFileIsMadeThroughALink) {
  struct Case {
    const char* what;
    int books;
    const char* name;
    bool target_exists;
  } cases[] = {
      {"journal name, leading nowhere", 2, "TOMEL.JNL", false},
      {"journal name, leading to a file", 2, "TOMEL.JNL", true},
      {"record file of the first book (the others empty), leading nowhere", 0, "BK_NOTE.DAT",
       false},
      {"record file of a catalogue, leading nowhere", 2, "BK_NOTE.DAT", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::StoreFixture f;
    f.WriteBooks(c.books);
    f.dir.Remove(c.name);
    std::filesystem::create_directory(f.dir.File("elsewhere"));
    if (c.target_exists) f.dir.Write("elsewhere/target", "not a journal");
    std::filesystem::create_symlink(f.dir.File("elsewhere/target"), f.dir.File(c.name));
    ExpectAppendRefused(f);
    EXPECT_TRUE(std::filesystem::is_symlink(f.dir.File(c.name)));
    int elsewhere = 0;
    for (const auto& entry : std::filesystem::directory_iterator(f.dir.File("elsewhere"))) {
      EXPECT_EQ(entry.path().filename(), "target");
      ++elsewhere;
    }
    EXPECT_EQ(elsewhere, c.target_exists ? 1 : 0);
    if (c.target_exists) {
      EXPECT_EQ(f.dir.Read("elsewhere/target"), "not a journal");
    }
  }
}

// A count from before a journal was dealt with is stale: the save that the
// journal undoes had made every file one record longer. The next append
// goes where the files as put back end, leaving no gap and no empty book.
TEST(SaveJournalTest, AppendGoesWhereTheFilesAsPutBackEnd) {
  testing::StoreFixture f;
  f.WriteBooks(2);
  const Files two_books = Snapshot(f.dir);
  f.FillBook();
  FaultyFiles ops(FaultyFiles::KILL, 0);
  ops.KillAtUnlinkOf("TOMEL.JNL");
  EXPECT_THROW(SaveBookWith(f.state, APPEND_RECORD, ops), Killed);
  ASSERT_EQ(f.dir.Read("BK_TITL.DAT").size(), 180u);
  f.state.record_count = 3;  // as counted with the journal still there

  std::string("別の本"_sj).copy(f.state.book.title, 9);
  ASSERT_EQ(SaveBook(f.state, APPEND_RECORD), 0);
  EXPECT_EQ(f.state.record_count, 3);
  const RecordImages images = BookImages(f.state.book);
  for (int i = 0; i < RECORD_FILES; ++i)
    EXPECT_EQ(f.dir.Read(testing::kRecordFiles[i]),
              two_books.at(testing::kRecordFiles[i]) + images[i])
        << testing::kRecordFiles[i];
  EXPECT_FALSE(f.dir.Exists("TOMEL.JNL"));
}

// A link left at TOMEL.JNT, the journal's writing name (leading nowhere or
// to a file elsewhere), is no journal: it is taken away, never followed,
// and every later save works.
TEST(SaveJournalTest, ALinkLeftAtTheJournalsWritingNameStopsNoSave) {
  for (bool target_exists : {false, true}) {
    SCOPED_TRACE(target_exists);
    testing::StoreFixture f;
    f.WriteBooks(2);
    std::filesystem::create_directory(f.dir.File("elsewhere"));
    if (target_exists) f.dir.Write("elsewhere/target", "not a journal");
    std::filesystem::create_symlink(f.dir.File("elsewhere/target"), f.dir.File("TOMEL.JNT"));
    f.FillBook();
    f.state.record_count = 2;
    for (int save = 0; save < 2; ++save) {
      int32_t n = APPEND_RECORD;
      EXPECT_EQ(SaveBook(f.state, n), 0) << save;
    }
    EXPECT_EQ(f.state.record_count, 4);
    EXPECT_EQ(f.dir.Read("BK_TITL.DAT").size(), 4u * RECORD_SIZES[FILE_TITLE]);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(f.dir.File("TOMEL.JNT"))));
    EXPECT_EQ(target_exists, f.dir.Exists("elsewhere/target"));
    if (target_exists) {
      EXPECT_EQ(f.dir.Read("elsewhere/target"), "not a journal");
    }
  }
}

}  // namespace
}  // namespace tomel

namespace tomel {
namespace {

// The journal and the .CUT files of a roll-back hold record bytes: under a
// umask of 022 beside record files only their owner may read, they are
// made for their owner alone too.
TEST(SaveJournalTest, JournalAndCutFilesHaveAtMostTheRecordFilesMode) {
  testing::StoreFixture f;
  f.WriteBooks(2);
  for (const char* file : testing::kRecordFiles) chmod(f.dir.File(file).c_str(), 0600);
  const mode_t mask = umask(022);
  testing::InterruptSave(f.dir.path() + "/", 2, APPEND_RECORD);
  struct stat st {};
  ASSERT_EQ(stat(JournalPath(f.state.paths).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const Recovery r = UndoInterruptedSave(f.state.paths);
  umask(mask);
  EXPECT_EQ(r.result, RECOVERY_UNDONE);
  ASSERT_EQ(r.kept.size(), static_cast<std::size_t>(RECORD_FILES));
  for (const std::string& kept : r.kept) {
    ASSERT_EQ(stat(kept.c_str(), &st), 0) << kept;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << kept;
  }

  // The first book of a catalogue whose old files are set aside: the new
  // record files are open to no more than those.
  testing::StoreFixture first;
  first.WriteBooks(3);
  first.dir.Remove("BK_TITL.DAT");
  first.state.record_count = 0;
  for (const char* file : testing::kRecordFiles)
    if (first.dir.Exists(file)) chmod(first.dir.File(file).c_str(), 0600);
  first.FillBook();
  umask(022);
  EXPECT_EQ(SaveBook(first.state, APPEND_RECORD), 0);
  umask(mask);
  for (const char* file : testing::kRecordFiles) {
    ASSERT_EQ(stat(first.dir.File(file).c_str(), &st), 0) << file;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
  }
}

// Journals written before the dictionary could be part of a save (version
// 2) are still read and undone.
TEST(SaveJournalTest, JournalOfTheVersionBeforeIsUndone) {
  testing::StoreFixture f;
  f.WriteBooks(2);
  const Files before = Snapshot(f.dir);
  testing::InterruptSave(f.dir.path() + "/", 2, 1);
  std::string journal = f.dir.Read("TOMEL.JNL");
  ASSERT_EQ(journal[8], 3);
  // Version 2 has no dictionary (its state byte and its length of 0) before
  // the checksum.
  std::string body = journal.substr(0, journal.size() - 16 - 5);
  body[8] = 2;
  uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char c : body) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  for (int i = 0; i < 8; ++i) body.push_back(static_cast<char>((h >> (8 * i)) & 0xFF));
  f.dir.Write("TOMEL.JNL", body + "JNLWHOLE");
  EXPECT_TRUE(RecoverInterruptedSave(f.state.paths));
  EXPECT_EQ(Snapshot(f.dir), before);
}

}  // namespace
}  // namespace tomel
