/*
 * Checks how a book in memory becomes one record in each of six files and comes back again. A test
 * lays out a catalogue with WriteBooks, fills state.book, runs SaveBook or LoadBook, and compares
 * the bytes on disk, the row 24 message and state.record_count. Record n stands at n times the
 * record size in its file, and that rule decides the expected bytes for short, overlong and sparse
 * files alike. For refused saves a Snapshot taken before the call must equal one taken after it.
 * Tests that expect a message queue a key first, because the message waits for one.
 */
#include "store/record_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "console/message_box.h"
#include "store/save_journal.h"
#include "store/store_fixture.h"
#include "support/screen_text.h"

namespace tomel {
namespace {

using testing::Field;
using testing::kRecordFiles;
using testing::Snapshot;
using testing::SpanText;
using testing::TrimmedRow;

class RecordFilesTest : public ::testing::Test, public testing::StoreFixture {
 protected:
  // Runs SaveBook, noting what row 24 showed if it stopped at a message.
  int Save(int32_t n) {
    // A save that goes through reads no key, so this step then stays queued and serves the next
    // save that stops at a message. It writes to the same member either way, so message still
    // holds the latest text shown.
    keys.Then([this](const Console& c) { message = TrimmedRow(c, MESSAGE_ROW); }).Key('x');
    return SaveBook(state, n);
  }
  std::string Record(int file, int n) {
    // substr throws if the file ends before record n starts, and returns fewer bytes if it ends
    // inside the record, so a short file fails the comparison.
    return dir.Read(kRecordFiles[file])
        .substr(static_cast<std::size_t>(n) * RECORD_SIZES[file], RECORD_SIZES[file]);
  }

  std::string message;
};

TEST_F(RecordFilesTest, ClearBookRecordEmptiesEveryStorageAndTakesTheCurrentYear) {
  // No byte of the pattern is among the expected values, so whatever ClearBookRecord misses shows
  // up. The sizes compared include the NUL place of each text: 61 for 60 columns, 3 x 33 for the
  // authors.
  std::memset(&state.book, 0xAA, sizeof state.book);
  ClearBookRecord(state);
  const BookRecord& b = state.book;
  EXPECT_EQ(std::string(b.title, sizeof b.title), std::string(61, '\0'));
  EXPECT_EQ(std::string(&b.authors[0][0], sizeof b.authors), std::string(99, '\0'));
  EXPECT_EQ(std::string(b.publisher, sizeof b.publisher), std::string(25, '\0'));
  EXPECT_EQ(std::string(b.isbn, sizeof b.isbn), std::string(11, '\0'));
  EXPECT_EQ(std::string(&b.notes[0][0], sizeof b.notes), std::string(8 * 61, '\0'));
  EXPECT_EQ(b.year, 2026);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.keywords), 6), std::string(6, '\xFF'));
}

TEST_F(RecordFilesTest, FirstSaveCreatesSixOneRecordFilesByteForByte) {
  ClearBookRecord(state);
  std::string title = Utf8ToSjis("坊っちゃん");
  // copy adds no NUL; the zeros left by ClearBookRecord end the text and pad the record.
  title.copy(state.book.title, title.size());
  state.book.year = 1992;
  std::string note = Utf8ToSjis("登録日 2026年 12月 20日");
  note.copy(state.book.notes[7], note.size());
  EXPECT_EQ(SaveBook(state, APPEND_RECORD), 0);
  EXPECT_EQ(TrimmedRow(console, MESSAGE_ROW), "データ保存中...");
  EXPECT_EQ(keys.KeyWaits(), 0);
  EXPECT_EQ(state.record_count, 1);

  EXPECT_EQ(dir.Read("BK_TITL.DAT"), Field("坊っちゃん", 60));
  EXPECT_EQ(dir.Read("BK_AUTH.DAT"), std::string(96, '\0'));
  // 24 bytes of name, then the year in two bytes: 1992 is 0x07C8, written as C8 07, which makes a
  // record of 26.
  EXPECT_EQ(dir.Read("BK_PUBL.DAT"), std::string(24, '\0') + "\xC8\x07");
  EXPECT_EQ(dir.Read("BK_ISBN.DAT"), std::string(10, '\0'));  // never entered
  EXPECT_EQ(dir.Read("BK_KEY.DAT"), std::string(6, '\xFF'));  // none chosen
  EXPECT_EQ(dir.Read("BK_NOTE.DAT"),
            std::string(7 * 60, '\0') + Field("登録日 2026年 12月 20日", 60));
  // Nothing else is left in the directory.
  EXPECT_EQ(Snapshot(dir).size(), 6u);
}

