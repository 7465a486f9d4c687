#include "shell/data_paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace tomel {
namespace {

constexpr const char* kRecordNames[RECORD_FILES] = {"BK_TITL.DAT", "BK_AUTH.DAT", "BK_PUBL.DAT",
                                                    "BK_ISBN.DAT", "BK_KEY.DAT",  "BK_NOTE.DAT"};

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Whether directory (ending in '/') holds any file of a catalogue: a record
// file, the dictionary or the options (whatever kind of entry it is).
bool HoldsCatalogueFile(const std::string& directory) {
  auto exists = [&](const char* name) {
    struct stat st {};
    return lstat((directory + name).c_str(), &st) == 0;
  };
  for (const char* name : kRecordNames)
    if (exists(name)) return true;
  return exists("KEYWORD.DAT") || exists("TOMEL.ENV");
}

}  // namespace

std::string ProgramDirectory(std::string_view path) {
  // On this system a backslash is a character of a file name like any
  // other; only '/' separates (and it is never a byte of a multi-byte
  // character, so the cut falls right in UTF-8 and Shift-JIS names alike).
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

DataPaths BuildDataPaths(std::string_view directory) {
  DataPaths paths;
  paths.directory = std::string(directory);
  paths.keyword_file = paths.directory + "KEYWORD.DAT";
  paths.settings_file = paths.directory + "TOMEL.ENV";
  for (int i = 0; i < RECORD_FILES; ++i) paths.record_files[i] = paths.directory + kRecordNames[i];
  return paths;
}

CatalogueEnvironment CatalogueEnvironment::FromProcess() {
  CatalogueEnvironment env;
  env.tomel_dir = Variable("TOMEL_DIR");
  env.xdg_data_home = Variable("XDG_DATA_HOME");
  env.home = Variable("HOME");
  if (env.home.empty()) {
    const passwd* user = getpwuid(getuid());
    if (user != nullptr && user->pw_dir != nullptr) env.home = user->pw_dir;
  }
  return env;
}

bool DefaultCatalogue(std::string_view program_path, const CatalogueEnvironment& env,
                      std::string& directory, std::string& reason) {
  directory.clear();
  reason.clear();
  if (!env.tomel_dir.empty()) {
    directory = env.tomel_dir;
    return true;
  }
  const std::string own = ProgramDirectory(program_path);
  std::string_view name(own);
  if (!name.empty()) name.remove_suffix(1);
  name = name.substr(name.rfind('/') + 1);
  if (name != "bin" || HoldsCatalogueFile(own)) return true;
  // An installed program: the books go where scripts/run.sh keeps them. A
  // data home that is no absolute path does not count, as elsewhere.
  if (!env.xdg_data_home.empty() && env.xdg_data_home[0] == '/') {
    directory = env.xdg_data_home + "/tomel";
  } else if (!env.home.empty() && env.home[0] == '/') {
    directory = env.home + "/.local/share/tomel";
  } else {
    reason =
        "no home directory to keep the catalogue in (HOME is not set); give a DIRECTORY "
        "or set TOMEL_DIR";
    return false;
  }
  return true;
}

}  // namespace tomel
