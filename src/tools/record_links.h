// Whether each record file is a plain file of the catalogue's own
// directory: a symbolic link, a file with other hard links, or two record
// files that are one file are faults the repair never works on (a fill-up
// of one file of two names grows both; a cut through a link cuts a file
// elsewhere).
#pragma once

#include <string>
#include <vector>

#include "shell/data_paths.h"

namespace tomel {

// One line for each such fault, changing nothing; empty when every record
// file that exists is a plain file of its own.
std::vector<std::string> RecordFileLinks(const DataPaths& paths);

}  // namespace tomel
