// The command-line tools as whole processes, each beside a floor that does
// the least of the same work, in the same run:
//   search    tomel search --title TEXT DIR  vs  grep -c -F TEXT DIR/BK_TITL.DAT
//             on a catalogue of 10,000 books (target: at most 2 times grep)
//   export    tomel export DIR > /dev/null   vs  cat of the six record files
//             on a generated catalogue of 1,000,000 books, or TOMEL_BENCH_BOOKS,
//             in each form (CSV, --excel, --encoding cp932, JSON, JSON in
//             cp932) (target: at most 3 times cat's CPU time, in at most
//             32 MB: memory_target_met)
//   html      tomel export --format html DIR  vs  tomel export DIR (its CSV) on
//             the same catalogue (target: at most 3 times the CSV)
//   check     tomel check DIR  vs  cat of the six record files, on the large
//             catalogue (target: at most 2 times cat)
//   hits      tomel search --title TEXT DIR for a text in some 200,000 titles
//             of 1,000,000 and one in some 9,000, vs the same search for a
//             text in none (target: at most 1.3 times), and beside grep -c of
//             the title file; a text before the titles of 1,000 books and
//             one before those of 80,000 (chosen at random), vs the same
//             search for a text in none (at most 1.3 times), and the same
//             search reading the author file too, their floor
//   keyword   tomel search --keyword WORD DIR for a keyword one book in ten
//             carries, vs cat of the keyword, title and author files (at
//             most 3 times)
//   memory    the peak resident memory of a keyword search of the small and of
//             the large catalogue (target: the same, within 1 MB)
//   publisher tomel search --publisher TEXT DIR  vs  grep -c -F TEXT
//             DIR/BK_PUBL.DAT, at 10,000 books and on the large catalogue
//             (target: at most 2 times grep)
//   duplicates  tomel duplicates DIR  vs  sort | uniq -d of a file of the
//             titles, a line each, on the large catalogue (at most 3 times)
//   stats     tomel stats DIR  vs  cat of the four files it reads, on the
//             large catalogue (at most 3 times)
// and beside sqlite3 doing the same work on a table of the same books when it
// is installed:
//   export    vs  sqlite3 -csv DB 'SELECT * FROM books'  (at least as fast)
//   search    vs  sqlite3 DB "SELECT count(*) ... LIKE '%TEXT%'" (5 times)
// (import has a benchmark of its own, bench/import_bench.cpp).
// Each pair runs several times, the two in turn (which goes first changes
// from run to run); the reported times are medians, and each ratio is the
// median of the ratios of the pairs, in wall time and in CPU time (user and
// system time of the process, which holds on a busy machine). target_met is
// 1 when the wall ratio meets the target, cpu_target_met when the CPU ratio
// does.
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
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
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

constexpr int64_t kSmallBooks = 10000;

struct Run {
  double seconds = -1;     // -1: it could not run or failed
  double cpu_seconds = 0;  // its user and system time
  double peak_mb = 0;      // its peak resident memory
};

// The user and system time of a finished child, as wait4 gives it.
double CpuSeconds(const rusage& usage) {
  auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs argv with stdin from in and stdout to out (paths), in the C locale.
// ok_statuses: the exit statuses of a run that did its work.
Run RunProcess(const std::vector<std::string>& argv, const std::string& in, const std::string& out,
               std::vector<int> ok_statuses = {0}) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // grep reads bytes as bytes only in the C locale; the others do anyway.
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "LC_ALL=", 7) != 0) env_text.emplace_back(*e);
  env_text.emplace_back("LC_ALL=C");
  std::vector<char*> env;
  for (std::string& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);
  Run run;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  int r = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (r != 0) return run;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status)) return run;
  for (int ok : ok_statuses)
    if (WEXITSTATUS(status) == ok) {
      run.seconds = seconds;
      run.cpu_seconds = CpuSeconds(usage);
      run.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    }
  return run;
}

bool HaveSqlite() {
  static const bool have =
      RunProcess({"sqlite3", "-version"}, "/dev/null", "/dev/null").seconds >= 0;
  return have;
}

