/*
 * Names, marks, recognises and removes dated directories that each hold a copy of the catalogue. A
 * name is built from a local time and a suffix, and is parsed back into a key that sorts by both.
 * The mark is a short text of four head lines and one line per catalogue file, in the order of
 * CatalogueFileNames(), so its writer and its reader have to change together. Removal reads the
 * whole listing first and deletes only when it knows each name in it.
 */
#include "tools/backup_set.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/command_line.h"

namespace tomel {
namespace {

// The first line of a mark. ReadBackupMark accepts no other, so a change here stops it from
// reading marks written before.
constexpr char kMarkHead[] = "Tomel backup 1";

// Empty text is no number: this keeps std::stoi below from being called without a digit.
bool IsDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::string BackupName(std::time_t when, int suffix, const char* stem) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[64];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  std::string name = std::string(stem) + text;
  if (suffix > 1) name += "-" + std::to_string(suffix);
  return name;
}

bool IsBackupName(std::string_view name, std::string* key) {
  // tomel-YYYYMMDD-HHMMSS, then -N with N from 2 to 99.
  if (name.size() < 21 || !name.starts_with("tomel-") || name[14] != '-' ||
      !IsDigits(name.substr(6, 8)) || !IsDigits(name.substr(15, 6)))
    return false;
  std::string_view rest = name.substr(21);
  int suffix = 1;
  if (!rest.empty()) {
    // At most two digits without a leading zero: -02 and -100 fail here, -1 at the test below. A
    // lone - fails in IsDigits, before rest[1] is read.
    if (rest[0] != '-' || rest.size() > 3 || !IsDigits(rest.substr(1)) || rest[1] == '0')
      return false;
    suffix = std::stoi(std::string(rest.substr(1)));
    if (suffix < 2) return false;
  }
  if (key != nullptr) {
    char order[16];
    // The suffix is padded to two digits, so that comparing keys as strings puts 02 before 10; a
    // name without a suffix gets 01 and comes first.
    std::snprintf(order, sizeof order, "%02d", suffix);
    *key = std::string(name.substr(6, 15)) + order;
  }
  return true;
}

std::string Resolved(const std::string& directory) {
  // With a null buffer realpath allocates the result, which is why it is freed below.
  char* full = ::realpath(directory.empty() ? "." : directory.c_str(), nullptr);
  if (full == nullptr) return directory;
  std::string resolved = full;
  std::free(full);
  if (resolved.back() != '/') resolved += '/';
  return resolved;
}

std::string FreeBackupName(const std::string& directory, std::time_t when, const char* stem) {
  for (int suffix = 1; suffix < 100; ++suffix) {
    std::string name = BackupName(when, suffix, stem);
    if (!NameTaken(directory + name)) return name;
  }
  return {};
}

bool OpenBesideDirectory(const ToolIo& io, const ParsedArgs& args, const char* what,
                         const std::string& program_path, std::string& place,
                         ToolCatalogue& catalogue, int& status) {
  const auto& operands = args.operands;
  if (operands.empty() || operands.size() > 2) {
    status = UsageError(io, operands.empty() ? std::string("a ") + what + " directory is needed"
                                             : "too many operands");
    return false;
  }
  place = operands[0];
  struct stat st {};
  if (::stat(place.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    // Never made: a missing mount point would put a backup on the disk it
    // is meant to be kept from.
    Complain(io, place + ": no such directory");
    status = EXIT_TROUBLE;
    return false;
  }
  // place is not empty here, since stat fails on an empty path, so back() is defined.
  if (place.back() != '/') place += '/';
  return catalogue.Open(io, operands.size() > 1 ? operands[1] : "", program_path, false, true,
                        status);
}

std::string LocalTime(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

bool WriteBackupMark(FileOps& ops, const std::string& dir, const BackupMark& mark,
                     FileProblem& problem) {
  std::string text = std::string(kMarkHead) + "\nmade " + mark.made + "\nfrom " + mark.from +
                     "\nfaults " + std::to_string(mark.faults) + "\n";
  // A missing file gets a line too, so the number of lines is fixed. The hash is padded to the 16
  // digits the reader insists on: 255 is written as 00000000000000ff.
  for (int i = 0; i < CATALOGUE_FILES; ++i) {
    const std::string& name = CatalogueFileNames()[i];
    const auto& sum = mark.files[i];
    char line[128];
    if (sum)
      std::snprintf(line, sizeof line, "file %s %" PRIu64 " %016" PRIx64 "\n", name.c_str(),
                    sum->size, sum->hash);
    else
      std::snprintf(line, sizeof line, "missing %s\n", name.c_str());
    text += line;
  }
  const std::string path = dir + BACKUP_MARK;
  OpenFile file{ops.Open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666)};
  if (file.fd < 0) {
    problem = FileProblem{path, errno};
    return false;
  }
  bool ok = WriteAll(ops, file.fd, text.data(), text.size(), 0) && ops.Fsync(file.fd) == 0;
  // errno is taken before Close, which may change it; a failed close is reported only when the
  // writing itself went well.
  if (!ok) problem = FileProblem{path, errno};
  if (file.Close(ops) != 0 && ok) {
    problem = FileProblem{path, errno};
    ok = false;
  }
  return ok;
}

std::optional<BackupMark> ReadBackupMark(const std::string& dir) {
  FileOps& ops = SystemFiles();
  const int fd = OpenRegularFile(ops, dir + BACKUP_MARK, O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  std::string text(8192, '\0');
  const ssize_t n = ReadUpTo(ops, fd, text.data(), text.size(), 0);
  ops.Close(fd);
  if (n < 0) return std::nullopt;
  text.resize(static_cast<std::size_t>(n));
  std::vector<std::string> lines;
  // Only text ended by a newline becomes a line, so a mark cut off inside its last line comes out
  // one line short and is refused.
  for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1)
    lines.push_back(text.substr(start, end - start));
  // "faults " has 7 characters, so a line of at most 16 leaves 9 digits, which fit an int.
  if (lines.size() != 4 + CATALOGUE_FILES || lines[0] != kMarkHead ||
      !lines[1].starts_with("made ") || !lines[2].starts_with("from ") ||
      !lines[3].starts_with("faults ") || !IsDigits(lines[3].substr(7)) ||
      lines[3].size() > 16)
    return std::nullopt;
  BackupMark mark;
  mark.made = lines[1].substr(5);
  mark.from = lines[2].substr(5);
  mark.faults = std::stoi(lines[3].substr(7));
  for (int i = 0; i < CATALOGUE_FILES; ++i) {
    const std::string& name = CatalogueFileNames()[i];
    const std::string& line = lines[4 + i];
    if (line == "missing " + name) continue;
    char hex[17] = {};
    unsigned long long size = 0;
    const std::string head = "file " + name + " ";
    if (!line.starts_with(head) ||
        std::sscanf(line.c_str() + head.size(), "%llu %16[0-9a-f]", &size, hex) != 2 ||
        std::strlen(hex) != 16)
      return std::nullopt;
    mark.files[i] = FileSum{size, std::strtoull(hex, nullptr, 16)};
  }
  return mark;
}

bool SumCatalogueFiles(FileOps& ops, const std::string& dir,
                       std::array<std::optional<FileSum>, CATALOGUE_FILES>& sums,
                       FileProblem& problem) {
  for (int i = 0; i < CATALOGUE_FILES; ++i) {
    // Clears what the caller's array held before, so that a missing file does not keep an old sum.
    sums[i].reset();
    const std::string path = dir + CatalogueFileNames()[i];
    if (!NameTaken(path)) continue;
    FileSum sum;
    if (!SumOfFile(ops, path, sum, problem)) return false;
    sums[i] = sum;
  }
  return true;
}

bool RemoveBackup(FileOps& ops, const std::string& dir) {
  // Anything in it that no backup writes keeps the whole directory.
  DIR* listing = ::opendir(dir.c_str());
  if (listing == nullptr) return false;
  bool own = true;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    bool known = name == "." || name == ".." || name == BACKUP_MARK;
    for (const std::string& file : CatalogueFileNames()) known = known || name == file;
    own = own && known;
  }
  ::closedir(listing);
  if (!own) return false;
  struct stat st {};
  // A link or directory under a catalogue name is left alone; rmdir then fails on the directory
  // that is not empty, and the result is false.
  for (const std::string& name : CatalogueFileNames())
    if (::lstat((dir + name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
      ops.Unlink((dir + name).c_str());
  // The mark goes after the files, so a removal stopped among them leaves a directory that still
  // counts as a backup.
  ops.Unlink((dir + BACKUP_MARK).c_str());
  return ::rmdir(dir.c_str()) == 0;
}

}  // namespace tomel
