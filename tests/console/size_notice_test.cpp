// The notice of a terminal too small, on a pseudo-terminal whose output a
// terminal model of each installed type reads: curses draws the notice after
// the screen writer has drawn the main menu with an item chosen (reverse
// video left on and the cursor behind the item, or normal attributes and the
// cursor on the message row), and the notice shows plain on a screen of its
// own, with no cell of the menu left beside it; once the terminal is large
// enough again, the menu comes back whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <string>
#include <thread>

#include "console/codec.h"
#include "console/screen.h"
#include "console/terminal_backend.h"
#include "console/terminal_codeset.h"
#include "shell/main_menu.h"
#include "support/fake_terminal.h"
#include "support/terminal_model.h"

namespace tomel {
namespace {

using testing::FakeTerminal;
using testing::TerminalModel;
using testing::TerminalType;

// What the program has sent since the last call: a mark written behind it
// on the terminal's side comes back once everything before it has.
std::string Sent(FakeTerminal& terminal, std::size_t& seen) {
  static int marks = 0;
  const std::string mark = "\033_mark " + std::to_string(++marks) + "\033\\";
  EXPECT_EQ(write(fileno(terminal.screen()), mark.data(), mark.size()),
            static_cast<ssize_t>(mark.size()));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    const std::string output = terminal.Output();
    const std::size_t at = output.find(mark, seen);
    if (at != std::string::npos) {
      std::string sent = output.substr(seen, at - seen);
      seen = at + mark.size();
      return sent;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the terminal never got the mark";
      return "";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// The backend brings the terminal up to the console (at a key read that
// finds no key; a late answer to the start-up question reads as keys).
void Show(Console& console) {
  while (console.PollKey() != 0) {
  }
}

void Resize(FakeTerminal& terminal, TerminalModel& model, Console& console, int columns, int rows) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  ASSERT_EQ(ioctl(fileno(terminal.screen()), TIOCSWINSZ, &size), 0);
  model.Resize(columns, rows);
  raise(SIGWINCH);
  Show(console);
}

// The main menu as it stands with the fourth item chosen, the chosen item
// drawn last (reverse video is on) or its description (the cursor is on the
// message row).
void DrawMenu(Console& console, bool chosen_last) {
  static const char* const kLabels[] = {" 検　索 ", " 登　録 ", " 修　正 ",
                                        " 廃　棄 ", " 設  定 ", " 終  了 "};
  ShowScreenFrame(console);
  console.PutColorText(32, 6, COLOR_TITLE, "メインメニュー"_sj);
  for (int i = 0; i < 6; ++i) console.PutText(33, 8 + 2 * i, ProgramText(kLabels[i]));
  Show(console);
  if (chosen_last) {
    console.PutText(1, MESSAGE_ROW, " 本の廃棄処理を行います"_sj);
    Show(console);
  }
  console.PutColorText(33, 14, COLOR_SELECTED, ProgramText(kLabels[3]));
  if (!chosen_last) {
    Show(console);
    console.PutText(1, MESSAGE_ROW, " 本の廃棄処理を行います"_sj);
  }
  Show(console);
}

// Where the model does not show the notice alone (`glyphs`), or not plain,
// every cell in the same colours: the terminal's own, or curses' white on
// black; empty when it does.
std::string NoticeMismatch(const TerminalModel& model, bool glyphs) {
  const std::vector<std::string> lines = SizeNoticeLines(model.columns(), model.rows());
  const testing::ModelCell& first = model.At(1, 1);
  if (!glyphs && !(first.foreground == -1 && first.background == -1) &&
      !(first.foreground == 7 && first.background == 0)) {
    return "colours " + std::to_string(first.foreground) + "/" + std::to_string(first.background);
  }
  for (int r = 1; r <= model.rows(); ++r) {
    const std::string line =
        r <= static_cast<int>(lines.size()) ? lines[static_cast<std::size_t>(r - 1)] : "";
    for (int c = 1; c <= model.columns(); ++c) {
      if (r == model.rows() && c == model.columns()) continue;  // may stay unwritten
      testing::ModelCell want;
      want.foreground = first.foreground;
      want.background = first.background;
      if (c <= static_cast<int>(line.size())) want.glyph = static_cast<unsigned char>(line[c - 1]);
      const testing::ModelCell& have = model.At(c, r);
      if (want.glyph == U' ') want.foreground = have.foreground;  // a blank shows none
      if (glyphs ? have.glyph != want.glyph || have.covered : !(have == want)) {
        std::string glyph;
        AppendUtf8(have.glyph, glyph);
        return "at " + std::to_string(c) + "," + std::to_string(r) + ": '" + glyph + "'" +
               (have.reverse ? " reversed" : "") + (have.bold ? " bold" : "") + " colours " +
               std::to_string(have.foreground) + "/" + std::to_string(have.background);
      }
    }
  }
  return "";
}

class SizeNoticeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    had_term_ = std::getenv("TERM") != nullptr;
    if (had_term_) old_term_ = std::getenv("TERM");
    std::string codeset, problem;
    ASSERT_TRUE(UseTerminalLocale(codeset, problem)) << problem;
  }
  void TearDown() override {
    if (had_term_) {
      setenv("TERM", old_term_.c_str(), 1);
    } else {
      unsetenv("TERM");
    }
  }

  bool had_term_ = false;
  std::string old_term_;
};

TEST_F(SizeNoticeTest, TheNoticeStandsAloneInTheTerminalsColoursAndTheMenuComesBack) {
  for (const TerminalType& type : testing::InstalledTerminalTypes()) {
    for (bool chosen_last : {true, false}) {
      SCOPED_TRACE(type.name + (chosen_last ? ", the chosen item last" : ", the description last"));
      setenv("TERM", type.name.c_str(), 1);
      FakeTerminal terminal("\033[1;2R");
      TerminalBackend backend(terminal.screen(), terminal.input());
      Console console(backend);
      TerminalModel model(type, SCREEN_COLUMNS, SCREEN_ROWS);
      std::size_t seen = 0;
      const bool colors = !type.controls.foreground[7].empty();
      const bool cannot_hide = type.controls.cursor_hidden.empty();

      DrawMenu(console, chosen_last);
      model.Feed(Sent(terminal, seen));
      const testing::ScreenPicture menu = testing::PictureOf(console);
      ASSERT_EQ(testing::CellMismatch(model, menu, colors), "");
      ASSERT_EQ(model.pen().reverse, chosen_last) << "the writer's last attributes";

      Resize(terminal, model, console, 63, 18);
      model.Feed(Sent(terminal, seen));
      EXPECT_EQ(model.problems(), std::vector<std::string>{});
      EXPECT_EQ(NoticeMismatch(model, true), "") << "63x18, the text";
      EXPECT_EQ(NoticeMismatch(model, false), "") << "63x18, the attributes";
      // Smaller still: the notice drawn over the notice.
      Resize(terminal, model, console, 30, 10);
      model.Feed(Sent(terminal, seen));
      EXPECT_EQ(NoticeMismatch(model, true), "") << "30x10, the text";
      EXPECT_EQ(NoticeMismatch(model, false), "") << "30x10, the attributes";

      Resize(terminal, model, console, SCREEN_COLUMNS, SCREEN_ROWS);
      model.Feed(Sent(terminal, seen));
      EXPECT_EQ(testing::CellMismatch(model, menu, colors), "") << "back at 80x25";
      EXPECT_EQ(testing::CursorMismatch(model, menu, cannot_hide), "") << "back at 80x25";
      backend.Finish();
      if (HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace tomel
