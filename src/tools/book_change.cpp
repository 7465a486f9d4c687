/*
 * Reads one book by its registration number and writes it back as a single journalled save. Open
 * checks the number, opens the catalogue and refuses record files of unequal length before it
 * reads the book; the caller changes book(), and Save rewrites the record that Open found, so it
 * needs an Open that returned true.
 */
#include "tools/book_change.h"

#include "console/codec.h"
#include "console/sjis.h"
#include "shell/printable_text.h"
#include "store/catalogue_reader.h"
#include "store/save_journal.h"
#include "tools/command_line.h"

namespace tomel {

std::string ShownText(std::string_view sjis) { return PrintableText(SjisToUtf8(sjis)); }

bool BookChange::Open(const ToolIo& io, const std::string& directory,
                      const std::string& program_path, const std::string& number, int& status) {
  int64_t wanted = 0;
  // Ten digits at most keep wanted far inside int64_t.
  bool digits = !number.empty() && number.size() <= 10;
  for (char c : number) {
    digits = digits && c >= '0' && c <= '9';
    if (digits) wanted = wanted * 10 + (c - '0');
  }
  if (!digits || wanted == 0) {
    status = UsageError(io, "'" + number + "' is no registration number");
    return false;
  }
  if (!catalogue_.Open(io, directory, program_path, false, true, status)) return false;
  CatalogueReader reader;
  // Stands for the failures below, except a number beyond the count, which gives EXIT_NO.
  status = EXIT_TROUBLE;
  if (!catalogue_.OpenRecords(io, reader)) return false;
  for (const RecordFileState& file : reader.files()) {
    if (file.records != reader.count() || file.torn_bytes() != 0) {
      Complain(io, "the record files disagree; nothing is changed until 'tomel check --repair' "
                   "has mended them");
      return false;
    }
  }
  if (wanted > reader.count()) {
    Complain(io, "no book " + std::to_string(wanted) + ": the catalogue holds " +
                     std::to_string(reader.count()));
    status = EXIT_NO;
    return false;
  }
  // Registration numbers count from 1, records from 0.
  n_ = static_cast<int32_t>(wanted - 1);
  if (!reader.Book(n_, book_)) {
    Complain(io, "the record files cannot be read");
    return false;
  }
  status = EXIT_DONE;
  return true;
}

int BookChange::Save(const ToolIo& io) {
  // A copy, since WriteCatalogueRecord takes the number by reference.
  int32_t n = n_;
  if (WriteCatalogueRecord(catalogue_.paths(), n, false, BookImages(book_), io.Files()) ==
      SAVE_DONE)
    return EXIT_DONE;
  Complain(io, "book " + std::to_string(number()) +
                   " could not be saved; the catalogue is as it was");
  return EXIT_TROUBLE;
}

}  // namespace tomel
