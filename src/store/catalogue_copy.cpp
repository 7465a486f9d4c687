/*
 * Copies or sums a file in chunks of up to 1 MiB, carrying one running hash across them. Work goes
 * through the given FileOps, and the first failure is reported as a path with its errno. A copy's
 * sum covers the bytes read from the source, so proving what the copy holds takes a SumOfFile on
 * it and a comparison.
 */
#include "store/catalogue_copy.h"

#include <fcntl.h>

#include <cerrno>
#include <vector>

#include "store/side_files.h"

namespace tomel {
namespace {

constexpr std::size_t kChunk = 1 << 20;

void AddToSum(FileSum& sum, const char* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    sum.hash ^= static_cast<unsigned char>(bytes[i]);
    sum.hash *= 0x100000001b3ULL;
  }
  sum.size += size;
}

// Takes errno as it stands, so it must run before any other call that could change it.
bool Fail(FileProblem& problem, const std::string& path) {
  problem = FileProblem{path, errno};
  return false;
}

}  // namespace

const std::array<std::string, CATALOGUE_FILES>& CatalogueFileNames() {
  static const std::array<std::string, CATALOGUE_FILES> names = [] {
    const DataPaths paths = BuildDataPaths("");
    std::array<std::string, CATALOGUE_FILES> all;
    for (int i = 0; i < RECORD_FILES; ++i) all[i] = paths.record_files[i];
    all[RECORD_FILES] = paths.keyword_file;
    all[RECORD_FILES + 1] = paths.settings_file;
    return all;
  }();
  return names;
}

bool CopyWholeFile(FileOps& ops, const std::string& from, const std::string& to, FileSum& sum,
                   FileProblem& problem) {
  sum = FileSum{};
  OpenFile in{OpenRegularFile(ops, from)};
  if (in.fd < 0) return Fail(problem, from);
  // The copy is open to no more than the file it copies.
  OpenFile out{ops.Open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, KeptFileMode(in.fd))};
  if (out.fd < 0) {
    // Reported before in.Close, which may change errno. Nothing is unlinked, as whatever stands at
    // the name is not this call's.
    Fail(problem, to);
    in.Close(ops);
    return false;
  }
  std::vector<char> buffer(kChunk);
  bool ok = true;
  for (off_t at = 0;;) {
    const ssize_t n = ReadUpTo(ops, in.fd, buffer.data(), buffer.size(), at);
    if (n < 0) {
      ok = Fail(problem, from);
      break;
    }
    // Only the end of the file gives 0: 2.5 MiB comes as 1, 1 and 0.5 MiB, then 0.
    if (n == 0) break;
    if (!WriteAll(ops, out.fd, buffer.data(), static_cast<std::size_t>(n), at)) {
      ok = Fail(problem, to);
      break;
    }
    AddToSum(sum, buffer.data(), static_cast<std::size_t>(n));
    at += n;
  }
  if (ok && ops.Fsync(out.fd) != 0) ok = Fail(problem, to);
  // Closed even after a failure, but a close error counts only when nothing failed earlier.
  if (out.Close(ops) != 0 && ok) ok = Fail(problem, to);
  in.Close(ops);
  if (!ok) ops.Unlink(to.c_str());
  return ok;
}

bool SumOfFile(FileOps& ops, const std::string& path, FileSum& sum, FileProblem& problem) {
  sum = FileSum{};
  OpenFile file{OpenRegularFile(ops, path, O_NOFOLLOW)};
  if (file.fd < 0) return Fail(problem, path);
  std::vector<char> buffer(kChunk);
  bool ok = true;
  for (off_t at = 0;;) {
    const ssize_t n = ReadUpTo(ops, file.fd, buffer.data(), buffer.size(), at);
    if (n < 0) ok = Fail(problem, path);
    if (n <= 0) break;
    AddToSum(sum, buffer.data(), static_cast<std::size_t>(n));
    at += n;
  }
  file.Close(ops);
  return ok;
}

}  // namespace tomel