std::string Field(const std::string& sjis, std::size_t width) {
  std::string f = sjis.substr(0, width);
  f.resize(width, '\0');
  return f;
}

const char* const kRecordFiles[] = {"BK_TITL.DAT", "BK_AUTH.DAT", "BK_PUBL.DAT",
                                    "BK_ISBN.DAT", "BK_KEY.DAT",  "BK_NOTE.DAT"};

// A generated catalogue, with its CSV and the sqlite3 table when asked for,
// made once.
struct Fixture {
  std::string dir, catalogue, csv, db;
  std::string titles;  // the titles, a line each
  bool sqlite = false;

  Fixture(int64_t books, bool with_sqlite) {
    char pattern[] = "/tmp/tomel-bench-XXXXXX";
    dir = mkdtemp(pattern);
    catalogue = dir + "/catalogue/";
    titles = dir + "/titles.txt";
    std::filesystem::create_directory(catalogue);
    Generate(books);
    if (!with_sqlite) return;
    csv = dir + "/books.csv";
    RunProcess({Program(), "export", catalogue}, "/dev/null", csv);
    if (HaveSqlite()) {
      db = dir + "/books.db";
      sqlite =
          RunProcess({"sqlite3", db, ".import --csv " + csv + " books"}, "/dev/null", "/dev/null")
              .seconds >= 0;
    }
  }
  ~Fixture() { std::filesystem::remove_all(dir); }

  std::string File(int i) const { return catalogue + kRecordFiles[i]; }

  void Generate(int64_t books) {
    const char* const words[] = {"猫",   "吾輩",   "坊っちゃん", "こころ", "Tokyo", "Kyoto", "物語",
                                 "入門", "ＣＰＵ", "データ",     "歴史",   "小説",  "The",   "Book",
                                 "of",   "科学",   "全集",       "第一巻", "研究",  "旅"};
    const char* const names[] = {"夏目漱石", "森鴎外",   "芥川龍之介", "Knuth",
                                 "太宰治",   "宮沢賢治", "Kernighan",  "川端康成"};
    std::vector<std::string> w, a;
    for (const char* x : words) w.push_back(tomel::Utf8ToSjis(x));
    for (const char* x : names) a.push_back(tomel::Utf8ToSjis(x));
    const char* const houses[] = {"新潮社",       "岩波書店",       "講談社",       "集英社",
                                  "文藝春秋",     "筑摩書房",       "角川書店",     "中央公論新社",
                                  "河出書房新社", "早川書房",       "東京創元社",   "光文社",
                                  "幻冬舎",       "小学館",         "朝日新聞出版", "Penguin Books",
                                  "O'Reilly",     "Addison-Wesley", "オーム社",     "技術評論社"};
    std::vector<std::string> publishers;
    for (const char* x : houses) publishers.push_back(tomel::Utf8ToSjis(x));
    const std::string stamp = tomel::Utf8ToSjis("登録日 2026年 12月 20日");
    const std::string discard = tomel::Utf8ToSjis("廃棄処理日 2026年  4月  1日");
    std::mt19937 random(42);
    // The ISBNs, publishers and years come from a generator of their own, so
    // that the titles, authors and keywords stay as they were.
    std::mt19937 other(7);
    std::ofstream title_lines(titles, std::ios::binary);
    std::vector<std::string> isbns;
    std::ofstream files[6];
    for (int i = 0; i < 6; ++i) files[i].open(File(i), std::ios::binary);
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
      title_lines << title << '\n';
      files[1] << Field(a[random() % a.size()], 32) << Field("", 32) << Field("", 32);
      // 3 in 100 discarded, the others published from 1901 on.
      const bool discarded = other() % 100 < 3;
      const int year = discarded ? 0xFFFF : 1901 + static_cast<int>(other() % 125);
      files[2] << Field(publishers[other() % publishers.size()], 24)
               << static_cast<char>(year & 0xFF) << static_cast<char>(year >> 8);
      // An ISBN of its own, 2 in 100 that of an earlier book, 8 in 100 none.
      const unsigned kind = other() % 100;
      std::string isbn(10, '\0');
      if (kind < 2 && !isbns.empty()) {
        isbn = isbns[other() % isbns.size()];
      } else if (kind >= 10) {
        char digits[32];
        std::snprintf(digits, sizeof digits, "4%08lld", static_cast<long long>(n % 100000000));
        int sum = 0;
        for (int i = 0; i < 9; ++i) sum += (digits[i] - '0') * (10 - i);
        const int check = (11 - sum % 11) % 11;
        isbn = std::string(digits, 9) + (check == 10 ? 'X' : static_cast<char>('0' + check));
        // Few: the peak memory of a child counts this process's from before its exec.
        if (isbns.size() < 1000) isbns.push_back(isbn);
      }
      files[3] << isbn;
      const char keys[6] = {static_cast<char>(random() % 20),
                            static_cast<char>(random() % 20),
                            '\xFF',
                            '\xFF',
                            '\xFF',
                            '\xFF'};
      files[4].write(keys, 6);
      std::string notes = Field(w[random() % w.size()], 60);
      for (int line = 1; line < 7; ++line) notes += Field("", 60);
      files[5] << notes << Field(discarded ? discard : stamp, 60);
    }
  }
};

