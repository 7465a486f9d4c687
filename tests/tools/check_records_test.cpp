// The check's findings in the records themselves: every fault at the edges
// of a field, the bytes behind a text's NUL, the ISBN and the keyword bytes,
// each compared with the whole report.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console/sjis_table.h"
#include "tools/catalogue_fixture.h"
#include "tools/tool_run.h"

namespace tomel {
namespace {

using testing::RawBook;
using testing::RunTool;
using testing::TempDir;

// Three sound books; the damage goes into book 2.
void WriteSound(const TempDir& dir) {
  // Book 2 gets a neighbour on each side, so a check that ran past a record's edge would meet real
  // bytes of another book. The ISBN is sound: weighted 10 down to 1, its digits sum to 66, six
  // times 11.
  std::vector<RawBook> books(3);
  for (RawBook& b : books) {
    b.title = "吾輩は猫である";
    b.authors = {"夏目漱石", "", ""};
    b.publisher = "新潮社";
    b.isbn = "4101010013";
    b.keywords = {0, 1, 255, 255, 255, 255};
    b.notes[0] = "初版";
    b.notes[7] = "登録日 2026年  4月  5日";
  }
  testing::WriteCatalogue(dir, books);
  // Only slots 0 and 1 hold a word, so a keyword byte from 2 to 254 names an empty slot. The
  // report counts from one: byte 0x02 is keyword number 3.
  testing::WriteDictionary(dir, {"小説", "日本文学"});
}

// Writes bytes into record 2 (book 2) of a file at offset.
void Put(const TempDir& dir, int file, std::size_t offset, const std::string& bytes) {
  // Skipping one record size reaches book 2; for author2 in the second file that is one record
  // plus 32. As many bytes are replaced as are put in, so the file keeps its length and its count
  // of records. Nothing stops a write at the record's end: offset plus length must stay within it.
  std::string all = dir.Read(testing::kRecordFiles[file]);
  all.replace(RECORD_SIZES[file] + offset, bytes.size(), bytes);
  dir.Write(testing::kRecordFiles[file], all);
}

// One damage to book 2 and the lines it must give, in the report's order. An empty list means the
// catalogue still counts as sound and the exit status is 0.
struct RecordFault {
  const char* name;
  std::function<void(const TempDir&)> damage;
  std::vector<std::string> found;  // the report's lines about the books
};

TEST(CheckRecordsTest, EachFaultOfARecordIsFoundWhereItLies) {
  const std::string kana = "\x83\x41";  // ア
  // This pair must be a real character: the case that splits it between author1 and author2 proves
  // something only if reading across the edge would make the lead byte look whole.
  ASSERT_EQ(SjisTable::Get().BadBytes("\x83\x40"), 0u);  // ァ, of a lead byte and 0x40
  const std::string broken_pair = "\x85\x40";  // lead and trail bytes, no character
  ASSERT_GT(SjisTable::Get().BadBytes(broken_pair), 0u);
  const std::string title_fault = "book 2: title: bytes that form no Shift-JIS character";
  const RecordFault cases[] = {
      {"sound", [](const TempDir&) {}, {}},
      {"a byte that is never Shift-JIS first",
       [](const TempDir& d) { Put(d, 0, 0, "\xFD"); },
       {title_fault}},
      {"a lead byte as a full title's last byte",
       [&](const TempDir& d) { Put(d, 0, 0, std::string(59, 'a') + "\x82"); },
       {title_fault}},
      {"a lead byte before the NUL", [&](const TempDir& d) { Put(d, 0, 0, kana + "\x82" + '\0'); },
       {title_fault}},
      {"a character as a full title's last two bytes",
       [&](const TempDir& d) { Put(d, 0, 0, std::string(58, 'a') + kana); },
       {}},
      {"half-width kana", [](const TempDir& d) { Put(d, 0, 0, "\xB1\xB2\xB3"); }, {}},
      {"lead and trail bytes of no character",
       [&](const TempDir& d) { Put(d, 0, 10, broken_pair); },
       {title_fault}},
      {"broken bytes behind the NUL",
       [&](const TempDir& d) { Put(d, 0, 40, "\xFD\x82" + broken_pair); },
       {}},
      {"a trail byte the next field would give",
       [&](const TempDir& d) {
         // 31 letters and the lead byte fill author1's 32 bytes, so 0x40 at offset 32 is author2's
         // first byte, a plain @ that is no fault by itself.
         Put(d, 1, 0, std::string(31, 'a') + "\x83");  // with 0x40: ァ
         Put(d, 1, 32, "\x40");
       },
       {"book 2: author1: bytes that form no Shift-JIS character"}},
      {"a byte never Shift-JIS as author3's last byte",
       [](const TempDir& d) { Put(d, 1, 64, std::string(31, 'a') + "\x80"); },
       {"book 2: author3: bytes that form no Shift-JIS character"}},
      {"a lead byte before the year, whose first byte is a trail byte",
       [](const TempDir& d) { Put(d, 2, 0, std::string(23, 'a') + "\x83\x40\x07"); },
       {"book 2: publisher: bytes that form no Shift-JIS character"}},
      {"a lead byte ending note 1, note 2 beginning with a trail byte",
       [](const TempDir& d) { Put(d, 5, 0, std::string(59, 'a') + "\x83" + "\x40"); },
       {"book 2: note1: bytes that form no Shift-JIS character"}},
      {"a lead byte as the record's last byte",
       [](const TempDir& d) { Put(d, 5, 420, std::string(59, 'a') + "\x82"); },
       {"book 2: note8: bytes that form no Shift-JIS character"}},
      {"an ISBN cut short",
       [](const TempDir& d) { Put(d, 3, 0, std::string("41010\0\0\0\0\0", 10)); },
       {"book 2: isbn10: '41010' fails the ISBN-10 check"}},
      {"no ISBN", [](const TempDir& d) { Put(d, 3, 0, std::string(10, '\0')); }, {}},
      {"a keyword of an empty slot, the last number of all",
       [](const TempDir& d) { Put(d, 4, 2, "\x02\xFE"); },
       {"book 2: keyword3: keyword number 3 names an empty dictionary slot",
        "book 2: keyword4: keyword number 255 names an empty dictionary slot"}},
      {"six zero keyword bytes",
       [](const TempDir& d) { Put(d, 4, 0, std::string(6, '\0')); },
       {"BK_KEY.DAT: 1 book holds six zero bytes (keyword 1 in all six places), as a file "
        "system leaves bytes it never wrote; a book without keywords holds six 0xFF bytes: "
        "book 2"}},
      {"faults in every file of one book, in the report's order",
       [&](const TempDir& d) {
         // Written from the last file to the first, so the order found cannot come from the order
         // of damage. All texts come first, notes included, then the ISBN, then the keywords.
         // Offset 120 is the third line of 60 bytes, and byte 9 is keyword number 10.
         Put(d, 5, 120, "\xFF");
         Put(d, 4, 5, "\x09");
         Put(d, 3, 0, "4101010014");
         Put(d, 2, 0, "\xA0");
         Put(d, 1, 32, "\x81");
         Put(d, 0, 0, "\xFE");
       },
       {title_fault, "book 2: author2: bytes that form no Shift-JIS character",
        "book 2: publisher: bytes that form no Shift-JIS character",
        "book 2: note3: bytes that form no Shift-JIS character",
        "book 2: isbn10: '4101010014' fails the ISBN-10 check",
        "book 2: keyword6: keyword number 10 names an empty dictionary slot"}},
  };
  for (const RecordFault& c : cases) {
    // A fresh directory for each case keeps one case's damage out of the next.
    TempDir d;
    WriteSound(d);
    c.damage(d);
    std::string expected;
    // Taken by value because the name is padded to 12 columns here. Damage never changes a file's
    // length, so each still counts 3 records.
    for (std::string file : testing::kRecordFiles) {
      file.resize(12, ' ');
      expected += file + "3 records\n";
    }
    for (const std::string& line : c.found) expected += line + "\n";
    expected += c.found.empty() ? "sound\n"
                : c.found.size() == 1 ? "1 fault\n"
                                      : std::to_string(c.found.size()) + " faults\n";
    const auto r = RunTool({"check", d.path()});
    EXPECT_EQ(r.out, expected) << c.name;
    EXPECT_EQ(r.status, c.found.empty() ? 0 : 1) << c.name;
  }
}

// Faults in the first and last book of the blocks the reader holds (32,768
// books), and in the last book, are each found once, under their own
// numbers.
TEST(CheckRecordsTest, BooksAtTheEdgesOfTheReadersBlocks) {
  TempDir d;
  std::vector<RawBook> books(32768 + 3);
  for (RawBook& b : books) b.title = "猫";
  testing::WriteCatalogue(d, books);
  testing::WriteDictionary(d, {"小説"});
  std::string titles = d.Read("BK_TITL.DAT");
  // Books 32768 and 32769 are the last of the first block and the first of the second; 32771 ends
  // the short second block.
  const int faulty[] = {1, 32767, 32768, 32769, 32771};
  for (const int n : faulty) titles[static_cast<std::size_t>(n - 1) * 60] = '\xFD';
  d.Write("BK_TITL.DAT", titles);
  const auto r = RunTool({"check", d.path()});
  EXPECT_EQ(r.status, 1) << r.out;
  std::string lines;
  for (const int n : faulty)
    lines += "book " + std::to_string(n) + ": title: bytes that form no Shift-JIS character\n";
  // Searching for the lines joined to the total shows that they stand in book order with nothing
  // between them, and that no fault was counted twice.
  EXPECT_NE(r.out.find(lines + "5 faults\n"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace tomel
