// A run of the program through menus, a lookup, a listing and the book
// form, with every screen it waits on sent by the screen writer to a
// terminal model of each installed terminal type, as that type's
// description has the writer send it: the model shows every cell as the
// console holds it, colours included, and on a terminal that cannot hide
// its cursor the cursor rests where the screen has it. It also measures
// what a menu move, a typed character and a page turn cost on each type.
// Last, which control strings end more than they name.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "console/char_width.h"
#include "console/screen_writer.h"
#include "search/search_fixture.h"
#include "support/session.h"
#include "support/terminal_model.h"

namespace tomel {
namespace {

using testing::ScreenPicture;
using testing::TerminalModel;
using testing::TerminalType;

// What one key led to: the screen the program then waits on.
struct Step {
  std::string what;  // "menu move", "typed character", "page turn" or ""
  std::string key;   // for messages
  ScreenPicture picture;
};

// The run, once: 40 books, the main menu round, the search menu down to
// the listing (three page turns), the lookup of a book, the book form with
// three characters typed and one rubbed out, and 終了.
std::vector<Step> RecordRun() {
  std::vector<Step> steps;
  testing::Session s;
  testing::WriteQuietStartFiles(s.data);
  std::vector<testing::TestBook> books(40);
  for (int i = 0; i < 40; ++i) {
    books[static_cast<std::size_t>(i)].title = testing::Sj("本の題 ") + std::to_string(i + 1);
    books[static_cast<std::size_t>(i)].authors[0] = testing::Sj("著者") + std::to_string(i % 7);
  }
  testing::WriteCatalogue(s.data, books);
  auto key = [&](const std::string& bytes, const std::string& what, const std::string& name) {
    s.keys.Keys(bytes);
    s.keys.Then([&steps, what, name](const Console& c) {
      steps.push_back({what, name, testing::PictureOf(c)});
    });
  };
  const std::string down(1, static_cast<char>(KEY_DOWN)), up(1, static_cast<char>(KEY_UP));
  const std::string cr(1, static_cast<char>(KEY_CR)), esc(1, static_cast<char>(KEY_ESC));
  s.keys.Then([&steps](const Console& c) {
    steps.push_back({"", "start", testing::PictureOf(c)});
  });
  for (int i = 0; i < 7; ++i) key(down, "menu move", "Down");
  key(up, "menu move", "Up");
  key(cr, "", "検索");
  for (int i = 0; i < 5; ++i) key(down, "menu move", "Down");
  key(cr, "", "一覧表示");
  key("1", "", "1");
  key(cr, "", "Enter");
  key(down, "page turn", "Down");
  key(down, "page turn", "Down");
  key(up, "page turn", "Up");
  key(esc, "", "Esc");
  key("0" + cr, "", "0 Enter");
  for (int i = 0; i < 4; ++i) key(down, "menu move", "Down");
  key(cr, "", "登録番号");
  key("3" + cr, "", "3 Enter");
  key(" ", "", "Space");
  key("0" + cr, "", "0 Enter");
  key(up, "menu move", "Up");
  key(cr, "", "終了");
  key(down, "menu move", "Down");
  key(cr, "", "登録");
  // The first character typed into the field also sets the field's colour
  // (the label was drawn last); the ones after it cost their own bytes.
  key("a", "", "a");
  key(testing::Sj("猫"), "typed character", "猫");
  key("b", "typed character", "b");
  key(std::string(1, static_cast<char>(KEY_BS)), "", "BS");
  key(cr, "", "Enter");
  key(esc, "", "Esc");
  key(cr, "", "取消");
  key(up, "menu move", "Up");
  s.keys.Key(KEY_CR);
  EXPECT_EQ(s.Run(), 0);
  EXPECT_EQ(s.keys.KeysLeft(), 0u);
  return steps;
}

bool HasColors(const TerminalType& type) { return !type.controls.foreground[7].empty(); }

class TerminalTypesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_locale_ = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  }
  void TearDown() override { std::setlocale(LC_CTYPE, old_locale_.c_str()); }

