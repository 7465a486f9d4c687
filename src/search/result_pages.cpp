/*
 * Shows books as pages of list lines and runs the two menu items that start from a registration
 * number. A caller draws the fixed parts with DrawResultHeader first; ShowPages then repaints just
 * the list rows and the page indicator. ShowPages gets its record numbers through a function, so
 * the hit list and a plain run of records share one pager. Registration numbers on screen are one
 * higher than the record numbers used inside.
 */
#include "search/result_pages.h"

#include <cstdio>
#include <string>

#include "console/codec.h"
#include "console/message_box.h"
#include "console/sjis.h"
#include "entry/book_number.h"
#include "entry/book_screen.h"
#include "search/search_menu.h"
#include "shell/main_menu.h"
#include "store/record_files.h"

namespace tomel {
namespace {

constexpr int FIRST_LIST_ROW = 6;
constexpr int LABEL_COLUMN = 14;
// Columns 14 to 78 of row 3 hold the label; " ]" follows it.
constexpr std::size_t LABEL_ROOM = 65;

// The record number of list line i.
using LineRecord = int32_t (*)(const RunState& state, int32_t first, int32_t line);

// The pages of n lines, with their books read from the title and author
// files, until ESC.
int ShowPages(RunState& state, int32_t n, int32_t first, LineRecord record_of) {
  Console& console = state.console;
  std::FILE* titles = OpenRecordFile(state.paths.record_files[FILE_TITLE]);
  if (titles == nullptr) {
    ShowError(console, ERR_FILE_OPEN);
    return -3;
  }
  std::FILE* authors = OpenRecordFile(state.paths.record_files[FILE_AUTHORS]);
  if (authors == nullptr) {
    // The title file is already open here and must be closed before leaving.
    std::fclose(titles);
    ShowError(console, ERR_FILE_OPEN);
    return -3;
  }

  BookRecord& book = state.book;
  // Index of the last page, counted from 0: 17 lines give 1 - 1 = 0, and 18 lines give 1 - 0 = 1.
  // No lines give -1, which is raised to 0 so that one empty page is shown.
  int32_t last = n / BOOKS_PER_PAGE - (n % BOOKS_PER_PAGE == 0 ? 1 : 0);
  if (last < 0) last = 0;
  int32_t page = 0;
  for (;;) {
    // The last page may be shorter than the one before it, so the old rows are blanked first.
    for (int row = FIRST_LIST_ROW; row < FIRST_LIST_ROW + BOOKS_PER_PAGE; ++row)
      console.BlankCells(1, row, 79);
    char indicator[48];
    std::snprintf(indicator, sizeof indicator, "page %4ld/%4ld", static_cast<long>(page) + 1,
                  static_cast<long>(last) + 1);
    console.PutText(60, 1, indicator);
    for (int l = 0; l < BOOKS_PER_PAGE; ++l) {
      // Computed in 64 bits, since on the last page the product plus l can pass n and so the
      // int32_t range.
      const int64_t line = static_cast<int64_t>(page) * BOOKS_PER_PAGE + l;
      if (line >= n) break;
      const int32_t record = record_of(state, first, static_cast<int32_t>(line));
      // Titles and authors are read into the shared state.book, so paging overwrites those fields
      // of the book held there.
      ReadTitle(titles, record, book.title);
      ReadAuthors(authors, record, book.authors);
      const std::string_view title = BoundedText(book.title);
      const int row = FIRST_LIST_ROW + l;
      console.PutText(1, row, RegistrationNumberText(static_cast<int64_t>(record) + 1));
      console.PutText(11, row, title.substr(0, ListTitleLength(title)));
      console.PutText(48, row, BoundedText(book.authors[0]));
    }
    int32_t shown = page;
    // Waits until the page really changes. Other keys, and page keys when there is a single page,
    // cause no repaint.
    while (page == shown) {
      const int key = console.WaitKey();
      if (key == KEY_ESC) {
        std::fclose(titles);
        std::fclose(authors);
        return 0;
      }
      // The page keys turn pages as the arrows do.
      if (key == KEY_UP || key == KEY_ROLLUP) page = page == 0 ? last : page - 1;
      // Paging wraps around: down from the last page leads to the first, and up from the first to
      // the last.
      if (key == KEY_DOWN || key == KEY_ROLLDOWN) page = page == last ? 0 : page + 1;
    }
  }
}

// Line numbers index the hit list directly, so n must not exceed hits.count; first has no meaning
// here.
int32_t HitRecord(const RunState& state, int32_t, int32_t line) {
  return state.hits.records[static_cast<std::size_t>(line)];
}
int32_t RecordFrom(const RunState&, int32_t first, int32_t line) { return first + line; }

// The request and the entry of a registration number: 0 (to leave) or
// 1..RecordCount.
int32_t AskNumber(RunState& state, const std::string& request) {
  state.console.PutText(22, 10, request);
  state.console.PutText(22, BOOK_NUMBER_ROW, ">");
  return AskBookNumber(state);
}

}  // namespace

std::size_t ListTitleLength(std::string_view title) {
  if (title.size() <= LIST_TITLE_WIDTH) return title.size();
  // Walk to the byte at index 34: a byte behind a first byte is a second
  // byte, whatever its value.
  std::size_t i = 0;
  while (i < LIST_TITLE_WIDTH) i += IsLeadByte(static_cast<unsigned char>(title[i])) ? 2 : 1;
  // An overshoot means that a double-byte character straddles the limit. One single-byte character
  // followed by double-byte ones steps 1, 3, ... 33, 35, so the title is cut at 33; double-byte
  // characters alone reach 34 exactly.
  return i > LIST_TITLE_WIDTH ? LIST_TITLE_WIDTH - 1 : LIST_TITLE_WIDTH;
}

void DrawResultHeader(Console& console, int kind, std::string_view label, int32_t count) {
  console.ClearScreen();
  console.PutText(1, 5, RuleText());
  console.PutText(1, 23, RuleText());
  console.PutText(1, MESSAGE_ROW, "↑↓:ページ移動  　ESC:検索データ入力に戻る"_sj);
  console.PutText(1, 4, "登録番号  書　名"_sj);
  console.PutText(48, 4, "著　者"_sj);
  console.PutText(1, 3, "検索データ ["_sj);
  // A label too long for the row is cut at a character boundary.
  label = UntilNul(label);
  // A label of 33 double-byte characters has 66 bytes. The walk stops at 64, because one more
  // character would pass 65.
  std::size_t room = label.size();
  if (room > LABEL_ROOM) {
    room = 0;
    while (room + CharLengthAt(label, room) <= LABEL_ROOM) room += CharLengthAt(label, room);
  }
  console.PutText(LABEL_COLUMN, 3, std::string(label.substr(0, room)) + " ]");
  char heading[48];
  std::snprintf(heading, sizeof heading, " %5ld", static_cast<long>(count));
  console.PutText(40, 1, "データ数"_sj + heading);
  console.PutColorText(1, 1, COLOR_TITLE,
                       BoundedText(SearchTitles()[static_cast<std::size_t>(kind)].text));
  console.SetTextColor(COLOR_NORMAL);
}

// A count below 0 means the scan stopped at the 1000th match, so the pages show 999 hits at most.
// The result of ShowHitList can be ignored, as an open error has already been shown.
void ShowHits(RunState& state, int kind, std::string_view label) {
  if (state.hits.count == 0) {
    ShowError(state.console, ERR_NOT_FOUND);
  } else if (state.hits.count < 0) {
    ShowError(state.console, ERR_TOO_MANY);
  } else {
    DrawResultHeader(state.console, kind, label, state.hits.count);
    ShowHitList(state);
  }
}

int ShowHitList(RunState& state) {
  // The too-many mark of -1 is treated as an empty list, never as a line count.
  const int32_t n = state.hits.count < 0 ? 0 : state.hits.count;
  return ShowPages(state, n, 0, HitRecord);
}

int ListRecords(RunState& state, int32_t first) {
  // With 100 records and first = 97 this gives 3 lines, records 97 to 99. The hit list is not
  // used, so its capacity does not limit the listing.
  return ShowPages(state, state.record_count - first, first, RecordFrom);
}

void LookUpNumber(RunState& state) {
  for (;;) {
    if (DrawSearchScreen(state, SEARCH_NUMBER) != 0) return;
    const int32_t number = AskNumber(state, "登録番号を入力して下さい.(0:終了)"_sj);
    if (number == 0) return;
    // Numbers entered start at 1 and records at 0, so number 1 loads record 0. A failed load ends
    // the lookup instead of asking again.
    if (LoadBook(state, number - 1) != 0) return;
    ShowBookPage(state, number - 1);
    state.console.PutText(1, MESSAGE_ROW, "何かキーを押して下さい."_sj);
    WaitKeyPress(state.console);
  }
}

void ListFromNumber(RunState& state) {
  for (;;) {
    if (DrawSearchScreen(state, SEARCH_LISTING) != 0) return;
    const int32_t number = AskNumber(state, "表示開始番号を入力して下さい.(0:終了)"_sj);
    if (number == 0) return;
    const std::string label = "登録番号 "_sj + std::to_string(number) + " ～ "_sj +
                              std::to_string(state.record_count);
    // The true number of listed books, however many digits it takes.
    DrawResultHeader(state.console, SEARCH_LISTING, label, state.record_count - number + 1);
    // Header and list must agree: with 100 records, number 98 shows a count of 100 - 98 + 1 = 3,
    // and the list starts at record 97. After ESC or an open error the number is asked for again.
    ListRecords(state, number - 1);
  }
}

}  // namespace tomel
