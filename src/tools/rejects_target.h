// Where tomel import --rejects may write the rows it refused: only a new
// file outside the catalogue's directory, made exclusively, so that no file reached another way (a
// hard link to a record file, a symbolic link to the journal kept aside ...) is ever written over.
// With --rejects-force also a plain file that stands, when it is none of the files in the
// catalogue's directory nor the file being imported, told by device and inode.
#pragma once

#include <sys/types.h>

#include <string>

#include "shell/data_paths.h"

namespace tomel {

struct RejectsTarget {
  std::string path;
  bool force = false;
  bool existed = false;  // a plain file stood there when it was checked
  dev_t device = 0;
  ino_t inode = 0;
  mode_t mode = 0666;  // a new file's: the record files' at most
};

// "" when path may take the rejected rows (target then says how it was
// found); otherwise why not, for a usage error. input_fd is the file
// imported.
std::string CheckRejectsTarget(const std::string& path, bool force, int input_fd,
                               const DataPaths& catalogue, RejectsTarget& target);

// Opens the checked target for writing: made anew, or (forced) the very
// file checked, emptied. -1 with errno.
int OpenRejectsTarget(const RejectsTarget& target);

}  // namespace tomel
