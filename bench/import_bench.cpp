// tomel import against sqlite3 .import of the same generated CSV file
// (1,000,000 rows, or TOMEL_BENCH_ROWS: a title, two authors, a publisher,
// a year and two note lines, UTF-8), each into a new catalogue or table,
// in turns within each iteration; and tomel import of the same rows in
// Shift-JIS against the UTF-8 file. Each run's CPU time (user and system
// of the child, which holds on a busy machine) and wall time are taken;
// reported are the medians of the iterations and their ratios, cpu_ratio
// and wall_ratio, and tomel's peak resident memory. Targets: against
// sqlite3 a cpu_ratio of at most 0.7 in under 32 MB; Shift-JIS a
// cpu_ratio of at most 1.1. target_met is 1 when they hold.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <iconv.h>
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
  double seconds = -1;  // wall time; -1: it could not run or failed
  double cpu = 0;       // user and system time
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
  run.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  run.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return run;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The UTF-8 file in CP932 (Shift-JIS), a piece of whole lines at a time
// (the children's peak memory counts this process's before they start);
// false when it cannot be converted.
bool WriteShiftJis(const std::string& from, const std::string& to) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary);
  std::string piece, converted(1 << 20, '\0');
  bool ok = true;
  auto convert = [&] {
    char* p = piece.data();
    char* q = converted.data();
    std::size_t left = piece.size(), room = converted.size();
    ok = ok && iconv(cd, &p, &left, &q, &room) != static_cast<std::size_t>(-1);
    out.write(converted.data(), static_cast<std::streamsize>(converted.size() - room));
    piece.clear();
  };
  for (std::string line; ok && std::getline(in, line);) {
    piece += line + "\n";
    if (piece.size() >= (1 << 19)) convert();
  }
  convert();
  iconv_close(cd);
  return ok;
}

struct Fixture {
  std::string dir, csv, sjis;
  bool sqlite = false, shift_jis = false;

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
    out.close();
    sqlite = RunProcess({"sqlite3", "-version"}).seconds >= 0;
    sjis = dir + "/books-sjis.csv";
    shift_jis = WriteShiftJis(csv, sjis);
  }
  ~Fixture() { std::filesystem::remove_all(dir); }
};

Fixture& Files() {
  static Fixture f;
  return f;
}

// tomel import of file into a new catalogue.
Run ImportFile(const Fixture& f, const std::string& file) {
  const std::string catalogue = f.dir + "/catalogue/";
  std::filesystem::remove_all(catalogue);
  std::filesystem::create_directory(catalogue);
  return RunProcess({TOMEL_BINARY_PATH, "import", file, catalogue});
}

// The medians of the runs of each side.
struct Sides {
  std::vector<double> wall, cpu;
  void Add(const Run& run) {
    wall.push_back(run.seconds);
    cpu.push_back(run.cpu);
  }
};

void PutRatios(benchmark::State& state, const Sides& ours, const Sides& floor,
               const std::string& floor_name) {
  state.counters["tomel_cpu_s"] = Median(ours.cpu);
  state.counters["tomel_wall_s"] = Median(ours.wall);
  state.counters[floor_name + "_cpu_s"] = Median(floor.cpu);
  state.counters[floor_name + "_wall_s"] = Median(floor.wall);
  state.counters["cpu_ratio"] = Median(ours.cpu) / Median(floor.cpu);
  state.counters["wall_ratio"] = Median(ours.wall) / Median(floor.wall);
}

void BM_ImportAgainstSqlite(benchmark::State& state) {
  Fixture& f = Files();
  Sides tomel, sqlite;
  double peak = 0;
  for (auto _ : state) {
    const std::string db = f.dir + "/books.db";
    std::filesystem::remove(db);
    if (f.sqlite) {
      Run s = RunProcess({"sqlite3", db, ".import --csv " + f.csv + " books"});
      if (s.seconds < 0) state.SkipWithError("sqlite3 .import failed");
      sqlite.Add(s);
    }
    Run t = ImportFile(f, f.csv);
    if (t.seconds < 0) state.SkipWithError("tomel import failed");
    tomel.Add(t);
    peak = std::max(peak, t.peak_mb);
    state.SetIterationTime(t.seconds);
  }
  state.counters["rows"] = static_cast<double>(Rows());
  state.counters["peak_rss_mb"] = peak;
  if (f.sqlite) {
    PutRatios(state, tomel, sqlite, "sqlite3");
    state.counters["target_met"] = state.counters["cpu_ratio"].value <= 0.7 && peak < 32 ? 1 : 0;
  }
}
BENCHMARK(BM_ImportAgainstSqlite)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The Shift-JIS file against the UTF-8 one, in turns.
void BM_ShiftJisAgainstUtf8(benchmark::State& state) {
  Fixture& f = Files();
  if (!f.shift_jis) {
    state.SkipWithError("the rows could not be converted to CP932");
    return;
  }
  Sides sjis, utf8;
  double peak = 0;
  for (auto _ : state) {
    Run u = ImportFile(f, f.csv);
    Run s = ImportFile(f, f.sjis);
    if (u.seconds < 0 || s.seconds < 0) state.SkipWithError("tomel import failed");
    utf8.Add(u);
    sjis.Add(s);
    peak = std::max(peak, s.peak_mb);
    state.SetIterationTime(s.seconds);
  }
  state.counters["rows"] = static_cast<double>(Rows());
  state.counters["peak_rss_mb"] = peak;
  PutRatios(state, sjis, utf8, "utf8");
  state.counters["target_met"] = state.counters["cpu_ratio"].value <= 1.1 && peak < 32 ? 1 : 0;
}
BENCHMARK(BM_ShiftJisAgainstUtf8)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
