// Files kept beside the catalogue instead of being lost: the bytes a repair
// or a roll-back cuts off a record file, a record file set aside by the
// first book of an empty catalogue, a journal that cannot be read whole, a
// dictionary kept before it is rewritten. Each goes under a name that is
// free: BK_TITL.CUT, else BK_TITL.C01 to BK_TITL.C99, and so on.
#pragma once

#include <sys/types.h>

#include <string>

#include "store/file_ops.h"

namespace tomel {

// The first free name beside path: its name with the extension `first`
// ("CUT"), else with the extensions series + 01 to 99 ('C': C01 to C99).
// Nothing at all, not even a dangling link, may stand at a free name.
// false when all 100 are taken.
bool FreeSideName(const std::string& path, const char* first, char series, std::string& name);

// The mode a file is made with that holds bytes of the open file fd (a
// journal, a .CUT file): fd's read and write bits, so that it is never open
// to more than the file itself (0666, the umask then applying, when fd
// cannot be asked).
mode_t KeptFileMode(int fd);

// Copies the bytes of the open file fd from offset `from` to its end (size)
// into a new file at a free name beside path (extension "CUT", series 'C')
// with at most fd's mode, and puts the copy and its directory entry on disk; the file itself is not
// changed (the caller cuts it once this has returned true). kept is the
// full path of the copy. The copy is written as BK_TITL.CTP and takes its
// name only once it is whole and synced: a copy that fails (a full disk)
// leaves no file, and the next try takes the same free name.
bool CopyTailAside(FileOps& ops, int fd, const std::string& path, off_t from, off_t size,
                   std::string& kept);

}  // namespace tomel