TEST_F(RecordFilesTest, AppendMakesEveryFileOneRecordLongerAndKeepsTheOthers) {
  for (int k : {1, 3}) {
    // The second round starts over with three books, so the append is expected at record 3 and not
    // behind what the first round left.
    WriteBooks(k);
    FillBook();
    const auto before = Snapshot(dir);
    ASSERT_EQ(SaveBook(state, APPEND_RECORD), 0);
    EXPECT_EQ(state.record_count, k + 1);
    const RecordImages images = BookImages(state.book);
    for (int f = 0; f < RECORD_FILES; ++f) {
      const std::string bytes = dir.Read(kRecordFiles[f]);
      ASSERT_EQ(bytes.size(), static_cast<std::size_t>((k + 1) * RECORD_SIZES[f]))
          << kRecordFiles[f];
      EXPECT_EQ(bytes.substr(0, k * RECORD_SIZES[f]), before.at(kRecordFiles[f]));
      EXPECT_EQ(Record(f, k), images[f]);
    }
  }
}

TEST_F(RecordFilesTest, FieldsGoToTheFilesAsTheirStorageStands) {
  WriteBooks(1);
  FillBook();
  // A title of full width has no NUL in the file; the bytes behind a short
  // text's NUL go with it.
  std::memset(state.book.title, 'T', 60);
  // In memory each author has 33 bytes, in the file 32, so the second author starts at offset 32
  // of the record. In the same way the eighth note line starts at 7 x 60 = 420.
  std::memcpy(state.book.authors[1], "AB\0tail", 7);
  std::memcpy(state.book.notes[7], "xy\0old stamp", 12);
  ASSERT_EQ(SaveBook(state, 0), 0);
  EXPECT_EQ(Record(FILE_TITLE, 0), std::string(60, 'T'));
  EXPECT_EQ(Record(FILE_AUTHORS, 0).substr(32, 7), std::string("AB\0tail", 7));
  EXPECT_EQ(Record(FILE_NOTES, 0).substr(420, 12), std::string("xy\0old stamp", 12));
  EXPECT_EQ(Record(FILE_KEYWORDS, 0), std::string("\x02\xFF\xFF\xFF\xFF\xFF", 6));
  EXPECT_EQ(Record(FILE_ISBN, 0), "4101010013");

  // The load must write every byte compared below, the closing NULs included, because 0x55 stands
  // there beforehand. The file has no room for those NULs, so they can come only from the load.
  std::memset(&state.book, 0x55, sizeof state.book);
  ASSERT_EQ(LoadBook(state, 0), 0);
  EXPECT_EQ(std::string(state.book.title, 61), std::string(60, 'T') + '\0');
  EXPECT_EQ(std::string(state.book.authors[1], 33),
            std::string("AB\0tail", 7) + std::string(26, '\0'));
  EXPECT_EQ(std::string(state.book.isbn, 11), std::string("4101010013") + '\0');
  EXPECT_EQ(state.book.year, 1992);
  EXPECT_EQ(state.book.keywords[0], 2);
  EXPECT_EQ(state.book.keywords[5], NO_KEYWORD);
}

