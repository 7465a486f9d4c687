/*
 * Builds four book records in memory, joins their bytes into one image per record file, and writes
 * those images to a directory or compares a directory with them. The images are made anew from
 * books on each call, so a test can write the catalogue, change a record in books to what it
 * expects, and then compare.
 */
#include "entry/catalogue.h"

#include <gtest/gtest.h>

#include <cstring>

#include "console/codec.h"
#include "store/save_journal.h"
#include "store/store_fixture.h"

namespace tomel::testing {
namespace {

BookRecord Book(std::string_view title, std::string_view author, std::string_view publisher,
                int16_t year) {
  BookRecord book{};
  // The zeroed record would have 0 in each keyword, and 0 is a real slot: the first book uses it.
  std::memset(book.keywords, NO_KEYWORD, sizeof book.keywords);
  PutText(book.title, title);
  PutText(book.authors[0], author);
  PutText(book.publisher, publisher);
  book.year = year;
  return book;
}

}  // namespace

// The field needs room for the Shift-JIS bytes and the NUL; the width is not checked here.
void PutText(char* field, std::string_view utf8) {
  const std::string sjis = Utf8ToSjis(utf8);
  std::memcpy(field, sjis.c_str(), sjis.size() + 1);
}

Catalogue::Catalogue() {
  BookRecord first = Book("坊っちゃん", "夏目漱石", "新潮社", 1906);
  std::memcpy(first.isbn, "4101010013", ISBN_WIDTH);
  first.keywords[0] = 0;
  first.keywords[1] = 2;
  PutText(first.notes[0], "初版");
  PutText(first.notes[NOTE_LINES - 1], "登録日 2026年  4月  1日");

  BookRecord second = Book("吾輩は猫である", "夏目漱石", "岩波書店", 1905);
  // The fillers must go in before the texts: "note eight" then covers bytes 0 to 9, its NUL byte
  // 10, and the N's remain from byte 11 on.
  std::memset(second.title, 'T', TITLE_WIDTH);
  std::memset(second.authors[1], 'A', AUTHOR_WIDTH);
  std::memset(second.notes[NOTE_LINES - 1], 'N', NOTE_WIDTH);
  PutText(second.title, "吾輩は猫である");
  PutText(second.authors[1], "漱石");
  PutText(second.notes[2], "猫の目から見た明治");
  PutText(second.notes[NOTE_LINES - 1], "note eight");
  second.keywords[5] = 7;

  BookRecord third = Book("こころ", "夏目漱石", "岩波書店", 1914);
  std::memcpy(third.isbn, "123456789X", ISBN_WIDTH);

  BookRecord fourth = Book("舞姫", "森鴎外", "民友社", YEAR_DISCARDED);
  PutText(fourth.notes[NOTE_LINES - 1], "廃棄処理日 2025年  3月  9日");

  books = {first, second, third, fourth};
}

std::array<std::string, RECORD_FILES> Catalogue::Files() const {
  std::array<std::string, RECORD_FILES> files;
  for (const BookRecord& book : books) {
    const RecordImages images = BookImages(book);
    for (int f = 0; f < RECORD_FILES; ++f) files[f] += images[f];
  }
  return files;
}

void Catalogue::WriteTo(const TempDir& dir) const {
  const auto files = Files();
  for (int f = 0; f < RECORD_FILES; ++f) dir.Write(kRecordFiles[f], files[f]);
}

void Catalogue::Expect(const TempDir& dir) const {
  const auto files = Files();
  for (int f = 0; f < RECORD_FILES; ++f) {
    const std::string got = dir.Read(kRecordFiles[f]);
    ASSERT_EQ(got.size(), files[f].size()) << kRecordFiles[f];
    // The sizes are equal here, so the index fits both strings. Records count from 0: byte 65 of
    // the 60-byte title records is record 1, byte 5.
    for (std::size_t i = 0; i < got.size(); ++i)
      ASSERT_EQ(got[i], files[f][i])
          << kRecordFiles[f] << " differs at byte " << i << " (record " << i / RECORD_SIZES[f]
          << ", byte " << i % RECORD_SIZES[f] << ")";
  }
}

}  // namespace tomel::testing