Fixture& Large() {
  static Fixture fixture(Books(), true);
  return fixture;
}

Fixture& Small() {
  static Fixture fixture(kSmallBooks, false);
  return fixture;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Process {
  std::vector<std::string> argv;
  std::vector<int> ok_statuses = {0};
};

// Each iteration runs the floor and tomel, in turn (the floor first in
// every other iteration); the iteration's time is tomel's. Reports the
// median times and the median of the pairs' ratios of tomel over the floor
// (or, for a yardstick that should be slower, of the yardstick over tomel);
// the target is met when that ratio is at most (or at least) target. The
// same in CPU time beside it.
//
// floor_out: where the floor's output goes. GNU grep writing to /dev/null
// stops at its first match, as -q does; a file makes it do its work.
void Pairs(benchmark::State& state, const Process& floor, const Process& tomel, double target,
           bool floor_is_faster, const char* floor_name,
           const std::string& floor_out = "/dev/null") {
  std::vector<double> tomel_times, floor_times, ratios;
  std::vector<double> tomel_cpu, floor_cpu, cpu_ratios;
  double peak_mb = 0;
  bool floor_first = true;
  for (auto _ : state) {
    Run t, f;
    if (floor_first) f = RunProcess(floor.argv, "/dev/null", floor_out, floor.ok_statuses);
    t = RunProcess(tomel.argv, "/dev/null", "/dev/null", tomel.ok_statuses);
    if (!floor_first) f = RunProcess(floor.argv, "/dev/null", floor_out, floor.ok_statuses);
    floor_first = !floor_first;
    if (t.seconds < 0) {
      state.SkipWithError("tomel failed");
      break;
    }
    if (f.seconds < 0) {
      state.SkipWithError("the floor failed");
      break;
    }
    state.SetIterationTime(t.seconds);
    tomel_times.push_back(t.seconds);
    floor_times.push_back(f.seconds);
    ratios.push_back(floor_is_faster ? t.seconds / f.seconds : f.seconds / t.seconds);
    tomel_cpu.push_back(t.cpu_seconds);
    floor_cpu.push_back(f.cpu_seconds);
    peak_mb = std::max(peak_mb, t.peak_mb);
    // A floor of no measurable CPU time gives no ratio.
    if (t.cpu_seconds > 0 && f.cpu_seconds > 0)
      cpu_ratios.push_back(floor_is_faster ? t.cpu_seconds / f.cpu_seconds
                                           : f.cpu_seconds / t.cpu_seconds);
  }
  const double ratio = Median(ratios);
  const double cpu_ratio = Median(cpu_ratios);
  const std::string floor_ms = std::string(floor_name) + "_ms";
  state.counters["tomel_ms"] = Median(tomel_times) * 1e3;
  state.counters[floor_ms] = Median(floor_times) * 1e3;
  state.counters[floor_is_faster ? "times_floor" : "speedup"] = ratio;
  state.counters["tomel_cpu_ms"] = Median(tomel_cpu) * 1e3;
  state.counters[std::string(floor_name) + "_cpu_ms"] = Median(floor_cpu) * 1e3;
  state.counters[floor_is_faster ? "cpu_times_floor" : "cpu_speedup"] = cpu_ratio;
  state.counters["tomel_peak_mb"] = peak_mb;
  auto met = [&](double r) { return floor_is_faster ? r <= target : r >= target; };
  if (target > 0) {
    state.counters["target_met"] = met(ratio);
    state.counters["cpu_target_met"] = !cpu_ratios.empty() && met(cpu_ratio);
  }
}

// The search text in the catalogue's own bytes, for grep.
std::string Sjis(const std::string& utf8) { return tomel::Utf8ToSjis(utf8); }

// target: 0 for none.
void SearchAgainstGrep(benchmark::State& state, const std::string& text, int tomel_status,
                       double target) {
  Fixture& f = Small();
  Pairs(state, {{"grep", "-c", "-F", Sjis(text), f.File(0)}, {0, 1}},
        {{Program(), "search", "--title", text, f.catalogue}, {tomel_status}}, target, true, "grep",
        f.dir + "/grep.out");
  state.counters["books"] = static_cast<double>(kSmallBooks);
}

// A publisher no book has: both read the whole of BK_PUBL.DAT.
void PublisherAgainstGrep(benchmark::State& state, Fixture& f, int64_t books) {
  const std::string text = "幻の出版社";
  Pairs(state, {{"grep", "-c", "-F", Sjis(text), f.File(2)}, {0, 1}},
        {{Program(), "search", "--publisher", text, f.catalogue}, {1}}, 2.0, true, "grep",
        f.dir + "/grep.out");
  state.counters["books"] = static_cast<double>(books);
}

void BM_Publisher10k(benchmark::State& state) { PublisherAgainstGrep(state, Small(), kSmallBooks); }
BENCHMARK(BM_Publisher10k)->UseManualTime()->Iterations(31)->Unit(benchmark::kMillisecond);

void BM_PublisherLarge(benchmark::State& state) { PublisherAgainstGrep(state, Large(), Books()); }
BENCHMARK(BM_PublisherLarge)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

void BM_DuplicatesAgainstSortUniq(benchmark::State& state) {
  Fixture& f = Large();
  Pairs(state, {{"sh", "-c", "sort " + f.titles + " | uniq -d"}},
        {{Program(), "duplicates", f.catalogue}}, 3.0, true, "sort_uniq", f.dir + "/uniq.out");
  state.counters["books"] = static_cast<double>(Books());
}
BENCHMARK(BM_DuplicatesAgainstSortUniq)
    ->UseManualTime()
    ->Iterations(7)
    ->Unit(benchmark::kMillisecond);

void BM_StatsAgainstCat(benchmark::State& state) {
  Fixture& f = Large();
  Pairs(state, {{"cat", f.File(1), f.File(2), f.File(4), f.File(5)}},
        {{Program(), "stats", f.catalogue}}, 3.0, true, "cat");
  state.counters["books"] = static_cast<double>(Books());
}
BENCHMARK(BM_StatsAgainstCat)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

// A Japanese text and an ASCII text that no book holds, and a word that a
// fifth of the titles hold: every one of them is listed, where grep, which
// reads the title file as one line, counts one (no target).
void BM_Search10kJapanese(benchmark::State& state) {
  SearchAgainstGrep(state, "幻のＸＹＺ", 1, 2.0);
}
BENCHMARK(BM_Search10kJapanese)->UseManualTime()->Iterations(31)->Unit(benchmark::kMillisecond);

void BM_Search10kAscii(benchmark::State& state) { SearchAgainstGrep(state, "ZQXJ", 1, 2.0); }
BENCHMARK(BM_Search10kAscii)->UseManualTime()->Iterations(31)->Unit(benchmark::kMillisecond);

void BM_Search10kFound(benchmark::State& state) { SearchAgainstGrep(state, "猫", 0, 0); }
BENCHMARK(BM_Search10kFound)->UseManualTime()->Iterations(31)->Unit(benchmark::kMillisecond);

// cat of the six record files: reading every byte of the catalogue.
Process CatOfRecordFiles(const Fixture& f) {
  Process cat{{"cat"}};
  for (int i = 0; i < 6; ++i) cat.argv.push_back(f.File(i));
  return cat;
}

// Export in each of its forms beside cat: the target is on the CPU ratio
// (cpu_target_met), and the peak memory at most 32 MB.
void ExportAgainstCat(benchmark::State& state, const std::vector<std::string>& options) {
  Fixture& f = Large();
  Process tomel{{Program(), "export"}};
  tomel.argv.insert(tomel.argv.end(), options.begin(), options.end());
  tomel.argv.push_back(f.catalogue);
  Pairs(state, CatOfRecordFiles(f), tomel, 3.0, true, "cat");
  state.counters["memory_target_met"] = state.counters["tomel_peak_mb"] <= 32;
  state.counters["books"] = static_cast<double>(Books());
}
BENCHMARK_CAPTURE(ExportAgainstCat, csv, std::vector<std::string>{})
    ->UseManualTime()
    ->Iterations(7)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ExportAgainstCat, excel, std::vector<std::string>{"--excel"})
    ->UseManualTime()
    ->Iterations(7)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ExportAgainstCat, cp932, std::vector<std::string>{"--encoding", "cp932"})
    ->UseManualTime()
    ->Iterations(7)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ExportAgainstCat, json, std::vector<std::string>{"--format", "json"})
    ->UseManualTime()
    ->Iterations(7)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ExportAgainstCat, json_cp932,
                  std::vector<std::string>{"--format", "json", "--encoding", "cp932"})
    ->UseManualTime()
    ->Iterations(7)
    ->Unit(benchmark::kMillisecond);

