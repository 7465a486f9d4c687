/*
 * Gives tests a temporary directory and runs the program in it from end to end. A run gathers the
 * scripted keys, the recording front end, the fixed clock and a memory stream for the listing into
 * one environment and hands it to RunProgram. Reading or writing a file throws on failure, so a
 * broken set-up does not pass unnoticed.
 */
#include "support/session.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "console/codec.h"
#include "shell/startup.h"

namespace tomel::testing {

TempDir::TempDir() {
  char pattern[] = "/tmp/tomel-test-XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // Both calls report into ec instead of throwing, since an exception must not leave a destructor.
  std::error_code ec;
  // If a test took the owner's rights from the directory, its entries could not be removed until
  // they are given back. Subdirectories are not changed.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

bool TempDir::Exists(std::string_view name) const {
  return std::filesystem::exists(File(name));
}

std::string TempDir::Read(std::string_view name) const {
  std::ifstream in(File(name), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + File(name));
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void TempDir::Write(std::string_view name, std::string_view bytes) const {
  std::ofstream out(File(name), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + File(name));
}

void TempDir::Remove(std::string_view name) const { std::filesystem::remove(File(name)); }

int Session::Run() {
  // open_memstream brings buffer and size up to date at a flush or close, so both ways out close
  // the stream first, then copy the text, then free the buffer.
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  ProgramEnvironment env{
      program_path.empty() ? data.File("tomel") : program_path, keys,          fep, clock, out,
      [](std::string_view sjis) { return SjisToUtf8(sjis); },   lock_directory};
  int status = 0;
  try {
    status = RunProgram(env);
  } catch (...) {
    std::fclose(out);
    // The listing so far is kept for the test even when an exception ends the run.
    listing.assign(buffer, size);
    std::free(buffer);
    throw;
  }
  std::fclose(out);
  listing.assign(buffer, size);
  std::free(buffer);
  return status;
}

void WriteQuietStartFiles(const TempDir& dir) {
  std::string dictionary;
  for (int i = 0; i < 256; ++i) dictionary += "\r\n";
  dir.Write("KEYWORD.DAT", dictionary);
  dir.Write("TOMEL.ENV", std::string(3, '\0'));
}

}  // namespace tomel::testing
