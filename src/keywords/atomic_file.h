// Files that are written whole at shutdown. The new bytes go to a temporary
// file beside the old one, reach the disk and are renamed over it, so that
// the file is at every moment either the old one or the new one. A failure
// before the rename (a full disk, a failed sync) leaves the old file
// standing; once the rename is done the new file stands, and a failure to
// put the directory on disk after it only means that a power loss could
// still bring the old one back.
#pragma once

#include <string>
#include <string_view>

#include "store/file_ops.h"

namespace tomel {

// The directory part of path with its '/', "" for the current directory.
std::string DirectoryOf(const std::string& path);

// Opens a file that is read whole at start-up and replaced at shutdown.
// The descriptor, or -1 and then missing says whether nothing at all
// stands at path (no file and no link: it is to be created). When missing
// is false something stands there that cannot be read as a regular file
// (no permission, a directory, a device, a named pipe, a socket, a link
// leading nowhere): it must never be written over.
int OpenReplaceableFile(FileOps& ops, const std::string& path, bool& missing);

// The temporary files of a replacement of `name` left by a process that has
// ended: `name`.<pid>-<n>.tmp. true for a name of exactly that form whose
// pid is not a running process.
bool IsStaleTemporaryOf(const std::string& entry, const std::string& name);

// Replaces the file at path with bytes, creating it when nothing stands at
// path. Only a regular file is replaced (through a link, the regular file
// it leads to; the link stays), keeping its permission bits and, where the
// system allows, its owner; a device, named pipe, socket, directory or a
// link leading nowhere is left alone, as is an existing file that may not
// be written. A file made anew gets create_mode (the umask applying).
// false when any step failed: see the top of this file for what then
// stands.
bool ReplaceFile(FileOps& ops, const std::string& path, std::string_view bytes,
                 mode_t create_mode = 0666);

// Copies the file `from` over the file `to` in the same way; a `to` made
// anew (a backup) is open to no more than `from`. false on failure;
// missing is set when nothing stands at `from`.
bool CopyFileOver(FileOps& ops, const std::string& from, const std::string& to, bool& missing);

}  // namespace tomel
