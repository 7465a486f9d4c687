// Saving one record into the six record files so that they stay parallel:
// either every file gets the record or none changes, also when the program
// is stopped in the middle of a save.
//
// Before a save changes a file it writes a journal (TOMEL.JNL in the data
// directory) holding, for each of the six files, its length and the bytes
// of the record that the save overwrites, and puts it on disk. Only then are
// the files written and put on disk; removing the journal completes the
// save. A journal found later belongs to a save that did not complete: the
// files go back to what it holds, and whatever they hold beyond their old
// lengths is first copied to .CUT files (a roll-back cuts nothing without a
// copy). The journal and those copies hold record bytes, so they are made
// with at most the record files' mode. A journal that is not whole was cut while
// it was written, before any file was touched, and is only removed.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/data_paths.h"
#include "shell/run_state.h"
#include "store/file_ops.h"

namespace tomel {

using RecordImages = std::array<std::string, RECORD_FILES>;

// The bytes of the book as they go to each of the six files.
RecordImages BookImages(const BookRecord& book);
// The same, added behind what images already hold.
void AppendBookImages(const BookRecord& book, RecordImages& images);
// The same, put at to[i] (RECORD_SIZES[i] bytes each).
void PutBookImages(const BookRecord& book, const std::array<char*, RECORD_FILES>& to);
// The bytes for each of the six files, where the caller keeps them.
using RecordViews = std::array<std::string_view, RECORD_FILES>;

std::string JournalPath(const DataPaths& paths);

enum SaveResult {
  SAVE_DONE,      // all six files hold the record on disk
  SAVE_FAILED,    // the files are as they were (or, should even putting them
                  // back fail, the journal stays for the next start or save)
  SAVE_FULL,      // an append to a catalogue of INT32_MAX books: nothing written
  SAVE_UNSYNCED   // the save stands (the records are on disk, the journal
                  // removed), but the directory could not be put on disk
                  // after the journal's removal (errno says why): until the
                  // next start syncs it, a power loss could bring the
                  // journal back and undo the save
};

// Writes images as record n of the six files; with n == APPEND_RECORD as
// the record after the last whole one of the title file as it stands once
// an interrupted save has been dealt with (never a stale count), and n is
// set to the record written. A rewrite must name a record the title file
// holds. An append to a title file without a record is the first book of
// an empty catalogue only when counted_empty says the run has counted no
// book either (else it fails). The first book creates missing files, and a
// record file that still holds bytes is kept under a backup name
// (BK_AUTH.BAK, or BK_AUTH.B01 to .B99 when that is taken) instead of being
// written over; otherwise every file must exist. A file is never created
// through a symbolic link.
SaveResult WriteCatalogueRecord(const DataPaths& paths, int32_t& n, bool counted_empty,
                                const RecordImages& images, FileOps& ops);

enum RecoveryResult {
  RECOVERY_NOTHING,               // no journal stood
  RECOVERY_UNDONE,                // the files were put back, the journal removed
  RECOVERY_UNDONE_JOURNAL_STAYS,  // the files were put back; the journal could
                                  // not be removed (problem says why)
  RECOVERY_FAILED,                // the files could not be put back, or the journal
                                  // not read (problem says why); it stays
  RECOVERY_DAMAGED,               // TOMEL.JNL cannot be read whole; nothing changed
  RECOVERY_NOT_A_FILE             // a link, directory, pipe ... stands at TOMEL.JNL
};

struct Recovery {
  RecoveryResult result = RECOVERY_NOTHING;
  FileProblem problem;
  // The .CUT files made for the bytes beyond the files' old lengths (the
  // interrupted save's unfinished records, or bytes someone else wrote
  // after it): a roll-back never cuts bytes without keeping them.
  std::vector<std::string> kept;
  // RECOVERY_DAMAGED: which books its head names ("book 3", "at most 7
  // books from number 3"), "" when not even that can be read.
  std::string covers;
};

enum JournalStanding {
  JOURNAL_NONE,        // nothing stands at TOMEL.JNL
  JOURNAL_WHOLE,       // a journal that can be undone
  JOURNAL_DAMAGED,     // a regular file that is not a whole journal
  JOURNAL_NOT_A_FILE,  // a link (also one leading nowhere), directory, pipe ...
  JOURNAL_UNREADABLE   // a regular file that cannot be read (problem says why)
};

struct JournalFound {
  JournalStanding standing = JOURNAL_NONE;
  std::string covers;  // the books its head names, "" when it cannot be read
  FileProblem problem;
};

// What stands at TOMEL.JNL, changing nothing.
JournalFound InspectJournal(const DataPaths& paths, FileOps& ops = SystemFiles());

class SaveTransaction;

// Many records appended as one save: the journal of an append holds only
// the six old lengths, so it is as small for a million books as for one,
// and a stop at any point leaves the files as before or with every record.
class RecordAppend {
 public:
  RecordAppend(const DataPaths& paths, FileOps& ops);
  // An append begun and neither finished nor abandoned leaves its journal,
  // as a stopped program does: the next start or save puts the files back.
  ~RecordAppend();
  RecordAppend(const RecordAppend&) = delete;
  RecordAppend& operator=(const RecordAppend&) = delete;

  // Makes the keyword dictionary at path part of the save, before Begin:
  // the journal keeps its old bytes (or that there was none), Finish
  // writes what SetDictionary gave before the journal goes, and a roll-back
  // puts the old bytes back, so that records and dictionary are both old or
  // both new whenever the save stops.
  void WithDictionary(const std::string& path);
  // The dictionary's new bytes, written by Finish.
  void SetDictionary(std::string bytes);

  // Deals with a journal left behind, then writes the journal and opens
  // the files as WriteCatalogueRecord does for an append; first is the
  // record number of the first book. The journal names at most records
  // records (at least as many as will be written): a roll-back keeps bytes
  // beyond them aside, as written by someone else.
  SaveResult Begin(int32_t& first, bool counted_empty, uint32_t records);
  // Writes whole records behind those written before (the same number of
  // records in each image); false on a write error (then Abandon).
  bool Write(const RecordImages& images);
  bool Write(const RecordViews& images);
  // Puts the records (and the dictionary) on disk and removes the journal:
  // SAVE_DONE, or SAVE_UNSYNCED when only the directory's sync after that
  // failed. SAVE_FAILED when the files were put back.
  SaveResult Finish();
  // Puts the files back as they were before Begin.
  void Abandon();

 private:
  const DataPaths& paths_;
  FileOps& ops_;
  std::unique_ptr<SaveTransaction> save_;
  bool open_ = false;
};

// Puts the record files back as a journal left behind describes them and
// removes it. A file that cannot be opened for the roll back stops it
// before any file is changed.
Recovery UndoInterruptedSave(const DataPaths& paths, FileOps& ops = SystemFiles());

// The same, true when there was no journal or it has been dealt with; false
// when it could not be (problem, when given, then says at which file and
// why; error 0 for a damaged journal), and the journal stays.
bool RecoverInterruptedSave(const DataPaths& paths, FileOps& ops = SystemFiles(),
                            FileProblem* problem = nullptr);

// Renames a TOMEL.JNL that is a regular file to a free name beside it
// (TOMEL.JBK, else TOMEL.J01 to TOMEL.J99), kept. false when it could not.
bool SetAsideJournal(const DataPaths& paths, std::string& kept, FileOps& ops = SystemFiles());

// SaveBook on the given file operations.
int SaveBookWith(RunState& state, int32_t n, FileOps& ops);

}  // namespace tomel