// Every record of every file is looked at; the catalogue is sound.
void BM_CheckAgainstCat(benchmark::State& state) {
  Fixture& f = Large();
  Pairs(state, CatOfRecordFiles(f), {{Program(), "check", f.catalogue}}, 2.0, true, "cat");
  state.counters["books"] = static_cast<double>(Books());
}
BENCHMARK(BM_CheckAgainstCat)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

// A search that lists many books beside the same search for a text in no
// title: what the hits cost over the scan.
void HitsAgainstNone(benchmark::State& state, const std::string& text) {
  Fixture& f = Large();
  Pairs(state, {{Program(), "search", "--title", "ZQXJ", f.catalogue}, {1}},
        {{Program(), "search", "--title", text, f.catalogue}}, 1.3, true, "no_hits");
  state.counters["books"] = static_cast<double>(Books());
}

void BM_SearchManyHits(benchmark::State& state) { HitsAgainstNone(state, "猫"); }
BENCHMARK(BM_SearchManyHits)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

void BM_SearchSomeHits(benchmark::State& state) { HitsAgainstNone(state, "猫 吾輩"); }
BENCHMARK(BM_SearchSomeHits)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

// The many hits beside grep counting in the title file (which reads it as
// one line): both read the whole file (no target).
void BM_SearchManyHitsGrep(benchmark::State& state) {
  Fixture& f = Large();
  Pairs(state, {{"grep", "-c", "-F", Sjis("猫"), f.File(0)}},
        {{Program(), "search", "--title", "猫", f.catalogue}}, 0, true, "grep",
        f.dir + "/grep.out");
  state.counters["books"] = static_cast<double>(Books());
}
BENCHMARK(BM_SearchManyHitsGrep)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

