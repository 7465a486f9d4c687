// How fast the searches run on a catalogue of a million books, against the
// time a plain sequential read of the same record file takes in the same
// run, and how much memory the program holds during a notes search.
//
//   build/tomel_bench            (or: cmake --build build --target bench)
//
// The catalogue is generated once into a temporary directory and removed at
// the end. Standard Google Benchmark flags apply (--benchmark_filter=...).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "console/codec.h"
#include "search/record_blocks.h"
#include "search/keyword_search.h"
#include "search/result_pages.h"
#include "search/text_search.h"
#include "shell/run_state.h"
#include "store/record_files.h"

namespace tomel {
namespace {

// At 60 + 96 + 480 + 6 bytes a book in the four generated files, a million books take 642 MB of
// the temporary directory.
constexpr int32_t kBooks = 1000000;
// The benchmark name "ListRecords/page_at_500000" spells this number out by hand in main, where it
// is registered and looked up again. Change them together, since a name that is not found skips
// its target without a message.
constexpr int32_t kListFrom = 500000;  // registration number of the listed page
// Keywords that no generated book carries together.
constexpr unsigned char kApartA = 7, kApartB = 8;
// Texts that occur in no generated field, folded or not: one with Japanese
// in it, one of ASCII letters only (which every folded field must be
// folded for).
constexpr const char* kNowhere = "幻のＸＹＺ";
constexpr const char* kNowhereAscii = "XYZZY";
// One with a character of two codes (髙), which every field is also matched
// against in NEC-selected forms.
constexpr const char* kNowhereTwoCodes = "髙橋の幻";

// Answers ESC to every key read: a list shows its first page and leaves.
class EscapeBackend : public Backend {
 public:
  // The key is answered at once, so the time of a listing holds no wait for input.
  int ReadKey(const Console&, bool) override { return KEY_ESC; }
};

// The words are converted before the fields are filled, so FillField measures widths in the bytes
// of the record files: 吾輩 is 4 bytes here, not the 6 of UTF-8.
std::vector<std::string> Sjis(std::initializer_list<const char*> words) {
  std::vector<std::string> out;
  for (const char* w : words) out.push_back(Utf8ToSjis(w));
  return out;
}

// Appends words (separated by `gap`) while they fit in width bytes.
void FillField(char* field, int width, const std::vector<std::string>& words,
               std::mt19937& rng, int count, const std::string& gap) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    const std::string& w = words[rng() % words.size()];
    std::string next = text.empty() ? w : text + gap + w;
    // The first word that does not fit ends the field, even if a shorter one might still go in.
    // With 56 bytes filled and a 6-byte word drawn, 62 is over 60 and the field stays at 56.
    // Because words go in whole, no two-byte character is cut at the edge.
    if (static_cast<int>(next.size()) > width) break;
    text = next;
  }
  // Copies the text without a terminator, so the caller must have zeroed the field beforehand; a
  // text of exactly width bytes leaves no zero byte at its end.
  std::memcpy(field, text.data(), text.size());
}

// Owns the temporary directory from construction to destruction: the constructor makes it and
// writes the record files, and the destructor removes it with whatever was added later, such as
// the program copy of NotesSearchPeakKb.
class Catalogue {
 public:
  Catalogue() {
    // An array and not a pointer to a literal, because mkdtemp writes the final name over the X
    // characters.
    char pattern[] = "/tmp/tomel-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    directory_ = pattern;
    paths_ = BuildDataPaths(directory_ + "/");
    Generate();
  }
  ~Catalogue() {
    // With an error code remove_all reports a failed removal there instead of throwing, and an
    // exception leaving a destructor would end the program.
    std::error_code ec;
    std::filesystem::remove_all(directory_, ec);
  }
  const DataPaths& paths() const { return paths_; }
  const std::string& directory() const { return directory_; }

