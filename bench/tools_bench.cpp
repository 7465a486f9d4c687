// The command-line tools as whole processes on a generated catalogue
// (1,000,000 books, or TOMEL_BENCH_BOOKS), beside sqlite3 doing the same
// work on a table of the same books when it is installed:
//   export   tomel export DIR > /dev/null   vs  sqlite3 -csv DB 'SELECT * FROM books'
//   search   tomel search --title TEXT DIR  vs  sqlite3 DB "SELECT count(*) ... LIKE '%TEXT%'"
//   import   tomel import FILE EMPTYDIR     (no yardstick: the time per book)
// Each reports its time and, with sqlite3, speedup = sqlite3's time over
// tomel's, measured side by side in the same iteration; target_met is 1
// when export is at least as fast (speedup >= 1) and the search at least
// five times as fast (speedup >= 5).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "console/codec.h"
#include "tools/catalogue_rows.h"

extern char** environ;

namespace {

const char* Program() { return TOMEL_BINARY_PATH; }

int64_t Books() {
  const char* n = std::getenv("TOMEL_BENCH_BOOKS");
  return n != nullptr ? std::atoll(n) : 1000000;
}

// Runs argv with stdin from in and stdout to out (paths); seconds taken,
// or -1 when it could not run or failed (status not in ok_statuses).
double RunProcess(const std::vector<std::string>& argv, const std::string& in,
                  const std::string& out, std::vector<int> ok_statuses = {0}) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  int r = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (r != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status)) return -1;
  for (int ok : ok_statuses)
    if (WEXITSTATUS(status) == ok) return seconds;
  return -1;
}

bool HaveSqlite() {
  static const bool have = RunProcess({"sqlite3", "-version"}, "/dev/null", "/dev/null") >= 0;
  return have;
}

std::string Field(const std::string& sjis, std::size_t width) {
  std::string f = sjis.substr(0, width);
  f.resize(width, '\0');
  return f;
}

// The generated catalogue, its CSV and the sqlite3 table, made once.
struct Fixture {
  std::string dir, catalogue, csv, db;
  bool sqlite = false;

  Fixture() {
    char pattern[] = "/tmp/tomel-bench-XXXXXX";
    dir = mkdtemp(pattern);
    catalogue = dir + "/catalogue/";
    std::filesystem::create_directory(catalogue);
    Generate(Books());
    csv = dir + "/books.csv";
    RunProcess({Program(), "export", catalogue}, "/dev/null", csv);
    if (HaveSqlite()) {
      db = dir + "/books.db";
      sqlite = RunProcess({"sqlite3", db, ".import --csv " + csv + " books"}, "/dev/null",
                          "/dev/null") >= 0;
    }
  }
  ~Fixture() { std::filesystem::remove_all(dir); }

