// tomel check --repair: the mends that lose nothing and cannot leave the
// catalogue worse than they found it. The title file counts the books: a
// shorter file is filled up to it with empty records, and what lies beyond
// it (and a torn tail of the title file) is moved into .CUT files.
//
// Nothing is changed while a record file is a link or one file with
// another (see record_links.h), nor when the fill-up would give the other
// files more empty records than they hold books (the title file counts
// more than twice as many books as the longest of them: files swapped,
// replaced or grown by a fault) unless the title file is to be trusted,
// nor when what the repair would write does not fit on the disk. A fill-up
// that fails is undone: the files go back to their lengths before it.
#pragma once

#include <string>
#include <vector>

#include "shell/data_paths.h"
#include "store/file_ops.h"
#include "tools/command_tools.h"

namespace tomel {

struct RepairOutcome {
  bool ok = true;                    // false: a step failed, or the repair did not fit on the disk
  std::vector<std::string> lasting;  // faults that stay after it, for the second report
};

// Reports each mend done or refused on io.out.
RepairOutcome RepairCatalogue(const DataPaths& paths, const ToolIo& io, bool trust_title,
                              FileOps& ops = SystemFiles());

}  // namespace tomel
