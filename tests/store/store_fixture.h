// A catalogue directory and a run state pointing at it, for the record-file
// tests.
#pragma once

#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "console/codec.h"
#include "shell/run_state.h"
#include "store/record_files.h"
#include "support/scripted_backend.h"
#include "support/session.h"
#include "support/test_run.h"

namespace tomel::testing {

inline const char* const kRecordFiles[RECORD_FILES] = {"BK_TITL.DAT", "BK_AUTH.DAT", "BK_PUBL.DAT",
                                                       "BK_ISBN.DAT", "BK_KEY.DAT",  "BK_NOTE.DAT"};

// A text as the files hold it: its Shift-JIS bytes, then zeros to width.
inline std::string Field(std::string_view utf8, std::size_t width) {
  std::string bytes = Utf8ToSjis(utf8);
  bytes.resize(width, '\0');
  return bytes;
}

// Every regular file of a directory, by name.
inline std::map<std::string, std::string> Snapshot(const TempDir& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    if (entry.is_regular_file()) {
      const std::string name = entry.path().filename().string();
      files[name] = dir.Read(name);
    }
  return files;
}

// now without the copies a roll-back made of what it cut (BK_TITL.CUT,
// BK_TITL.C01 ...: any name of that form that before lacks), and without
// the temporary file a replacement stopped from outside leaves.
inline std::map<std::string, std::string> WithoutKeptCuts(
    std::map<std::string, std::string> now, const std::map<std::string, std::string>& before) {
  std::erase_if(now, [&](const auto& file) {
    const std::string& name = file.first;
    const std::size_t dot = name.rfind('.');
    const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    const bool cut = name.starts_with("BK_") && ext.size() == 3 &&
                     (ext == "CUT" || (ext[0] == 'C' && std::isdigit(ext[1]) && std::isdigit(ext[2])));
    return !before.contains(name) && (cut || name.ends_with(".tmp"));
  });
  return now;
}

struct StoreFixture : TestRun {
  StoreFixture() { state.paths = BuildDataPaths(dir.path() + "/"); }

  // k books in all six files, each byte of book i being 'a' + i.
  void WriteBooks(int k) {
    for (int f = 0; f < RECORD_FILES; ++f) {
      std::string bytes;
      for (int i = 0; i < k; ++i) bytes += std::string(RECORD_SIZES[f], static_cast<char>('a' + i));
      dir.Write(kRecordFiles[f], bytes);
    }
    state.record_count = k;
  }

  // A book with something in every field.
  void FillBook() {
    ClearBookRecord(state);
    std::string title = Utf8ToSjis("吾輩は猫である");
    title.copy(state.book.title, title.size());
    std::string author = Utf8ToSjis("夏目漱石");
    author.copy(state.book.authors[0], author.size());
    std::string publisher = Utf8ToSjis("新潮社");
    publisher.copy(state.book.publisher, publisher.size());
    state.book.year = 1992;
    std::string("4101010013").copy(state.book.isbn, 10);
    state.book.keywords[0] = 2;
    std::string note = Utf8ToSjis("初版");
    note.copy(state.book.notes[0], note.size());
  }

  TempDir dir;
};

}  // namespace tomel::testing