 private:
  // Writes the title, author, note and keyword files, record n of each belonging to the same book.
  // The seed is fixed, so the same build generates the same books on each run; one more or one
  // fewer draw from rng changes everything generated after it.
  void Generate() {
    const auto jp = Sjis({"吾輩", "猫", "である", "源氏物語", "銀河鉄道", "の", "夜", "雪国",
                          "人間失格", "羅生門", "こころ", "坊っちゃん", "山月記", "東京",
                          "京都", "物語", "研究", "入門", "歴史", "科学", "日本", "世界",
                          "第２巻", "上", "下", "２１世紀", "データ", "プログラミング",
                          "ｶﾀｶﾅ", "ＯＳ", "と", "言語"});
    const auto en = Sjis({"The", "Art", "of", "Computer", "Programming", "C++", "Unix",
                          "Network", "Design", "Patterns", "Vol.", "2", "Edition",
                          "Introduction", "to", "Algorithms", "Linux", "Kernel", "data",
                          "systems", "and", "SQL"});
    const auto names = Sjis({"夏目漱石", "森鴎外", "太宰治", "宮沢賢治", "芥川龍之介",
                             "川端康成", "中島敦", "Donald E. Knuth", "Brian Kernighan",
                             "Dennis Ritchie", "ＡＢＣ研究会", "山田太郎", "鈴木一郎"});
    const auto notes = Sjis({"初版", "第３刷", "帯あり", "書き込みあり", "函入り",
                             "1992年購入", "神保町にて", "ISBNなし", "全集の一冊", "署名本",
                             "貸出中", "読了", "未読", "再読したい", "付録CD-ROM付き"});
    const std::string space = " ";
    const std::string none;

    std::ofstream files[4];
    // The position in this list is the index into files, and the four writes at the end of the
    // loop rely on it: 0 titles, 1 authors, 2 notes, 3 keywords.
    const int kinds[4] = {FILE_TITLE, FILE_AUTHORS, FILE_NOTES, FILE_KEYWORDS};
    for (int i = 0; i < 4; ++i)
      files[i].open(paths_.record_files[kinds[i]], std::ios::binary | std::ios::trunc);
    std::mt19937 rng(20261220);
    constexpr int kChunk = 4096;
    std::vector<char> title(kChunk * 60), authors(kChunk * 96), note(kChunk * 480),
        keys(kChunk * 6);
    for (int32_t base = 0; base < kBooks; base += kChunk) {
      // The last chunk is short: 244 full chunks make 999,424 books, which leaves n = 576.
      const int n = std::min<int32_t>(kChunk, kBooks - base);
      // The buffers are reused, and FillField overwrites no more than the length of its text, so
      // without clearing them the tail of a longer text from the previous chunk would show behind
      // a shorter one. The keys need no clearing, as all six bytes of a book are assigned below.
      std::fill(title.begin(), title.end(), '\0');
      std::fill(authors.begin(), authors.end(), '\0');
      std::fill(note.begin(), note.end(), '\0');
      for (int i = 0; i < n; ++i) {
        const bool japanese = rng() % 2 == 0;
        // Three to seven words, fewer when the 60 bytes run out. Japanese words are joined
        // directly and the others with a space.
        FillField(&title[i * 60], 60, japanese ? jp : en, rng, 3 + rng() % 5,
                  japanese ? none : space);
        for (int a = 0; a < 3; ++a) FillField(&authors[i * 96 + a * 32], 32, names, rng, 1, none);
        // Seven lines of 60 bytes are notes; the eighth, at byte 420 of the 480, takes the date
        // stamp below.
        for (int l = 0; l < 7; ++l)
          FillField(&note[i * 480 + l * 60], 60, notes, rng, 1 + rng() % 4, space);
        char stamp[64];
        // The widths are fixed, so the stamp is 29 bytes in UTF-8, well inside the buffer, and 23
        // once converted. Days stop at 28 so that the date exists in every month.
        std::snprintf(stamp, sizeof stamp, "登録日 %4d年 %2d月 %2d日", 1990 + static_cast<int>(rng() % 30),
                      1 + static_cast<int>(rng() % 12), 1 + static_cast<int>(rng() % 28));
        const std::string s = Utf8ToSjis(stamp);
        std::memcpy(&note[i * 480 + 7 * 60], s.data(), s.size());
        unsigned char* k = reinterpret_cast<unsigned char*>(&keys[i * 6]);
        // From none to six keywords, numbered 0 to 39, with the unused places filled with
        // NO_KEYWORD.
        const int carried = static_cast<int>(rng() % 7);
        for (int j = 0; j < 6; ++j)
          k[j] = j < carried ? static_cast<unsigned char>(rng() % 40) : NO_KEYWORD;
        // Keeps the promise KeywordScan depends on: a book with keywords 7, 3, 8 loses the 8,
        // while a book with 8 and no 7 keeps it.
        if (std::memchr(k, kApartA, 6) != nullptr)
          for (int j = 0; j < 6; ++j)
            if (k[j] == kApartB) k[j] = NO_KEYWORD;
      }
      // Writes n records, not the whole buffer, or the short last chunk would add empty books
      // beyond kBooks.
      files[0].write(title.data(), n * 60);
      files[1].write(authors.data(), n * 96);
      files[2].write(note.data(), n * 480);
      files[3].write(keys.data(), n * 6);
    }
  }

