/*
 * Examines the catalogue's record files by name and returns one message for each way a name is
 * linked: a symbolic link, hard links elsewhere, or two record names leading to one file. It first
 * gathers the lstat and stat results of all the names, because counting hard links needs the
 * others for comparison. An empty result means that none of these was found, not that the files
 * exist.
 */
#include "tools/record_links.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <climits>

namespace tomel {
namespace {

// named holds a result only when exists is set, and file only when reached is.
struct Seen {
  bool exists = false;
  bool link = false;
  bool reached = false;  // stat through the name succeeded
  struct stat named {};  // lstat
  struct stat file {};   // stat: the file the name leads to
};

// Cuts by length alone, so each path must begin with the directory.
std::string NameOf(const DataPaths& paths, int i) {
  return paths.record_files[i].substr(paths.directory.size());
}

std::string LinkTarget(const std::string& path) {
  std::array<char, PATH_MAX> target{};
  // readlink adds no NUL, so the returned count sets the length; a failure shows as "?".
  const ssize_t n = ::readlink(path.c_str(), target.data(), target.size() - 1);
  return n > 0 ? std::string(target.data(), static_cast<std::size_t>(n)) : std::string("?");
}

// Inode numbers are unique only within one device.
bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

std::vector<std::string> RecordFileLinks(const DataPaths& paths) {
  std::array<Seen, RECORD_FILES> seen{};
  for (int i = 0; i < RECORD_FILES; ++i) {
    Seen& s = seen[i];
    // Any lstat failure counts as absent, and the name is then skipped.
    s.exists = ::lstat(paths.record_files[i].c_str(), &s.named) == 0;
    s.link = s.exists && S_ISLNK(s.named.st_mode);
    // A dangling link exists but is not reached, which keeps it out of the pair comparison.
    s.reached = s.exists && ::stat(paths.record_files[i].c_str(), &s.file) == 0;
  }
  std::vector<std::string> faults;
  const char* const why = "; the repair works only on plain files of the catalogue's own directory";
  for (int i = 0; i < RECORD_FILES; ++i) {
    const Seen& s = seen[i];
    if (!s.exists) continue;
    if (s.link) {
      faults.push_back(NameOf(paths, i) + ": a symbolic link (to " +
                       LinkTarget(paths.record_files[i]) + ")" + why);
      continue;
    }
    if (!S_ISREG(s.named.st_mode)) continue;  // the reading reports it
    // Hard links among the record files themselves are told as one file
    // below; any other name of the file is a link out of the catalogue.
    nlink_t names = 1;
    for (int k = 0; k < RECORD_FILES; ++k)
      if (k != i && seen[k].exists && !seen[k].link && SameFile(seen[k].named, s.named)) ++names;
    // With a link count of 3 and two record names on the file, one other name is reported.
    if (s.named.st_nlink > names) {
      const auto others = static_cast<long long>(s.named.st_nlink - names);
      faults.push_back(NameOf(paths, i) + ": the file has " + std::to_string(others) +
                       (others == 1 ? " other name (a hard link)" : " other names (hard links)") +
                       " elsewhere" + why);
    }
  }
  for (int i = 0; i < RECORD_FILES; ++i)
    for (int k = i + 1; k < RECORD_FILES; ++k)
      if (seen[i].reached && seen[k].reached && SameFile(seen[i].file, seen[k].file))
        faults.push_back(NameOf(paths, i) + " and " + NameOf(paths, k) +
                         " are one file (the same device and inode); the repair changes nothing "
                         "while they are");
  return faults;
}

}  // namespace tomel
