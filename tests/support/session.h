// A whole run of the program, from its entry to its exit, in a temporary
// data directory with a fixed date and scripted keys.
#pragma once

#include <string>
#include <string_view>

#include "store/clock.h"
#include "store/data_lock.h"
#include "support/recording_front_end.h"
#include "support/scripted_backend.h"

namespace tomel::testing {

// A fresh directory under /tmp, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }  // without a final '/'
  std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }
  bool Exists(std::string_view name) const;
  std::string Read(std::string_view name) const;
  void Write(std::string_view name, std::string_view bytes) const;
  void Remove(std::string_view name) const;

 private:
  std::string path_;
};

class Session {
 public:
  Session() = default;

  // Runs the program as if started from <data dir>/tomel (or from
  // program_path when set); returns its exit status. The start-up listing
  // (as UTF-8) is kept in listing.
  int Run();

  TempDir data;
  ScriptedBackend keys;
  RecordingFrontEnd fep;
  FixedClock clock{Date{2026, 12, 20}};
  std::string listing;
  std::string program_path;
  DirectoryLocker lock_directory = nullptr;  // flock when null
};

// A dictionary file of 256 empty lines, and a settings file with every
// option on: a catalogue directory as a normal earlier run leaves it.
void WriteQuietStartFiles(const TempDir& dir);

}  // namespace tomel::testing
