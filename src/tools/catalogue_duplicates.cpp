// tomel duplicates: the groups of books that are the same book, found by
// the repeat key that tomel import uses.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "console/sjis_table.h"
#include "shell/printable_text.h"
#include "store/catalogue_reader.h"
#include "tools/catalogue_rows.h"
#include "tools/command_line.h"
#include "tools/command_tools.h"
#include "tools/repeat_key.h"

namespace tomel {
namespace {

// Finds repeated books in two passes over the record files. The first keeps only a hash and a
// record number for each book; sorting brings equal hashes together. The second rereads just the
// books that share a hash and compares their whole keys, so two different books whose hashes
// happen to collide never form a group. Both passes read through one Records, whose ok flag
// carries a failed read out to the caller. The groups are put into one string as blocks, TSV or
// JSON lines and written in one go at the end.
enum class GroupForm { Blocks, Tsv, Json };

struct Member {
  // Counted from 0; the output adds 1, so record 0 shows as book 1.
  int32_t number;  // record number
  std::string key;
  std::string title, author;  // UTF-8, printable
  int16_t year;
};

// A book's record from one file, or false when it cannot be read.
struct Records {
  // Once ok turns false, Get never sets it back, so one look at it after several reads covers them
  // all.
  CatalogueReader& reader;
  bool ok = true;
  std::string_view Get(int file, int32_t n) {
    std::string_view bytes;
    if (!reader.Record(file, n, bytes)) ok = false;
    return bytes;
  }
};

bool Discarded(std::string_view publisher) {
  return static_cast<unsigned char>(publisher[PUBLISHER_WIDTH]) == 0xFF &&
         static_cast<unsigned char>(publisher[PUBLISHER_WIDTH + 1]) == 0xFF;
}

// The hash of every book's key, with its number, sorted: books of equal
// hashes stand side by side. Discarded books left out with in_stock.
bool HashEveryBook(Records& records, int32_t count, bool in_stock,
                   std::vector<std::pair<uint64_t, int32_t>>& hashes) {
  hashes.reserve(static_cast<std::size_t>(count));
  char key[REPEAT_KEY_MAX];
  for (int32_t n = 0; n < count && records.ok; ++n) {
    // Left out before hashing, so a book whose only repeat is discarded ends up in no group.
    if (in_stock && Discarded(records.Get(FILE_PUBLISHER, n))) continue;
    const std::string_view isbn = records.Get(FILE_ISBN, n);
    const std::string_view title = records.Get(FILE_TITLE, n);
    const std::string_view authors = records.Get(FILE_AUTHORS, n);
    // Only the first author enters the key, and FindGroups cuts the field the same way; the two
    // passes must build the same key. The hash covers just the size bytes written now, not what a
    // longer key left in the buffer.
    const std::size_t size = RepeatKey(title, authors.substr(0, AUTHOR_WIDTH), isbn, key);
    hashes.emplace_back(RepeatHash(std::string_view(key, size)), n);
  }
  std::sort(hashes.begin(), hashes.end());
  return records.ok;
}

std::string ShownText(std::string_view field) {
  std::string utf8;
  std::size_t bad = 0;
  SjisTable::Get().ToUtf8(BoundedText(field.data(), field.size()), utf8, bad);
  // A tab or line end inside a title would otherwise split a TSV row or a block's line.
  for (char& c : utf8)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return PrintableText(utf8);
}

// The groups: the books whose hashes agree, read again (in ascending order)
// and grouped by their whole keys, each group by number, the groups by
// their first book.
bool FindGroups(Records& records, const std::vector<std::pair<uint64_t, int32_t>>& hashes,
                std::vector<std::vector<Member>>& groups) {
  std::vector<int32_t> candidates;
  // Walks runs of equal hashes: with 5, 5, 7 the first run is i=0, j=2 and both books become
  // candidates; the 7 stands alone and is dropped.
  for (std::size_t i = 0; i < hashes.size();) {
    std::size_t j = i + 1;
    while (j < hashes.size() && hashes[j].first == hashes[i].first) ++j;
    if (j - i > 1)
      for (std::size_t k = i; k < j; ++k) candidates.push_back(hashes[k].second);
    i = j;
  }
  std::sort(candidates.begin(), candidates.end());
  std::vector<Member> members;
  members.reserve(candidates.size());
  for (int32_t n : candidates) {
    const std::string_view title = records.Get(FILE_TITLE, n);
    const std::string_view authors = records.Get(FILE_AUTHORS, n).substr(0, AUTHOR_WIDTH);
    const std::string_view isbn = records.Get(FILE_ISBN, n);
    const std::string_view publisher = records.Get(FILE_PUBLISHER, n);
    // Must come before the year bytes are indexed, since a failed read may leave no bytes there.
    if (!records.ok) return false;
    // The year lies behind the publisher's name, low byte first: 0xCF 0x07 gives 0x07CF, 1999.
    const auto year =
        static_cast<int16_t>(static_cast<unsigned char>(publisher[PUBLISHER_WIDTH]) |
                             static_cast<unsigned char>(publisher[PUBLISHER_WIDTH + 1]) << 8);
    members.push_back(
        {n, RepeatKey(title, authors, isbn), ShownText(title), ShownText(authors), year});
  }
  // Stable, so books with equal keys keep the ascending order of candidates and each group's front
  // is its lowest number, which the last sort relies on.
  std::stable_sort(members.begin(), members.end(),
                   [](const Member& a, const Member& b) { return a.key < b.key; });
  for (std::size_t i = 0; i < members.size();) {
    std::size_t j = i + 1;
    while (j < members.size() && members[j].key == members[i].key) ++j;
    // Moving empties these members, but i then jumps to j, so no emptied key is compared again.
    if (j - i > 1)
      groups.emplace_back(std::make_move_iterator(members.begin() + static_cast<long>(i)),
                          std::make_move_iterator(members.begin() + static_cast<long>(j)));
    i = j;
  }
  std::sort(groups.begin(), groups.end(),
            [](const auto& a, const auto& b) { return a.front().number < b.front().number; });
  return true;
}

// Only the block form asks for the asterisks; TSV leaves the year empty and tells discarded books
// by a column of their own.
std::string YearText(int16_t year, bool discarded_mark) {
  if (year == YEAR_DISCARDED) return discarded_mark ? "****" : "";
  return std::to_string(year);
}

void AppendGroup(std::string& out, std::size_t index, const std::vector<Member>& group,
                 GroupForm form) {
  if (form == GroupForm::Json) {
    // Each group is a complete JSON object on its own line; no array encloses them all.
    out += "{\"group\":" + std::to_string(index + 1) + ",\"books\":[";
    for (std::size_t i = 0; i < group.size(); ++i) {
      const Member& m = group[i];
      const bool discarded = m.year == YEAR_DISCARDED;
      if (i > 0) out += ',';
      // Widened first, so that adding 1 cannot overflow 32 bits.
      out += "{\"number\":" + std::to_string(static_cast<int64_t>(m.number) + 1) + ",\"title\":";
      AppendJsonText(out, m.title, false);
      out += ",\"author1\":";
      AppendJsonText(out, m.author, false);
      out += ",\"year\":" + (discarded ? std::string("null") : std::to_string(m.year));
      out += std::string(",\"discarded\":") + (discarded ? "true" : "false") + "}";
    }
    out += "]}\n";
    return;
  }
  if (form == GroupForm::Blocks && index > 0) out += '\n';
  for (const Member& m : group) {
    const bool discarded = m.year == YEAR_DISCARDED;
    if (form == GroupForm::Tsv) out += std::to_string(index + 1) + '\t';
    out += std::to_string(static_cast<int64_t>(m.number) + 1) + '\t' + m.title + '\t' + m.author +
           '\t' + YearText(m.year, form == GroupForm::Blocks);
    if (form == GroupForm::Tsv)
      out += discarded ? "\ttrue" : "\tfalse";
    else if (discarded)
      out += "\tdiscarded";
    out += '\n';
  }
}

}  // namespace

int RunDuplicates(const ToolIo& io, const ParsedArgs& args, const std::string& program_path) {
  GroupForm form = GroupForm::Blocks;
  // The last format given wins, but an unknown one anywhere among them is refused.
  for (const std::string& format : args.Values("format")) {
    if (format == "tsv")
      form = GroupForm::Tsv;
    else if (format == "json")
      form = GroupForm::Json;
    else
      return UsageError(io, "unknown format '" + format + "' (tsv or json)");
  }
  if (args.operands.size() > 1) return UsageError(io, "too many operands");
  ToolCatalogue catalogue;
  int status = EXIT_DONE;
  if (!catalogue.OpenToRead(io, args.operands, program_path, status)) return status;
  CatalogueReader reader;
  if (!catalogue.OpenRecords(io, reader)) return EXIT_TROUBLE;

  Records records{reader};
  std::vector<std::pair<uint64_t, int32_t>> hashes;
  std::vector<std::vector<Member>> groups;
  // The second pass runs only if the first read everything; a failure in either ends in the same
  // message.
  if (!HashEveryBook(records, reader.count(), args.Has("in-stock"), hashes) ||
      !FindGroups(records, hashes, groups)) {
    Complain(io, "the record files cannot be read");
    return EXIT_TROUBLE;
  }
  std::string out;
  // Without groups no header is written either, so the output stays empty in every form.
  if (form == GroupForm::Tsv && !groups.empty())
    out += "group\tnumber\ttitle\tauthor1\tyear\tdiscarded\n";
  std::size_t books = 0;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    AppendGroup(out, g, groups[g], form);
    books += groups[g].size();
  }
  if (form == GroupForm::Blocks && !groups.empty())
    out += "\n" + std::to_string(groups.size()) + (groups.size() == 1 ? " group, " : " groups, ") +
           std::to_string(books) + " books\n";
  // Buffered bytes may fail only when flushed, so both results count.
  if (std::fwrite(out.data(), 1, out.size(), io.out) != out.size() || std::fflush(io.out) != 0) {
    Complain(io, "standard output could not be written");
    return EXIT_TROUBLE;
  }
  // The exit status alone tells a script whether repeats were found.
  return groups.empty() ? EXIT_NO : EXIT_DONE;
}

}  // namespace tomel