  void Generate(int64_t books) {
    const char* const words[] = {"猫",   "吾輩",   "坊っちゃん", "こころ", "Tokyo", "Kyoto", "物語",
                                 "入門", "ＣＰＵ", "データ",     "歴史",   "小説",  "The",   "Book",
                                 "of",   "科学",   "全集",       "第一巻", "研究",  "旅"};
    const char* const names[] = {"夏目漱石", "森鴎外",   "芥川龍之介", "Knuth",
                                 "太宰治",   "宮沢賢治", "Kernighan",  "川端康成"};
    std::vector<std::string> w, a;
    for (const char* x : words) w.push_back(tomel::Utf8ToSjis(x));
    for (const char* x : names) a.push_back(tomel::Utf8ToSjis(x));
    const std::string publisher = tomel::Utf8ToSjis("新潮社");
    const std::string stamp = tomel::Utf8ToSjis("登録日 2026年 12月 20日");
    std::mt19937 random(42);
    std::ofstream files[6];
    const char* names6[] = {"BK_TITL.DAT", "BK_AUTH.DAT", "BK_PUBL.DAT",
                            "BK_ISBN.DAT", "BK_KEY.DAT",  "BK_NOTE.DAT"};
    for (int i = 0; i < 6; ++i) files[i].open(catalogue + names6[i], std::ios::binary);
    std::string dictionary;
    for (int i = 0; i < 256; ++i)
      dictionary += (i < 20 ? w[static_cast<std::size_t>(i)] : std::string()) + "\r\n";
    std::ofstream(catalogue + "KEYWORD.DAT", std::ios::binary) << dictionary;
    std::ofstream(catalogue + "TOMEL.ENV", std::ios::binary) << std::string(3, '\0');
    for (int64_t n = 0; n < books; ++n) {
      std::string title;
      for (int k = 0; k < 3 + static_cast<int>(random() % 4); ++k) {
        const std::string& word = w[random() % w.size()];
        if (title.size() + word.size() + 1 > 60) break;
        if (!title.empty()) title += ' ';
        title += word;
      }
      files[0] << Field(title, 60);
      files[1] << Field(a[random() % a.size()], 32) << Field("", 32) << Field("", 32);
      files[2] << Field(publisher, 24) << static_cast<char>(0xC8) << static_cast<char>(0x07);
      files[3] << "4101010013";
      const char keys[6] = {static_cast<char>(random() % 20),
                            static_cast<char>(random() % 20),
                            '\xFF',
                            '\xFF',
                            '\xFF',
                            '\xFF'};
      files[4].write(keys, 6);
      std::string notes = Field(w[random() % w.size()], 60);
      for (int line = 1; line < 7; ++line) notes += Field("", 60);
      files[5] << notes << Field(stamp, 60);
    }
  }
};

Fixture& GetFixture() {
  static Fixture fixture;
  return fixture;
}

void Report(benchmark::State& state, double tomel, double sqlite, double target) {
  state.counters["books"] = static_cast<double>(Books());
  if (sqlite > 0) {
    state.counters["sqlite3_s"] = sqlite;
    state.counters["speedup"] = sqlite / tomel;
    state.counters["target_met"] = sqlite / tomel >= target ? 1 : 0;
  }
}

// Each iteration runs sqlite3's query and then tomel; the time is tomel's.
void SideBySide(benchmark::State& state, const std::vector<std::string>& sqlite_args,
                const std::vector<std::string>& tomel_args, int tomel_status, double target) {
  Fixture& f = GetFixture();
  double tomel = 0, sqlite = 0;
  for (auto _ : state) {
    if (f.sqlite) sqlite = RunProcess(sqlite_args, "/dev/null", "/dev/null");
    tomel = RunProcess(tomel_args, "/dev/null", "/dev/null", {tomel_status});
    if (tomel < 0) state.SkipWithError("tomel failed");
    state.SetIterationTime(tomel);
  }
  Report(state, tomel, sqlite, target);
}

void BM_Export(benchmark::State& state) {
  Fixture& f = GetFixture();
  SideBySide(state, {"sqlite3", "-csv", "-header", f.db, "SELECT * FROM books"},
             {Program(), "export", f.catalogue}, 0, 1.0);
}
BENCHMARK(BM_Export)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// A text no book holds: tomel finds nothing (status 1).
void BM_SearchAbsent(benchmark::State& state) {
  Fixture& f = GetFixture();
  const std::string text = "ZQXJ";
  SideBySide(state,
             {"sqlite3", f.db, "SELECT count(*) FROM books WHERE title LIKE '%" + text + "%'"},
             {Program(), "search", "--title", text, f.catalogue}, 1, 5.0);
}
BENCHMARK(BM_SearchAbsent)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_Import(benchmark::State& state) {
  Fixture& f = GetFixture();
  for (auto _ : state) {
    const std::string target = f.dir + "/imported/";
    std::filesystem::remove_all(target);
    std::filesystem::create_directory(target);
    std::filesystem::copy_file(f.catalogue + "KEYWORD.DAT", target + "KEYWORD.DAT");
    double tomel = RunProcess({Program(), "import", f.csv, target}, "/dev/null", "/dev/null");
    if (tomel < 0) state.SkipWithError("tomel import failed");
    state.SetIterationTime(tomel);
    state.counters["us_per_book"] = tomel * 1e6 / static_cast<double>(Books());
  }
  state.counters["books"] = static_cast<double>(Books());
}
BENCHMARK(BM_Import)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