// The large catalogue with a text put before the titles of a fixed number
// of books chosen at random: 銀河 before 1,000 titles, 幻燈 before 80,000
// (fewer when the catalogue is small); its other files are the large
// catalogue's, linked.
struct Planted {
  static constexpr int64_t kFew = 1000, kMany = 80000;
  std::string catalogue;

  explicit Planted(const Fixture& f) : catalogue(f.dir + "/planted/") {
    std::filesystem::create_directory(catalogue);
    for (int i = 1; i < 6; ++i)
      std::filesystem::create_hard_link(f.File(i), catalogue + kRecordFiles[i]);
    for (const char* name : {"KEYWORD.DAT", "TOMEL.ENV"})
      std::filesystem::create_hard_link(f.catalogue + name, catalogue + name);
    // The titles changed in place in a copy (held whole, they would count
    // in the peak memory of the children started after).
    std::filesystem::copy_file(f.File(0), catalogue + kRecordFiles[0]);
    std::fstream titles(catalogue + kRecordFiles[0],
                        std::ios::binary | std::ios::in | std::ios::out);
    const int64_t books = static_cast<int64_t>(std::filesystem::file_size(f.File(0)) / 60);
    // Each book in turn, taken with the chance that leaves the rest to the
    // books still to come.
    std::vector<int64_t> chosen;
    std::mt19937_64 random(11);
    const int64_t wanted = std::min(kFew + kMany, books);
    for (int64_t n = 0; n < books; ++n)
      if (static_cast<int64_t>(random() % static_cast<uint64_t>(books - n)) <
          wanted - static_cast<int64_t>(chosen.size()))
        chosen.push_back(n);
    std::shuffle(chosen.begin(), chosen.end(), random);
    for (std::size_t k = 0; k < chosen.size(); ++k) {
      char title[60];
      titles.seekg(chosen[k] * 60);
      titles.read(title, 60);
      std::string text = Sjis(k < kFew ? "銀河 " : "幻燈 ") + std::string(title, 60);
      // Cut after the last whole character within the 60 bytes.
      std::size_t end = 0;
      for (std::size_t i = 0; i < 60 && text[i] != '\0';) {
        const auto b = static_cast<unsigned char>(text[i]);
        i += (b >= 0x81 && b <= 0x9F) || b >= 0xE0 ? 2 : 1;
        if (i <= 60) end = i;
      }
      titles.seekp(chosen[k] * 60);
      titles.write(Field(text.substr(0, end), 60).data(), 60);
    }
  }
  static int64_t Hits(int64_t wanted) {
    return std::min(wanted, std::max<int64_t>(0, Books() - kFew));
  }
};