  std::string old_locale_;
};

TEST_F(TerminalTypesTest, EveryTerminalTypeShowsEachScreenCellForCell) {
  const std::vector<TerminalType> types = testing::InstalledTerminalTypes();
  ASSERT_GE(types.size(), 12u) << "terminal descriptions missing (ncurses-term)";
  const std::vector<Step> steps = RecordRun();
  ASSERT_GT(steps.size(), 30u);

  struct Cost {
    std::size_t most = 0, total = 0, count = 0;
  };
  std::string table =
      "| TERM | menu move (most) | typed character (most) | page turn (most) |\n"
      "|---|---|---|---|\n";
  for (const TerminalType& type : types) {
    ScreenWriter writer(type.controls, AppendUtf8);
    TerminalModel model(type, SCREEN_COLUMNS, SCREEN_ROWS);
    const bool cannot_hide = type.controls.cursor_hidden.empty();
    std::map<std::string, Cost> costs;
    std::string cells_wrong, cursor_wrong;  // the first step where each goes wrong
    for (std::size_t k = 0; k < steps.size(); ++k) {
      const Step& step = steps[k];
      std::string out;
      writer.Update(step.picture.rows, step.picture.column, step.picture.row,
                    step.picture.cursor_visible, out);
      model.Feed(out);
      const std::string where = "step " + std::to_string(k) + " (" + step.key + "): ";
      std::string mismatch = testing::CellMismatch(model, step.picture, HasColors(type));
      if (cells_wrong.empty() && !mismatch.empty()) cells_wrong = where + mismatch;
      mismatch = testing::CursorMismatch(model, step.picture, cannot_hide);
      if (cursor_wrong.empty() && !mismatch.empty()) cursor_wrong = where + mismatch;
      Cost& cost = costs[step.what];
      cost.most = std::max(cost.most, out.size());
      cost.total += out.size();
      ++cost.count;
      if (step.what == "typed character") {
        // A typed character costs its own bytes: the cursor follows it.
        EXPECT_LE(out.size(), 3u) << type.name << " " << step.key << " "
                                  << ::testing::PrintToString(out);
      }
    }
    EXPECT_EQ(cells_wrong, "") << type.name;
    EXPECT_EQ(cursor_wrong, "") << type.name;
    auto cell = [&](const char* what) {
      const Cost& c = costs[what];
      return std::to_string(c.total / std::max<std::size_t>(c.count, 1)) + " (" +
             std::to_string(c.most) + ")";
    };
    table += "| " + type.name + " | " + cell("menu move") + " | " + cell("typed character") +
             " | " + cell("page turn") + " |\n";
    EXPECT_LE(costs["menu move"].most, 120u) << type.name;
  }
  // The figures of the README's table.
  std::printf("%s", table.c_str());
}

TEST(EndsAllAttributesTest, AParameterZeroEndsEverythingAColourNumberZeroDoesNot) {
  struct Case {
    const char* control;
    bool ends_all;
  };
  const Case cases[] = {
      {"\033[m", true},             // ansi's rmso and rmul, vt100's rmso
      {"\033[0;10m", true},         // ansi's sgr0
      {"\033(B\033[m", true},       // xterm's sgr0
      {"\033[m\017", true},         // screen's sgr0
      {"\033[1;0m", true},          // a reset after bold
      {"\033[27m", false},          // the end of reverse video alone
      {"\033[23m", false},          // screen's rmso: italics off
      {"\033[39;49m", false},       // op
      {"\033[38;5;0m", false},      // colour 0 of 256
      {"\033[48;2;0;0;0m", false},  // black as red, green, blue
      {"\033[38;5;0;0m", true},     // colour 0, then a reset
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EndsAllAttributes(c.control), c.ends_all) << ::testing::PrintToString(c.control);
  }
}

}  // namespace
}  // namespace tomel