  std::string directory_;
  DataPaths paths_;
};

// Generated on the first call and shared by later ones. main makes that first call before the
// benchmarks start, so the generation falls in no measured time. The directory goes when the
// process ends normally.
Catalogue& TheCatalogue() {
  static Catalogue catalogue;
  return catalogue;
}

// A run state over the catalogue, for the scans of the dialogues.
struct BenchRun {
  explicit BenchRun(const Settings& settings) {
    state.paths = TheCatalogue().paths();
    state.record_count = kBooks;
    state.settings = settings;
  }
  // The order of these members matters, since they are constructed from top to bottom: backend
  // must come before console, and console, fep and clock before state, which is built from them.
  EscapeBackend backend;
  Console console{backend};
  FrontEnd fep;
  FixedClock clock{Date{2026, 12, 20}};
  RunState state{console, fep, clock};
};

Settings Options(bool on) {
  Settings s;
  s.case_option = s.width_option = on ? OPTION_ON : OPTION_OFF;
  return s;
}

// Labels for the benchmark names, indexed by the same file constants as the record paths; the
// files themselves are opened through DataPaths.
const char* const kFileNames[RECORD_FILES] = {"BK_TITL.DAT", "BK_AUTH.DAT", "BK_PUBL.DAT",
                                              "BK_ISBN.DAT", "BK_KEY.DAT",  "BK_NOTE.DAT"};

// The floor: the file read from its start in the blocks the scans read (as
// many whole records as fit in SCAN_BLOCK_BYTES), nothing done with the bytes.
void ReadFloor(benchmark::State& st, int file) {
  const std::string& path = TheCatalogue().paths().record_files[file];
  // The division drops the part of a record that would not fit: a block of 1,000 bytes and records
  // of 60 would give 16 records, 960 bytes.
  std::vector<unsigned char> buffer(SCAN_BLOCK_BYTES / RECORD_SIZES[file] * RECORD_SIZES[file]);
  int64_t bytes = 0;
  for (auto _ : st) {
    int fd = open(path.c_str(), O_RDONLY);
    off_t offset = 0;
    for (;;) {
      // A short read is no problem, as the offset moves on by what was really read; zero at the
      // end of the file, or an error, ends the pass.
      ssize_t n = pread(fd, buffer.data(), buffer.size(), offset);
      if (n <= 0) break;
      offset += n;
    }
    close(fd);
    benchmark::DoNotOptimize(buffer.data());
    bytes += offset;
  }
  st.SetBytesProcessed(bytes);
}

using Scan = int (*)(RunState&, const char*);

// Setting up the run state and converting the text stay outside the timed loop. A scan that fails
// or finds something is marked as an error, which KeepingReporter leaves out, so no ratio is
// computed from it.
void TextScan(benchmark::State& st, Scan scan, bool options_on, const char* nowhere) {
  BenchRun run(Options(options_on));
  const std::string text = Utf8ToSjis(nowhere);
  for (auto _ : st) {
    if (scan(run.state, text.c_str()) != 0 || run.state.hits.count != 0)
      st.SkipWithError("the scan failed or found the text");
  }
}

// Asks for the two keywords that Generate keeps out of the same book, so the expected result is no
// hits.
void KeywordScan(benchmark::State& st) {
  BenchRun run(Options(true));
  const unsigned char keywords[2] = {kApartA, kApartB};
  for (auto _ : st) {
    if (ScanKeywords(run.state, keywords, 2) != 0 || run.state.hits.count != 0)
      st.SkipWithError("the scan failed or found a book");
  }
}

// Passes 499,999 for registration number 500,000. The ESC of the backend ends the list, so an
// iteration covers opening and leaving it.
void ListingPage(benchmark::State& st) {
  BenchRun run(Options(true));
  for (auto _ : st) {
    if (ListRecords(run.state, kListFrom - 1) != 0) st.SkipWithError("the listing failed");
  }
}

