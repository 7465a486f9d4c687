// tomel import against sqlite3 .import of the same generated CSV file
// (1,000,000 rows, or TOMEL_BENCH_ROWS: a title, two authors, a publisher,
// a year and two note lines, UTF-8), each into a new catalogue or table,
// in turns within each iteration. Reports the median of the iterations:
// tomel's time, sqlite3's, their ratio (target: at most 1.5) and tomel's
// peak resident memory (target: under 32 MB); target_met is 1 when both
// hold.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace {

int64_t Rows() {
  const char* n = std::getenv("TOMEL_BENCH_ROWS");
  return n != nullptr ? std::atoll(n) : 1000000;
}

struct Run {
  double seconds = -1;  // -1: it could not run or failed
  double peak_mb = 0;
};

// Runs argv with stdin and stdout on /dev/null: its time and peak memory.
Run RunProcess(const std::vector<std::string>& argv) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  Run run;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  int r = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (r != 0) return run;
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return run;
  run.seconds = seconds;
  run.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return run;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

struct Fixture {
  std::string dir, csv;
  bool sqlite = false;

  Fixture() {
    char pattern[] = "/tmp/tomel-import-bench-XXXXXX";
    dir = mkdtemp(pattern);
    csv = dir + "/books.csv";
    const char* const words[] = {"猫",   "吾輩",   "坊っちゃん", "こころ", "Tokyo", "Kyoto", "物語",
                                 "入門", "ＣＰＵ", "データ",     "歴史",   "小説",  "The",   "Book",
                                 "of",   "科学",   "全集",       "第一巻", "研究",  "旅"};
    const char* const names[] = {"夏目漱石", "森鴎外",   "芥川龍之介", "Knuth",
                                 "太宰治",   "宮沢賢治", "Kernighan",  "川端康成"};
    const char* const publishers[] = {"新潮社", "岩波書店", "Penguin", "講談社"};
    std::mt19937 random(42);
    std::ofstream out(csv, std::ios::binary);
    out << "title,author1,author2,publisher,year,note1,note2\n";
    for (int64_t n = 0; n < Rows(); ++n) {
      std::string title;
      for (int k = 0; k < 2 + static_cast<int>(random() % 3); ++k) {
        if (!title.empty()) title += ' ';
        title += words[random() % std::size(words)];
      }
      out << title << ' ' << n << ',' << names[random() % std::size(names)] << ','
          << names[random() % std::size(names)] << ',' << publishers[random() % 4] << ','
          << 1901 + static_cast<int>(random() % 120) << ",初版 " << n << ',' << "帯付き 美本"
          << "\n";
    }
    sqlite = RunProcess({"sqlite3", "-version"}).seconds >= 0;
  }
  ~Fixture() { std::filesystem::remove_all(dir); }
};

void BM_ImportAgainstSqlite(benchmark::State& state) {
  static Fixture f;
  std::vector<double> tomel, sqlite, peak;
  for (auto _ : state) {
    const std::string catalogue = f.dir + "/catalogue/";
    const std::string db = f.dir + "/books.db";
    std::filesystem::remove_all(catalogue);
    std::filesystem::create_directory(catalogue);
    std::filesystem::remove(db);
    if (f.sqlite) {
      Run s = RunProcess({"sqlite3", db, ".import --csv " + f.csv + " books"});
      if (s.seconds < 0) state.SkipWithError("sqlite3 .import failed");
      sqlite.push_back(s.seconds);
    }
    Run t = RunProcess({TOMEL_BINARY_PATH, "import", f.csv, catalogue});
    if (t.seconds < 0) state.SkipWithError("tomel import failed");
    tomel.push_back(t.seconds);
    peak.push_back(t.peak_mb);
    state.SetIterationTime(t.seconds);
  }
  state.counters["rows"] = static_cast<double>(Rows());
  state.counters["tomel_s"] = Median(tomel);
  state.counters["peak_rss_mb"] = *std::max_element(peak.begin(), peak.end());
  if (f.sqlite) {
    const double ratio = Median(tomel) / Median(sqlite);
    state.counters["sqlite3_s"] = Median(sqlite);
    state.counters["ratio"] = ratio;
    state.counters["target_met"] = ratio <= 1.5 && state.counters["peak_rss_mb"].value < 32 ? 1 : 0;
  }
}
BENCHMARK(BM_ImportAgainstSqlite)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
