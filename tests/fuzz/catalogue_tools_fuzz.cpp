// The command-line tools on any input: a CSV of any bytes through the
// import's checks (with --dry-run, into a catalogue with a dictionary), and
// any bytes through the export's table conversion, which must give exactly
// what the codec gives. Nothing may crash.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console/codec.h"
#include "console/sjis_table.h"
#include "tools/command_line.h"

namespace {

std::string Directory() {
  static const std::string dir = [] {
    char pattern[] = "/tmp/tomel-fuzz-tools-XXXXXX";
    std::string made = mkdtemp(pattern);
    std::string dictionary = tomel::Utf8ToSjis("小説\r\n日本文学\r\n");
    std::FILE* f = std::fopen((made + "/KEYWORD.DAT").c_str(), "wb");
    std::fwrite(dictionary.data(), 1, dictionary.size(), f);
    std::fclose(f);
    return made;
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  std::string table;
  std::size_t bad = 0;
  tomel::SjisTable::Get().ToUtf8(bytes, table, bad);
  if (table != tomel::SjisToUtf8(bytes)) abort();

  const std::string dir = Directory();
  const std::string csv = dir + "/input.csv";
  std::FILE* f = std::fopen(csv.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  std::FILE* out = std::fopen("/dev/null", "w");
  int status = 0;
  std::string directory;
  tomel::RunCommandLine({"import", "--dry-run", csv, dir}, dir + "/tomel", out, out, status,
                        directory);
  std::fclose(out);
  if (status != 0 && status != 1) abort();
  return 0;
}