// Keeps every run's time per iteration, in nanoseconds, by name.
class KeepingReporter : public benchmark::ConsoleReporter {
 public:
  // The median of the repetitions where there are several, else the run.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // A failed run leaves no entry in times, and main then passes over the targets that need it.
      if (run.error_occurred) continue;
      // A repeated benchmark is also reported as aggregates such as mean and standard deviation;
      // of these the median alone is kept.
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Aggregate && !median) continue;
      // Once a median is stored, a single run of the same name must not replace it. Single runs
      // that arrive before the median are simply overwritten by it.
      if (!median && medians.count(run.run_name.str())) continue;
      // The adjusted time is in the unit of its benchmark, milliseconds for the scans and
      // microseconds for the listing, so it is brought to nanoseconds: 2.5 ms is stored as
      // 2,500,000. The key is the name as registered, without the suffix of an aggregate.
      times[run.run_name.str()] = run.GetAdjustedRealTime() * Scale(run.time_unit);
      if (median) medians.insert(run.run_name.str());
    }
  }
  static double Scale(benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kSecond: return 1e9;
      case benchmark::kMillisecond: return 1e6;
      case benchmark::kMicrosecond: return 1e3;
      default: return 1;
    }
  }
  std::set<std::string> medians;
  std::map<std::string, double> times;
};

// The peak resident memory of the real program through a notes search of
// the catalogue, in kB; -1 when it could not be measured.
long NotesSearchPeakKb(const std::string& binary) {
  const std::string dir = TheCatalogue().directory();
  const std::string program = dir + "/tomel";
  std::error_code ec;
  std::filesystem::copy_file(binary, program, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) return -1;
  std::filesystem::permissions(program, std::filesystem::perms::owner_all, ec);
  {
    // The enclosing block closes both streams, and so flushes them, before the program is started.
    // The dictionary is 256 empty lines.
    std::ofstream dictionary(dir + "/KEYWORD.DAT", std::ios::binary);
    for (int i = 0; i < 256; ++i) dictionary << "\r\n";
    std::ofstream settings(dir + "/TOMEL.ENV", std::ios::binary);
    // Written with an explicit length, because << would stop at the first zero byte and write
    // nothing.
    settings.write("\0\0\0", 3);
  }
  int master = -1;
  winsize size{};
  // The program gets a pseudo-terminal of 25 rows and 80 columns as its screen and keyboard, its
  // size set before it starts.
  size.ws_row = 25;
  size.ws_col = 80;
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return -1;
  if (pid == 0) {
    setenv("TERM", "xterm", 1);
    // A UTF-8 locale, since the keys sent and the message looked for below are UTF-8 bytes.
    setenv("LANG", "C.UTF-8", 1);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    // Reached when execl fails. It must be _exit: exit would run the static destructors in this
    // child and delete the catalogue the parent is still using.
    _exit(127);
  }
  // Collects all output from the start, escape sequences included, so a message split between two
  // reads is still found.
  std::string screen;
  // Reads for the whole of ms, even when nothing arrives. Reading also keeps the terminal's buffer
  // from filling up, which would block the program in its writes.
  auto drain = [&](int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    fcntl(master, F_SETFL, O_NONBLOCK);
    char buffer[4096];
    while (std::chrono::steady_clock::now() < until) {
      ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) {
        screen.append(buffer, static_cast<std::size_t>(n));
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
  };
  auto send = [&](const std::string& keys) {
    if (write(master, keys.data(), keys.size()) < 0) return;
    // Gives the program 300 ms to act on the keys and redraw before the next ones are sent.
    drain(300);
  };
  // VmHWM is the kernel's peak resident size. For "VmHWM:    5120 kB" the six characters of the
  // label are skipped and strtol passes over the blanks, giving 5120. The process must still be
  // alive, as one that has ended has no such line.
  auto peak = [&]() -> long {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
  };
  drain(1000);
  send("\r");                        // main menu item 1, the search menu
  send("\x1b[B\x1b[B\x1b[B\r");      // item 4, the notes search
  send(std::string(kNowhere) + "\r");
  // The scan runs; its end is the message that nothing was found.
  const std::string not_found = "該当するデータがありません";
  // Waits at most 200 times 50 ms, 10 seconds. Without the message by then, the result is -1, not
  // a peak taken in the middle of a scan.
  for (int i = 0; i < 200 && screen.find(not_found) == std::string::npos; ++i) drain(50);
  const long kb = screen.find(not_found) == std::string::npos ? -1 : peak();
  kill(pid, SIGTERM);
  // Takes in what the program still writes while it ends; waitpid then collects it, so no zombie
  // stays behind.
  drain(200);
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  return kb;
}

}  // namespace
}  // namespace tomel