TEST_F(RecordFilesTest, YearIsStoredLowByteFirst) {
  struct Case {
    int16_t year;
    std::string bytes;
  } cases[] = {{1992, "\xC8\x07"}, {YEAR_DISCARDED, "\xFF\xFF"}, {2026, "\xEA\x07"}};
  WriteBooks(1);
  for (const auto& c : cases) {
    FillBook();
    state.book.year = c.year;
    ASSERT_EQ(SaveBook(state, 0), 0);
    EXPECT_EQ(Record(FILE_PUBLISHER, 0).substr(24), c.bytes);
    // Zeroed so that the year compared next must have come from the file and not from the save
    // before it.
    state.book.year = 0;
    ASSERT_EQ(LoadBook(state, 0), 0);
    EXPECT_EQ(state.book.year, c.year);
  }
}

TEST_F(RecordFilesTest, RewriteChangesOnlyItsRecord) {
  WriteBooks(3);
  FillBook();
  const auto before = Snapshot(dir);
  ASSERT_EQ(SaveBook(state, 1), 0);
  EXPECT_EQ(state.record_count, 3);
  const RecordImages images = BookImages(state.book);
  for (int f = 0; f < RECORD_FILES; ++f) {
    std::string expected = before.at(kRecordFiles[f]);
    // Record 1 starts one record size into the file. Records 0 and 2 stay in the expected string
    // as they were, so a write that strays over either edge is caught.
    expected.replace(RECORD_SIZES[f], RECORD_SIZES[f], images[f]);
    EXPECT_EQ(dir.Read(kRecordFiles[f]), expected) << kRecordFiles[f];
  }
}

TEST_F(RecordFilesTest, RewriteOfTheOnlyBookKeepsWhatFollowsIt) {
  // A catalogue of one book: the rewrite goes in place, nothing is cut.
  WriteBooks(1);
  // The catalogue counts one book, yet this file is 580 bytes long. Rewriting record 0 may touch
  // the first 480 only.
  dir.Write("BK_NOTE.DAT", std::string(480, 'a') + std::string(100, 'z'));
  FillBook();
  ASSERT_EQ(SaveBook(state, 0), 0);
  EXPECT_EQ(dir.Read("BK_NOTE.DAT").substr(480), std::string(100, 'z'));
  EXPECT_EQ(dir.Read("BK_TITL.DAT").size(), 60u);
}

TEST_F(RecordFilesTest, EmptyTitleWritesNothing) {
  struct Case {
    const char* name;
    int books;
    int32_t n;
  } cases[] = {{"new book, empty catalogue", 0, APPEND_RECORD},
               {"new book", 2, APPEND_RECORD},
               {"loaded book", 2, 1}};
  for (const auto& c : cases) {
    testing::StoreFixture f;
    f.WriteBooks(c.books);
    f.FillBook();
    if (c.n >= 0) {
      // Loading first gives the save a real, complete book, so the refusal can come only from the
      // title emptied below.
      ASSERT_EQ(LoadBook(f.state, c.n), 0);
    }
    // Only the first byte is cleared. The rest of the old title stays in the buffer, and the title
    // still counts as empty.
    f.state.book.title[0] = '\0';
    const auto before = Snapshot(f.dir);
    std::string shown;
    f.keys.Then([&](const Console& con) { shown = TrimmedRow(con, MESSAGE_ROW); }).Key('x');
    EXPECT_EQ(SaveBook(f.state, c.n), -3) << c.name;
    EXPECT_EQ(shown, "データが入力されていません。登録を中止します。何かキーを押して下さい")
        << c.name;
    EXPECT_EQ(Snapshot(f.dir), before) << c.name;
    EXPECT_EQ(f.state.record_count, c.books) << c.name;
  }
}

TEST_F(RecordFilesTest, RowIsBlankedForSeventyNineColumnsAndShowsTheSavingText) {
  WriteBooks(1);
  FillBook();
  console.PutText(1, MESSAGE_ROW, std::string(80, '#'));
  ASSERT_EQ(SaveBook(state, APPEND_RECORD), 0);
  // The text takes 15 columns and 64 blanks follow, 79 in all; the '#' in column 80 must survive.
  EXPECT_EQ(SpanText(console, 1, MESSAGE_ROW, 80), "データ保存中..." + std::string(64, ' ') + "#");
}

