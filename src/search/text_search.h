// Finding books by a piece of their title, authors or notes: the folding
// that makes a search blind to case and width, the scans over the record
// files, and the three search dialogues.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "keywords/settings.h"
#include "shell/data_paths.h"
#include "shell/run_state.h"

namespace tomel {

enum class TextField { Title, Author, Note, Publisher };

// The folded form of a text, by the Settings: with WidthOption off
// (OPTION_OFF) the full-width digits, letters and space become their ASCII
// bytes; then with CaseOption off the small letters, ASCII and full-width,
// become capitals. An option byte of any other value folds nothing.
//
// Every text compared in a search goes through this one function, the
// search text and each field alike. It reads source up to its first NUL
// (or its end) and writes the folded text to destination, which may be the
// source's own bytes (folding never makes a text longer) and must hold
// source.size() bytes; a NUL follows the folded text when it is shorter
// than source. Returns the folded text's length.
std::size_t FoldForMatch(char* destination, std::string_view source, const Settings& settings);
// Whether FoldForMatch can change any text under these Settings.
bool FoldChangesText(const Settings& settings);

// The two folds by themselves, on NUL-terminated texts; destination holds
// the source's length and its NUL.
void FoldWidth(char* destination, const char* source);
void FoldCase(char* text);

// Calls on_match with the number of every record among the first
// record_count of the field's file whose field (the title; any of the three
// authors; any of the eight note lines; the publisher) contains the folded sjis_text (up
// to its first NUL) as a run of bytes, each field tested by itself up to
// its NUL. Records come in ascending order, each once; on_match returns
// false to stop the scan at once. An empty text is in every field. Fields
// the file does not hold read as empty. Returns 0, or -1 when the file
// cannot be opened or read.
int ForEachTextMatch(const DataPaths& paths, TextField field, std::string_view sjis_text,
                     const Settings& settings, int32_t record_count,
                     const std::function<bool(int32_t record)>& on_match);
// The same over the records from first_record (up to record_count) alone.
int ForEachTextMatch(const DataPaths& paths, TextField field, std::string_view sjis_text,
                     const Settings& settings, int32_t first_record, int32_t record_count,
                     const std::function<bool(int32_t record)>& on_match);

// One text search prepared once (the text folded, the probe chosen) and
// tested on the blocks of the field's record file as RecordBlocks reads
// them, so that several searches can share one pass over a file.
class TextMatcher {
 public:
  TextMatcher(TextField field, std::string_view sjis_text, const Settings& settings);
  ~TextMatcher();
  TextMatcher(const TextMatcher&) = delete;
  TextMatcher& operator=(const TextMatcher&) = delete;
  int file() const;         // RecordFile
  int record_size() const;  // bytes of one record of that file
  // Calls on_match, in ascending order, with the number of every record of
  // the block (records side by side, the first numbered first_record, with
  // SCAN_BLOCK_SLACK readable bytes behind them) whose field holds the text.
  // false when on_match asked to stop.
  bool Match(const unsigned char* bytes, int32_t records, int32_t first_record,
             const std::function<bool(int32_t record)>& on_match) const;

 private:
  struct Prepared;
  std::unique_ptr<Prepared> prepared_;
};

// The scans of the dialogues: fill the HitList. 0, or -3 after showing
// ERR_FILE_OPEN (the HitList then keeps what it held when the file did not
// open).
int ScanTitles(RunState& state, const char* text);
int ScanAuthors(RunState& state, const char* text);
int ScanNotes(RunState& state, const char* text);

// Search menu items 1, 2 and 4.
void SearchByTitle(RunState& state);
void SearchByAuthor(RunState& state);
void SearchByNote(RunState& state);

}  // namespace tomel
