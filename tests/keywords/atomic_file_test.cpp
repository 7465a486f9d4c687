// The files replaced whole at shutdown, KEYWORD.DAT and TOMEL.ENV: what
// stands in their place and cannot be read is kept as it is; a regular
// file is replaced keeping its mode, in the order that survives a power
// loss.
#include "keywords/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "keywords/failing_files.h"
#include "keywords/keyword_file.h"
#include "keywords/settings_file.h"
#include "support/recording_files.h"
#include "support/screen_text.h"
#include "support/session.h"
#include "support/test_run.h"
#include "support/unprivileged.h"

namespace tomel {
namespace {

using testing::DirectoryNames;
using testing::RecordingFiles;
using testing::TempDir;
using testing::TrimmedRow;

// One of the two files, as start-up loads it and shutdown saves it.
struct DataFile {
  const char* name;
  const char* message;  // what the user reads when it cannot be read or written
  void (*load)(RunState&, const std::string&, FileOps&);
  void (*save)(RunState&, const std::string&, FileOps&);
  void (*change)(RunState&);  // as the editor or an option screen does
};

const DataFile kFiles[] = {
    {"KEYWORD.DAT", "キーワード定義ファイルのエラーです。何かキーを押して下さい",
     [](RunState& s, const std::string& p, FileOps& o) { LoadKeywordFile(s, p, o); },
     [](RunState& s, const std::string& p, FileOps& o) { SaveKeywordFile(s, p, o); },
     [](RunState& s) {
       std::memcpy(s.keywords.slots[0].data(), "new", 4);
       s.keywords.unchanged = 0;
     }},
    {"TOMEL.ENV", "ファイルオープンエラー。何かキーを押して下さい",
     [](RunState& s, const std::string& p, FileOps& o) { LoadSettings(s, p, o); },
     [](RunState& s, const std::string& p, FileOps& o) { SaveSettings(s, p, o); },
     [](RunState& s) {
       s.settings.date_option = OPTION_OFF;
       s.settings.unchanged = 0;
     }},
};

// A run of the load, a change and the save of one file, counting the
// messages, each checked to be the file's own.
struct FileRun : testing::TestRun {
  FileRun(const DataFile& file, const std::string& path) : file(file), path(path) {}
  int Load() { return Step(file.load); }
  int Save() { return Step(file.save); }
  int Step(void (*step)(RunState&, const std::string&, FileOps&)) {
    const int waits = keys.KeyWaits();
    keys.Then([this](const Console& c) { EXPECT_EQ(TrimmedRow(c, MESSAGE_ROW), file.message); })
        .Keys(" ");
    step(state, path, SystemFiles());
    return keys.KeyWaits() - waits;
  }
  const DataFile& file;
  std::string path;
};

// How a name stands, link and what it leads to, for "left as it was".
std::string Standing(const std::string& path) {
  std::string out;
  std::string at = path;
  for (int hop = 0; hop < 4; ++hop) {
    struct stat st {};
    if (lstat(at.c_str(), &st) != 0) return out + "(nothing)";
    out += std::to_string(st.st_mode) + ":" + std::to_string(st.st_ino) + ":" +
           std::to_string(st.st_size) + " ";
    if (!S_ISLNK(st.st_mode)) break;
    at = std::filesystem::read_symlink(at).string();
    out += "-> " + at + " ";
  }
  return out;
}

void MakeSocket(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(fd);
}

TEST(KeptFileTest, WhatIsNoRegularFileIsKeptAndNeverWrittenOver) {
  struct Kind {
    const char* what;
    // Makes it at path; elsewhere is a directory beside, for what links
    // lead to. false when this machine cannot make it.
    std::function<bool(const std::string& path, const std::string& elsewhere)> make;
  } kinds[] = {
      {"directory", [](const std::string& p,
                       const std::string&) { return std::filesystem::create_directory(p); }},
      {"named pipe",
       [](const std::string& p, const std::string&) { return mkfifo(p.c_str(), 0600) == 0; }},
      {"socket",
       [](const std::string& p, const std::string&) {
         MakeSocket(p);
         return true;
       }},
      // The null device's numbers, as a node of this temporary directory.
      {"device node",
       [](const std::string& p, const std::string&) {
         return mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
       }},
      {"link to a named pipe",
       [](const std::string& p, const std::string& e) {
         return mkfifo((e + "/pipe").c_str(), 0600) == 0 &&
                symlink((e + "/pipe").c_str(), p.c_str()) == 0;
       }},
      {"link to a link to a directory",
       [](const std::string& p, const std::string& e) {
         return symlink(e.c_str(), (e + "/../hop").c_str()) == 0 &&
                symlink((e + "/../hop").c_str(), p.c_str()) == 0;
       }},
      {"link leading nowhere",
       [](const std::string& p, const std::string& e) {
         return symlink((e + "/none").c_str(), p.c_str()) == 0;
       }},
  };
  for (const DataFile& file : kFiles) {
    for (const Kind& kind : kinds) {
      SCOPED_TRACE(std::string(file.name) + " as a " + kind.what);
      TempDir dir;
      const std::string path = dir.File(file.name), elsewhere = dir.File("elsewhere");
      std::filesystem::create_directory(elsewhere);
      if (!kind.make(path, elsewhere)) {
        std::printf("[   NOTE   ] %s: no %s can be made here (%s); that case is left out\n",
                    file.name, kind.what, std::strerror(errno));
        continue;
      }
      const std::string before = Standing(path);
      const auto names = DirectoryNames(dir.path()), beside = DirectoryNames(elsewhere);
      FileRun run(file, path);
      EXPECT_EQ(run.Load(), 1);
      EXPECT_EQ(run.Save(), 0);  // nothing changed, nothing to say
      file.change(run.state);
      EXPECT_EQ(run.Save(), 1);  // the change cannot be kept
      // The replacement itself takes only a regular file.
      EXPECT_FALSE(ReplaceFile(SystemFiles(), path, "bytes"));
      EXPECT_EQ(Standing(path), before);
      EXPECT_EQ(DirectoryNames(dir.path()), names);
      EXPECT_EQ(DirectoryNames(elsewhere), beside);
    }
  }
}

// A file of no permission to read, and one made read-only: neither is
// written over. Run unprivileged, where permissions count.
TEST(KeptFileTest, FilesWithoutPermissionAreNeverWrittenOver) {
  TempDir dir;
  struct Case {
    const DataFile& file;
    mode_t mode;
    int load_messages;
  };
  const std::vector<Case> cases = {
      {kFiles[0], 0200, 1}, {kFiles[1], 0200, 1}, {kFiles[0], 0444, 0}, {kFiles[1], 0444, 0}};
  const std::string dictionary = "old\r\n", options("\1\1\1", 3);
  std::vector<std::string> owned = {dir.path()};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string name = std::to_string(i) + cases[i].file.name;
    dir.Write(name, i % 2 == 0 ? dictionary : options);
    chmod(dir.File(name).c_str(), cases[i].mode);
    owned.push_back(dir.File(name));
  }
  EXPECT_UNPRIVILEGED(owned, [&] {
    for (std::size_t i = 0; i < cases.size(); ++i) {
      SCOPED_TRACE(dir.File(std::to_string(i) + cases[i].file.name));
      FileRun run(cases[i].file, dir.File(std::to_string(i) + cases[i].file.name));
      EXPECT_EQ(run.Load(), cases[i].load_messages);
      cases[i].file.change(run.state);
      EXPECT_EQ(run.Save(), 1);
    }
  });
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string name = std::to_string(i) + cases[i].file.name;
    struct stat st {};
    ASSERT_EQ(stat(dir.File(name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, cases[i].mode) << name;
    chmod(dir.File(name).c_str(), 0600);
    EXPECT_EQ(dir.Read(name), i % 2 == 0 ? dictionary : options) << name;
  }
  // The edits to the read-only dictionary are kept beside it instead.
  EXPECT_EQ(DirectoryNames(dir.path()).size(), cases.size() + 1);
  EXPECT_TRUE(dir.Exists("2KEYWORD.NEW"));
}

TEST(ReplaceFileTest, ReplacedFileKeepsItsModeAndOwner) {
  const bool root = geteuid() == 0;
  if (!root) std::printf("[   NOTE   ] not root: the owner part is left out\n");
  for (mode_t mode : {0640, 0600, 0604, 0660, 0755}) {
    for (bool linked : {false, true}) {
      SCOPED_TRACE(std::to_string(mode) + (linked ? " through a link" : ""));
      TempDir dir;
      std::filesystem::create_directory(dir.File("elsewhere"));
      const std::string real = linked ? dir.File("elsewhere/REAL") : dir.File("KEYWORD.DAT");
      std::FILE* old = std::fopen(real.c_str(), "wb");
      ASSERT_NE(old, nullptr);
      std::fclose(old);
      ASSERT_EQ(chmod(real.c_str(), mode), 0);
      if (root) {
        ASSERT_EQ(lchown(real.c_str(), testing::kNobody, testing::kNobody), 0);
      }
      if (linked) std::filesystem::create_symlink(real, dir.File("KEYWORD.DAT"));
      ASSERT_TRUE(ReplaceFile(SystemFiles(), dir.File("KEYWORD.DAT"), "new\r\n"));
      EXPECT_EQ(dir.Read("KEYWORD.DAT"), "new\r\n");
      struct stat st {};
      ASSERT_EQ(stat(real.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, mode);
      if (root) {
        EXPECT_EQ(st.st_uid, testing::kNobody);
        EXPECT_EQ(st.st_gid, testing::kNobody);
      }
      EXPECT_EQ(std::filesystem::is_symlink(dir.File("KEYWORD.DAT")), linked);
    }
  }
  // A new file gets what the user's umask leaves of 0666.
  TempDir dir;
  const mode_t mask = umask(027);
  EXPECT_TRUE(ReplaceFile(SystemFiles(), dir.File("TOMEL.ENV"), std::string(3, '\0')));
  umask(mask);
  struct stat st {};
  ASSERT_EQ(stat(dir.File("TOMEL.ENV").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A power loss keeps a file's bytes only from its last sync, a name only
// from its directory's last sync: the temporary file must be on disk before
// it is renamed over the old one (or the old file could be lost for an
// empty one), and the rename must be on disk before the replacement is
// reported done.
TEST(ReplaceFileTest, SyncsInTheOrderThatSurvivesAPowerLoss) {
  using Kind = RecordingFiles::Kind;
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> setup;
    std::function<bool(FileOps&, const TempDir&)> run;
    std::string target;  // the file that ends up replaced, within the directory
  } cases[] = {
      {"new file", [](const TempDir&) {},
       [](FileOps& o, const TempDir& d) { return ReplaceFile(o, d.File("TOMEL.ENV"), "abc"); },
       "TOMEL.ENV"},
      {"existing file", [](const TempDir& d) { d.Write("KEYWORD.DAT", "old"); },
       [](FileOps& o, const TempDir& d) { return ReplaceFile(o, d.File("KEYWORD.DAT"), "new"); },
       "KEYWORD.DAT"},
      {"file behind a link",
       [](const TempDir& d) {
         std::filesystem::create_directory(d.File("elsewhere"));
         d.Write("elsewhere/REAL", "old");
         std::filesystem::create_symlink(d.File("elsewhere/REAL"), d.File("KEYWORD.DAT"));
       },
       [](FileOps& o, const TempDir& d) { return ReplaceFile(o, d.File("KEYWORD.DAT"), "new"); },
       "elsewhere/REAL"},
      {"copy", [](const TempDir& d) { d.Write("KEYWORD.DAT", std::string(200000, 'k')); },
       [](FileOps& o, const TempDir& d) {
         bool missing = false;
         return CopyFileOver(o, d.File("KEYWORD.DAT"), d.File("KEYWORD.BAK"), missing);
       },
       "KEYWORD.BAK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    c.setup(dir);
    RecordingFiles ops;
    ASSERT_TRUE(c.run(ops, dir));
    SCOPED_TRACE(ops.Dump());
    const std::string target = dir.File(c.target);
    int made = -1;
    for (std::size_t i = 0; i < ops.events().size(); ++i)
      if (ops.events()[i].kind == Kind::CREATE) made = static_cast<int>(i);
    ASSERT_GE(made, 0);
    const std::string temp = ops.events()[made].path;
    EXPECT_EQ(DirectoryOf(temp), DirectoryOf(target)) << "made beside the file it replaces";
    int renamed = -1;
    for (std::size_t i = 0; i < ops.events().size(); ++i)
      if (ops.events()[i].kind == Kind::RENAME && ops.events()[i].path == temp &&
          ops.events()[i].to == target)
        renamed = static_cast<int>(i);
    ASSERT_GT(renamed, made);
    const int synced = ops.First(Kind::SYNC, temp, ops.Last(Kind::WRITE, temp));
    EXPECT_GE(synced, 0);
    EXPECT_LT(synced, renamed) << "the new bytes on disk before the rename";
    EXPECT_GE(ops.First(Kind::SYNC_DIRECTORY, DirectoryOf(target), renamed), 0)
        << "the rename on disk before the replacement is done";
  }
}

// Once the rename is done the new file stands; only putting its directory
// on disk failed. The user is told (a power loss could still bring the old
// file back), and what the file holds is the new bytes, not a mix.
TEST(ReplaceFileTest, DirectorySyncFailingAfterTheRenameIsReported) {
  for (const DataFile& file : kFiles) {
    SCOPED_TRACE(file.name);
    TempDir dir;
    const bool dictionary = file.name == kFiles[0].name;
    dir.Write(file.name, dictionary ? "old\r\n" : std::string(3, '\0'));
    FileRun run(file, dir.File(file.name));
    EXPECT_EQ(run.Load(), 0);
    file.change(run.state);
    const int waits = run.keys.KeyWaits();
    run.keys.Then([&](const Console& c) { EXPECT_EQ(TrimmedRow(c, MESSAGE_ROW), file.message); })
        .Keys(" ");
    testing::FailingFiles ops(testing::FailingFiles::kSyncDirectory);
    file.save(run.state, dir.File(file.name), ops);
    EXPECT_EQ(run.keys.KeyWaits() - waits, 1);
    const std::string now = dir.Read(file.name);
    EXPECT_TRUE(dictionary ? now.starts_with("new\r\n") : now == std::string("\1\0\0", 3));
    EXPECT_EQ(DirectoryNames(dir.path()), std::vector<std::string>{file.name});
  }
}

}  // namespace
}  // namespace tomel