TEST_F(RecordFilesTest, MissingFileFailsTheSaveAndChangesNothing) {
  for (int32_t n : {APPEND_RECORD, 0}) {
    for (const char* missing : {"BK_NOTE.DAT", "BK_TITL.DAT", "BK_KEY.DAT"}) {
      testing::StoreFixture f;
      f.WriteBooks(2);
      f.dir.Remove(missing);
      f.FillBook();
      // Taken after the removal, so the comparison also proves that the save does not create the
      // missing file again.
      const auto before = Snapshot(f.dir);
      std::string shown;
      f.keys.Then([&](const Console& con) { shown = TrimmedRow(con, MESSAGE_ROW); }).Key('x');
      EXPECT_EQ(SaveBook(f.state, n), -3) << missing << " " << n;
      EXPECT_EQ(shown, "ファイルオープンエラー。何かキーを押して下さい");
      EXPECT_EQ(Snapshot(f.dir), before) << missing << " " << n;
      EXPECT_EQ(f.state.record_count, 2);
    }
  }
}

TEST_F(RecordFilesTest, RecordNumberOutsideTheCatalogueIsRefused) {
  WriteBooks(2);
  FillBook();
  const auto before = Snapshot(dir);
  // With two books the valid numbers are 0 and 1. The number just past the end is no append: that
  // has to be asked for with APPEND_RECORD, and other negative numbers are refused as well.
  EXPECT_EQ(Save(2), -3);
  EXPECT_EQ(Save(-7), -3);
  EXPECT_EQ(message, "ファイルオープンエラー。何かキーを押して下さい");
  EXPECT_EQ(Snapshot(dir), before);
}

TEST_F(RecordFilesTest, AppendLandsAtItsRecordNumberInFilesOfTheWrongLength) {
  WriteBooks(2);
  // One file lost its last record, another carries a stray one, a third
  // was cut in the middle of one.
  dir.Write("BK_AUTH.DAT", std::string(96, 'a'));
  // 1444 bytes: two records, a stray third at 960 to 1439, and four bytes more. The append
  // replaces the stray record, as its place is number 2, and leaves the last four bytes.
  dir.Write("BK_NOTE.DAT", std::string(480 * 2, 'n') + std::string(480, 's') + "more");
  // One and a half records. The new one goes to offset 20, not to the end at 15, so the half
  // record keeps its bytes and the files stay in step by record number.
  dir.Write("BK_ISBN.DAT", std::string(15, 'i'));
  FillBook();
  ASSERT_EQ(SaveBook(state, APPEND_RECORD), 0);
  EXPECT_EQ(state.record_count, 3);
  const RecordImages images = BookImages(state.book);
  for (int f = 0; f < RECORD_FILES; ++f) {
    EXPECT_EQ(Record(f, 2), images[f]) << kRecordFiles[f];
  }
  const std::string authors = dir.Read("BK_AUTH.DAT");
  EXPECT_EQ(authors.size(), 3u * 96);
  EXPECT_EQ(authors.substr(96, 96), std::string(96, '\0'));  // the missing record reads empty
  EXPECT_EQ(dir.Read("BK_ISBN.DAT").substr(0, 15), std::string(15, 'i'));
  EXPECT_EQ(dir.Read("BK_NOTE.DAT").size(), 3u * 480 + 4);
  EXPECT_EQ(dir.Read("BK_NOTE.DAT").substr(3 * 480), "more");
}