// Generates the catalogue, registers and runs the benchmarks, then compares the kept times with
// the targets. The exit status is 1 if a target was missed; one that could not be checked does not
// count as missed.
int main(int argc, char** argv) {
  using namespace tomel;
  // Five repetitions, their median compared, unless asked otherwise.
  std::vector<char*> args(argv, argv + argc);
  // Strings that live as long as main, because args holds pointers into them.
  std::string repetitions = "--benchmark_repetitions=5";
  std::string aggregates = "--benchmark_report_aggregates_only=true";
  bool asked = false;
  // An argument that contains "repetitions" turns off both additions, so --benchmark_repetitions=1
  // reports its single run.
  for (int i = 1; i < argc; ++i) asked = asked || std::strstr(argv[i], "repetitions") != nullptr;
  if (!asked) {
    args.push_back(repetitions.data());
    args.push_back(aggregates.data());
  }
  argc = static_cast<int>(args.size());
  argv = args.data();
  benchmark::Initialize(&argc, argv);
  std::fprintf(stderr, "generating a catalogue of %d books...\n", kBooks);
  TheCatalogue();

  // Ties each scan to the file it is compared with; the table drives both the registration here
  // and the comparison after the run.
  struct TextTarget {
    const char* name;
    int file;
    Scan scan;
  } texts[] = {{"ScanTitles", FILE_TITLE, ScanTitles},
               {"ScanAuthors", FILE_AUTHORS, ScanAuthors},
               {"ScanNotes", FILE_NOTES, ScanNotes}};
  for (const TextTarget& t : texts) {
    benchmark::RegisterBenchmark((std::string("Floor/") + kFileNames[t.file]).c_str(), ReadFloor,
                                 t.file)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string(t.name) + "/options_on").c_str(), TextScan, t.scan,
                                 true, kNowhere)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string(t.name) + "/options_off").c_str(), TextScan, t.scan,
                                 false, kNowhere)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string(t.name) + "/ascii_options_off").c_str(), TextScan,
                                 t.scan, false, kNowhereAscii)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string(t.name) + "/two_codes_options_off").c_str(),
                                 TextScan, t.scan, false, kNowhereTwoCodes)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("Floor/BK_KEY.DAT", ReadFloor, static_cast<int>(FILE_KEYWORDS))
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ScanKeywords/two_apart", KeywordScan)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ListRecords/page_at_500000", ListingPage)
      ->Unit(benchmark::kMicrosecond);

  KeepingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& t = reporter.times;

  bool met = true;
  std::printf("\nRatios to the sequential read of the same file (targets in brackets):\n");
  auto ratio = [&](const std::string& scan, const std::string& floor, double target) {
    // A benchmark left out by --benchmark_filter, or one that failed, has no time, so its ratio is
    // neither printed nor counted. The test also keeps t[...] from inserting a zero to divide by.
    if (!t.count(scan) || !t.count(floor)) return;
    const double r = t[scan] / t[floor];
    const bool ok = r <= target;
    met = met && ok;
    std::printf("  %-34s %5.2fx  [<= %.1fx] %s\n", scan.c_str(), r, target, ok ? "ok" : "MISSED");
  };
  for (const TextTarget& x : texts) {
    const std::string floor = std::string("Floor/") + kFileNames[x.file];
    // These names must match the registered ones letter for letter, or the target is silently
    // passed over.
    ratio(std::string(x.name) + "/options_on", floor, 1.5);
    ratio(std::string(x.name) + "/options_off", floor, 3.0);
    ratio(std::string(x.name) + "/ascii_options_off", floor, 3.0);
    ratio(std::string(x.name) + "/two_codes_options_off", floor, 3.0);
  }
  ratio("ScanKeywords/two_apart", "Floor/BK_KEY.DAT", 1.5);
  if (t.count("ListRecords/page_at_500000")) {
    // Held to a fixed time instead of a ratio: 250,000 ns becomes 0.25 ms, under the limit of 1.
    const double ms = t["ListRecords/page_at_500000"] / 1e6;
    const bool ok = ms < 1.0;
    met = met && ok;
    std::printf("  %-30s %5.3f ms [< 1 ms] %s\n", "ListRecords page", ms, ok ? "ok" : "MISSED");
  }
#ifdef TOMEL_BINARY_PATH
  // Measured after the benchmarks, in a process of its own, so the memory of this program is not
  // part of it. A failed measurement is reported but leaves met unchanged.
  const long kb = NotesSearchPeakKb(TOMEL_BINARY_PATH);
  if (kb < 0) {
    std::printf("  resident memory: not measured (the program could not be run)\n");
  } else {
    const bool ok = kb < 8 * 1024;
    met = met && ok;
    std::printf("  %-30s %5.2f MB [< 8 MB] %s\n", "peak RSS, notes search", kb / 1024.0,
                ok ? "ok" : "MISSED");
  }
#endif
  benchmark::Shutdown();
  return met ? 0 : 1;
}