Planted& PlantedCatalogue() {
  static Planted planted(Large());
  return planted;
}

// A search that lists a fixed number of books beside the same search (a
// text of two kanji) that lists none: what the hits cost over the scan.
void PlantedHitsAgainstNone(benchmark::State& state, const char* text, int64_t hits) {
  Planted& p = PlantedCatalogue();
  Pairs(state, {{Program(), "search", "--title", "河燈", p.catalogue}, {1}},
        {{Program(), "search", "--title", text, p.catalogue}}, 1.3, true, "no_hits");
  state.counters["books"] = static_cast<double>(Books());
  state.counters["hits"] = static_cast<double>(hits);
}

void BM_SearchThousandHits(benchmark::State& state) {
  PlantedHitsAgainstNone(state, "銀河", std::min(Planted::kFew, Books()));
}
BENCHMARK(BM_SearchThousandHits)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

void BM_SearchEightyThousandHits(benchmark::State& state) {
  PlantedHitsAgainstNone(state, "幻燈", Planted::Hits(Planted::kMany));
}
BENCHMARK(BM_SearchEightyThousandHits)
    ->UseManualTime()
    ->Iterations(9)
    ->Unit(benchmark::kMillisecond);

// The floor of the searches above: 80,000 books among 1,000,000 touch every
// page of the author file, which the search that lists none never reads. The
// same search reading the author file too (for a text in no author) beside
// it: the least that listing them can cost over the scan (no target).
void BM_SearchAuthorFileAgainstNone(benchmark::State& state) {
  Planted& p = PlantedCatalogue();
  Pairs(state, {{Program(), "search", "--title", "河燈", p.catalogue}, {1}},
        {{Program(), "search", "--any", "--title", "河燈", "--author", "河燈", p.catalogue}, {1}},
        0, true, "no_hits");
  state.counters["books"] = static_cast<double>(Books());
}
BENCHMARK(BM_SearchAuthorFileAgainstNone)
    ->UseManualTime()
    ->Iterations(9)
    ->Unit(benchmark::kMillisecond);