TEST_F(RecordFilesTest, FirstSaveKeepsRecordFilesThatStillHoldBooksUnderABackupName) {
  // The title file is gone, so the catalogue counts as empty; the author
  // file still holds five books, the keyword file is empty, and an earlier
  // backup of the note file exists.
  WriteBooks(5);
  const std::string authors = dir.Read("BK_AUTH.DAT");
  const std::string notes = dir.Read("BK_NOTE.DAT");
  dir.Remove("BK_TITL.DAT");
  dir.Write("BK_KEY.DAT", "");
  dir.Write("BK_NOTE.BAK", "older backup");
  // The count is set by hand to match a catalogue whose title file is gone; the append then goes
  // to record 0 and each file must end up with one record exactly.
  state.record_count = 0;
  FillBook();
  ASSERT_EQ(SaveBook(state, APPEND_RECORD), 0);
  EXPECT_EQ(state.record_count, 1);
  const RecordImages images = BookImages(state.book);
  for (int f = 0; f < RECORD_FILES; ++f) {
    EXPECT_EQ(dir.Read(kRecordFiles[f]), images[f]) << f;
  }
  EXPECT_EQ(dir.Read("BK_AUTH.BAK"), authors);
  // An existing backup is not overwritten: the notes go to the next free name, B01, while the
  // authors, with no backup yet, take BAK. The missing title file and the empty keyword file hold
  // nothing to keep, so they get no backup.
  EXPECT_EQ(dir.Read("BK_NOTE.BAK"), "older backup");
  EXPECT_EQ(dir.Read("BK_NOTE.B01"), notes);
  EXPECT_FALSE(dir.Exists("BK_TITL.BAK"));
  EXPECT_FALSE(dir.Exists("BK_KEY.BAK"));
  EXPECT_FALSE(dir.Exists("TOMEL.JNL"));
}

TEST_F(RecordFilesTest, RecordsMissingFromShortFilesReadAsEmptyFields) {
  WriteBooks(2);
  dir.Write("BK_AUTH.DAT", std::string(96 + 40, 'a'));  // record 1 cut after 40 bytes
  dir.Write("BK_PUBL.DAT", std::string(26 + 25, 'p'));  // record 1 lacks the high year byte
  dir.Write("BK_KEY.DAT", std::string(6 + 2, '\x03'));
  dir.Write("BK_NOTE.DAT", std::string(480, 'n'));
  // A pattern that must vanish: fields the short files cannot supply have to be emptied, not left
  // with what the last book had.
  std::memset(&state.book, 0x55, sizeof state.book);
  ASSERT_EQ(LoadBook(state, 1), 0);
  const BookRecord& b = state.book;
  EXPECT_EQ(std::string(b.title, 61), std::string(60, 'b') + '\0');
  // The 40 bytes left of record 1 are split by author: 32 fill the first, 8 go to the second, and
  // none remain for the third.
  EXPECT_EQ(std::string(b.authors[0], 33), std::string(32, 'a') + '\0');
  EXPECT_EQ(std::string(b.authors[1], 33), std::string(8, 'a') + std::string(25, '\0'));
  EXPECT_EQ(std::string(b.authors[2], 33), std::string(33, '\0'));
  // Only the low byte of the year was there. The high one counts as 0, so the year is the code of
  // 'p', 112.
  EXPECT_EQ(b.year, 'p');
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.keywords), 6),
            std::string("\x03\x03\xFF\xFF\xFF\xFF", 6));  // unread keywords are none
  for (const auto& line : b.notes) {
    EXPECT_EQ(std::string(line, 61), std::string(61, '\0'));
  }

  // The readers alone, far beyond the end and before the start.
  std::FILE* file = std::fopen(state.paths.record_files[FILE_TITLE].c_str(), "rb");
  ASSERT_NE(file, nullptr);
  // 2 is the first number past the end. INT32_MAX x 60 is about 128 thousand million, too large
  // for a 32-bit offset, and -1 gives an offset before the start. Each must leave an empty title,
  // not the 'Q's.
  for (int32_t n : {2, 1000000, INT32_MAX, -1}) {
    std::memset(state.book.title, 'Q', 61);
    ReadTitle(file, n, state.book.title);
    EXPECT_EQ(std::string(state.book.title, 61), std::string(61, '\0')) << n;
  }
  // The same open file is used again, so a read past the end or a refused seek must not spoil the
  // next good one.
  ReadTitle(file, 0, state.book.title);  // the file still reads after that
  EXPECT_EQ(std::string(state.book.title, 60), std::string(60, 'a'));
  std::fclose(file);
}