// A keyword one book in ten carries, beside cat of the files the search
// reads: the keywords, and the titles and authors of the books it lists.
void BM_KeywordSearchAgainstCat(benchmark::State& state) {
  Fixture& f = Large();
  Pairs(state, {{"cat", f.File(4), f.File(0), f.File(1)}},
        {{Program(), "search", "--keyword", "猫", f.catalogue}}, 3.0, true, "cat");
  state.counters["books"] = static_cast<double>(Books());
}
BENCHMARK(BM_KeywordSearchAgainstCat)
    ->UseManualTime()
    ->Iterations(9)
    ->Unit(benchmark::kMillisecond);

// The HTML page beside the CSV of the same books.
void BM_ExportHtmlAgainstCsv(benchmark::State& state) {
  Fixture& f = Large();
  Pairs(state, {{Program(), "export", f.catalogue}},
        {{Program(), "export", "--format", "html", f.catalogue}}, 3.0, true, "csv");
  state.counters["books"] = static_cast<double>(Books());
}
BENCHMARK(BM_ExportHtmlAgainstCsv)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

// The peak memory of a keyword search of 10,000 books and of the large
// catalogue: the search holds the same whatever the number of books.
void BM_SearchMemory(benchmark::State& state) {
  Fixture& small = Small();
  Fixture& large = Large();
  std::vector<double> small_mb, large_mb;
  for (auto _ : state) {
    const Run s = RunProcess({Program(), "search", "--keyword", "猫", small.catalogue}, "/dev/null",
                             "/dev/null");
    const Run l = RunProcess({Program(), "search", "--keyword", "猫", large.catalogue}, "/dev/null",
                             "/dev/null");
    if (s.seconds < 0 || l.seconds < 0) {
      state.SkipWithError("tomel search failed");
      break;
    }
    state.SetIterationTime(l.seconds);
    small_mb.push_back(s.peak_mb);
    large_mb.push_back(l.peak_mb);
  }
  state.counters["peak_mb_10k"] = Median(small_mb);
  state.counters["peak_mb"] = Median(large_mb);
  state.counters["books"] = static_cast<double>(Books());
  state.counters["target_met"] = Median(large_mb) - Median(small_mb) < 1.0;
}
BENCHMARK(BM_SearchMemory)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_ExportAgainstSqlite(benchmark::State& state) {
  Fixture& f = Large();
  if (!f.sqlite) {
    state.SkipWithError("sqlite3 is not installed");
    return;
  }
  Pairs(state, {{"sqlite3", "-csv", "-header", f.db, "SELECT * FROM books"}},
        {{Program(), "export", f.catalogue}}, 1.0, false, "sqlite3");
  state.counters["books"] = static_cast<double>(Books());
}
BENCHMARK(BM_ExportAgainstSqlite)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// A text no book holds: tomel finds nothing (status 1).
void BM_SearchAgainstSqlite(benchmark::State& state) {
  Fixture& f = Large();
  if (!f.sqlite) {
    state.SkipWithError("sqlite3 is not installed");
    return;
  }
  const std::string text = "ZQXJ";
  Pairs(state, {{"sqlite3", f.db, "SELECT count(*) FROM books WHERE title LIKE '%" + text + "%'"}},
        {{Program(), "search", "--title", text, f.catalogue}, {1}}, 5.0, false, "sqlite3");
  state.counters["books"] = static_cast<double>(Books());
}
BENCHMARK(BM_SearchAgainstSqlite)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