TEST_F(RecordFilesTest, LoadWithAFileMissingShowsTheErrorAndKeepsTheBook) {
  // Gone, a named pipe (which must not make the load wait) or a directory.
  const std::vector<std::function<void(const std::string&)>> unreadable = {
      [](const std::string&) {},
      [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
      [](const std::string& path) { std::filesystem::create_directory(path); },
  };
  WriteBooks(2);
  for (std::size_t i = 0; i < unreadable.size(); ++i) {
    SCOPED_TRACE(i);
    const std::string isbn = dir.Read("BK_ISBN.DAT");
    dir.Remove("BK_ISBN.DAT");
    // Runs after the removal, so the first entry, which does nothing, leaves the file missing, and
    // the other two put something in its place.
    unreadable[i](dir.File("BK_ISBN.DAT"));
    FillBook();
    const BookRecord before = state.book;
    std::string shown;
    keys.Then([&](const Console& c) { shown = TrimmedRow(c, MESSAGE_ROW); }).Key('x');
    EXPECT_EQ(LoadBook(state, 1), -3);
    EXPECT_EQ(shown, "ファイルオープンエラー。何かキーを押して下さい");
    // The other five files are readable, yet none of their fields may reach state.book: a load
    // replaces the whole book or nothing.
    EXPECT_EQ(std::memcmp(&before, &state.book, sizeof before), 0);
    EXPECT_EQ(keys.KeysLeft(), 0u);
    // The pipe or directory must go before the file is written back, since neither can be written
    // as a plain file. In the first round there is nothing to remove, which is no error here.
    std::filesystem::remove(dir.File("BK_ISBN.DAT"));
    dir.Write("BK_ISBN.DAT", isbn);
  }
}

// 2^31 - 1 books use every registration number there is. The files are
// sparse: only the last record holds bytes.
TEST_F(RecordFilesTest, FullCatalogueSaysSoAndTheBookBeforeFitsExactly) {
  auto make = [&](const char* name, long long records, int size) {
    const std::string path = dir.File(name);
    dir.Write(name, "");
    // records is a long long, so the product is formed in 64 bits: for the notes it is 2147483646
    // x 480, about 10^12 bytes. truncate lengthens the empty file without writing them.
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(records * size)), 0) << name;
  };
  auto length = [&](const char* name) {
    struct stat st {};
    EXPECT_EQ(stat(dir.File(name).c_str(), &st), 0) << name;
    return static_cast<long long>(st.st_size);
  };
  // Also how many records the files hold before the append, as numbers start at 0: records 0 to
  // 2147483645 exist and the new one becomes 2147483646.
  const long long last = INT32_MAX - 1;  // the record number of book 2147483647
  for (int f = 0; f < RECORD_FILES; ++f) make(kRecordFiles[f], last, RECORD_SIZES[f]);
  state.record_count = INT32_MAX - 1;
  FillBook();
  ASSERT_EQ(Save(APPEND_RECORD), 0);
  EXPECT_EQ(state.record_count, INT32_MAX);
  const RecordImages images = BookImages(state.book);
  for (int f = 0; f < RECORD_FILES; ++f) {
    EXPECT_EQ(length(kRecordFiles[f]), (last + 1) * RECORD_SIZES[f]) << kRecordFiles[f];
  }
  // Cleared so that the title compared below must come from the far end of the file.
  std::memset(state.book.title, 0, sizeof state.book.title);
  ASSERT_EQ(LoadBook(state, INT32_MAX - 1), 0);
  EXPECT_EQ(std::string(state.book.title, TITLE_WIDTH), images[FILE_TITLE]);

  // Full: no registration number is left, and that is what the user reads.
  EXPECT_EQ(Save(APPEND_RECORD), -3);
  EXPECT_EQ(message, "これ以上登録できません。何かキーを押して下さい");
  EXPECT_EQ(state.record_count, INT32_MAX);
  for (int f = 0; f < RECORD_FILES; ++f) {
    EXPECT_EQ(length(kRecordFiles[f]), (last + 1) * RECORD_SIZES[f]) << kRecordFiles[f];
  }
  EXPECT_FALSE(dir.Exists("TOMEL.JNL"));
  // A rewrite of the last book still goes.
  EXPECT_EQ(Save(INT32_MAX - 1), 0);
}

}  // namespace
}  // namespace tomel
