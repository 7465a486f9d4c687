/*
 * Runs the entry form for one book: RunBookForm calls the handler of the focused field, and the
 * key that handler returns decides where the focus goes next. The handlers share VisitField, which
 * lights the label and shows the prompt around the field's own entry. Values are edited in place
 * in state.book, so accepted edits are still there when the form is cancelled. Nothing is stored
 * here; the result 0 means the user agreed to save, 1 that the form was cancelled.
 */
#include "entry/book_form.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "console/codec.h"
#include "console/line_editor.h"
#include "console/message_box.h"
#include "console/number_entry.h"
#include "console/sjis.h"
#include "entry/book_screen.h"
#include "keywords/keyword_picker.h"
#include "store/isbn_dates.h"

namespace tomel {
namespace {

constexpr int PROMPT_WIDTH = 75;    // the prompt row is blanked this far
constexpr int QUESTION_WIDTH = 79;  // the save question's row
constexpr int YEAR_DIGITS = 4;
constexpr int YEAR_BLANK = 6;
// The limit itself is refused: 1901 is the first year accepted.
constexpr int16_t OLDEST_YEAR_REFUSED = 1900;

// The field table is one ahead of the focus numbers: focus 0 is entry 1, and entry 0 belongs to no
// focus.
const FormField& FieldOf(int focus) { return FormFields()[focus + 1]; }

std::string_view LabelOf(const FormField& field) { return BoundedText(field.label); }

// The array starts zeroed and its last byte is never written, so a text too long for it is cut and
// still ends in NUL.
FormPrompt MakePrompt(const std::string& text) {
  FormPrompt prompt{};
  std::memcpy(prompt.data(), text.data(), std::min(text.size(), prompt.size() - 1));
  return prompt;
}

std::string_view PromptOf(int focus) {
  const FormPrompt& prompt = FormPrompts()[focus];
  return BoundedText(prompt.data(), prompt.size());
}

void ShowPrompt(Console& console, int focus) {
  // The prompts differ in length; without blanking, the end of the long keyword prompt or of the
  // save question would stay beside a shorter one.
  console.BlankCells(1, MESSAGE_ROW, PROMPT_WIDTH);
  console.PutText(1, MESSAGE_ROW, PromptOf(focus));
}

// The frame of every field visit: the label highlighted and the prompt on the
// message row while the field's own entry runs.
template <typename Entry>
int VisitField(RunState& state, int focus, Entry entry) {
  Console& console = state.console;
  const FormField& field = FieldOf(focus);
  console.PutColorText(field.column, field.row, COLOR_SELECTED, LabelOf(field));
  ShowPrompt(console, focus);
  int key = entry();
  console.PutText(field.column, field.row, LabelOf(field));
  return key;
}

// After an edit the line shows what the BookRecord holds: the new text after
// KEY_CR, the old one after any other key.
void RedrawLine(Console& console, const char* text, ScreenPosition at, int width) {
  console.BlankCells(at.column, at.row, width);
  // The bound is the whole array, its NUL included: a char[41] field has width 40 and is read up
  // to 41 bytes.
  console.PutText(at.column, at.row, BoundedText(text, static_cast<std::size_t>(width) + 1));
}

template <std::size_t N>
int EditSingleLine(RunState& state, char (&text)[N], ScreenPosition at) {
  // Taken from the array's size, so the entry width follows the record's layout with one byte left
  // for the NUL.
  constexpr int width = static_cast<int>(N) - 1;
  state.fep.FepOn();
  int key = EditLine(state.console, text, at.column, at.row, width);
  state.fep.FepOff();
  RedrawLine(state.console, text, at, width);
  return key;
}

// A group of lines edited in one visit, with one switch of the front end
// around the whole group. Return and down go to the next line, up to the
// line above; leaving past either end, or with TAB or ESC, leaves the group.
template <std::size_t COUNT, std::size_t N>
int EditLineGroup(RunState& state, char (&lines)[COUNT][N], ScreenPosition first) {
  constexpr int width = static_cast<int>(N) - 1;
  constexpr int count = static_cast<int>(COUNT);
  state.fep.FepOn();
  int line = 0;
  int key;
  do {
    ScreenPosition at{first.column, first.row + line};
    key = EditLine(state.console, lines[line], at.column, at.row, width);
    RedrawLine(state.console, lines[line], at, width);
    // A key that is none of the movement or leaving keys changes nothing here, and the same line
    // is edited again.
    if (key == KEY_CR || key == KEY_DOWN) {
      ++line;
    } else if (key == KEY_UP) {
      --line;
    }
  } while (line >= 0 && line < count && key != KEY_TAB && key != KEY_ESC);
  state.fep.FepOff();
  return key;
}

void DrawKeywordBar(RunState& state, int position, uint16_t color) {
  Console& console = state.console;
  const ScreenPosition& at = KeywordSlotPositions[position];
  console.SetTextColor(color);
  console.BlankCells(at.column, at.row, KEYWORD_BAR_WIDTH);
  console.PutText(at.column, at.row, state.keywords.Text(state.book.keywords[position]));
  console.SetTextColor(COLOR_NORMAL);
}

}  // namespace

// Indexed by focus number, so the order of the entries must match the FOCUS_ constants. The texts
// are converted once, at the first call.
const std::array<FormPrompt, FORM_FOCUS_COUNT>& FormPrompts() {
  static const std::array<FormPrompt, FORM_FOCUS_COUNT> prompts = {
      MakePrompt("書名を入力して下さい.               "_sj),
      MakePrompt("著者を入力して下さい.               "_sj),
      MakePrompt("出版社を入力して下さい.             "_sj),
      MakePrompt("出版された年を入力して下さい.       "_sj),
      MakePrompt("ＩＳＢＮを入力して下さい.           "_sj),
      MakePrompt("キーワードを選択して下さい.リターンキーを押すと選択画面が表示されます."_sj),
      MakePrompt("備考を入力して下さい.               "_sj),
      MakePrompt("リターンキーを押すと登録します.     "_sj),
      MakePrompt("リターンキーを押すと中止します.     "_sj),
  };
  return prompts;
}

int EditTitleField(RunState& state) {
  return VisitField(state, FOCUS_TITLE,
                    [&] { return EditSingleLine(state, state.book.title, TITLE_POSITION); });
}

int EditAuthorFields(RunState& state) {
  return VisitField(state, FOCUS_AUTHORS,
                    [&] { return EditLineGroup(state, state.book.authors, AUTHOR_POSITION); });
}

int EditPublisherField(RunState& state) {
  return VisitField(state, FOCUS_PUBLISHER, [&] {
    return EditSingleLine(state, state.book.publisher, PUBLISHER_POSITION);
  });
}

int EditYearField(RunState& state) {
  return VisitField(state, FOCUS_YEAR, [&] {
    Console& console = state.console;
    int16_t& year = state.book.year;
    // Taken before the 1900 below is put in, so that leaving a discarded book's year without a
    // valid entry restores YEAR_DISCARDED and not 1900.
    const int16_t remembered = year;
    // A discarded book's entry starts from 1900, which is itself refused.
    if (year == YEAR_DISCARDED) year = OLDEST_YEAR_REFUSED;
    int key = EnterNumber(console, year, YEAR_POSITION.column, YEAR_POSITION.row, YEAR_DIGITS);
    // Return on 1900 shows the error and brings the old year back. The key stays KEY_CR all the
    // same, so the form goes on to the next field after a refusal.
    if (key == KEY_CR && year <= OLDEST_YEAR_REFUSED) {
      ShowError(console, ERR_YEAR_TOO_OLD);
      year = remembered;
    } else if (key != KEY_CR) {
      year = remembered;
    }
    console.BlankCells(YEAR_POSITION.column, YEAR_POSITION.row, YEAR_BLANK);
    console.PutText(YEAR_POSITION.column, YEAR_POSITION.row, YearText(year));
    return key;
  });
}

int EditIsbnField(RunState& state) {
  return VisitField(state, FOCUS_ISBN, [&] {
    int key = EnterIsbn(state);
    ShowIsbn(state.console, state.book.isbn);
    return key;
  });
}

int EditKeywordFields(RunState& state) {
  return VisitField(state, FOCUS_KEYWORDS, [&] {
    Console& console = state.console;
    int position = 0;
    int key;
    do {
      DrawKeywordBar(state, position, COLOR_SELECTED);
      key = console.WaitKey();
      if (key == KEY_CR) {
        // The picker's last key replaces the Return that opened it and steers the loop: KEY_CR
        // goes on to the next slot, KEY_ESC leaves the group, and a key not handled below stays on
        // this slot.
        key = PickKeyword(state, state.book.keywords[position]);
        ShowPrompt(console, FOCUS_KEYWORDS);
      }
      // The slot is read again here, so this call both removes the highlight and shows a keyword
      // just picked.
      DrawKeywordBar(state, position, COLOR_NORMAL);
      if (key == KEY_CR || key == KEY_RIGHT || key == KEY_DOWN) {
        ++position;
      } else if (key == KEY_LEFT || key == KEY_UP) {
        --position;
      }
    } while (position >= 0 && position < KEYWORD_COUNT && key != KEY_TAB && key != KEY_ESC);
    return key;
  });
}

int EditNoteFields(RunState& state) {
  return VisitField(state, FOCUS_NOTES,
                    [&] { return EditLineGroup(state, state.book.notes, NOTE_POSITION); });
}

// The buttons just wait for one key; what Return does on them is decided in RunBookForm.
int RegisterButton(RunState& state) {
  return VisitField(state, FOCUS_REGISTER, [&] { return state.console.WaitKey(); });
}

int CancelButton(RunState& state) {
  return VisitField(state, FOCUS_CANCEL, [&] { return state.console.WaitKey(); });
}

int RunBookForm(RunState& state) {
  Console& console = state.console;
  ShowBookValues(state);
  int focus = FOCUS_TITLE;
  for (;;) {
    // FormHandlers must be in the order of the focus numbers. A key matched by no branch below
    // leaves the focus alone, and the same field is visited again.
    int key = FormHandlers[focus](state);
    if (key == KEY_TAB || key == KEY_DOWN) {
      ++focus;
    } else if (key == KEY_UP) {
      --focus;
    } else if (key == KEY_ESC) {
      focus = FOCUS_CANCEL;  // ESC alone does not cancel
    } else if (key == KEY_CR && focus == FOCUS_REGISTER) {
      console.BlankCells(1, MESSAGE_ROW, QUESTION_WIDTH);
      console.PutText(1, MESSAGE_ROW, "データを保存しますか.(Y/N)"_sj);
      // Any answer other than 1 returns to the title with the edits kept.
      if (AskYesNo(console) == 1) break;
      focus = FOCUS_TITLE;
    } else if (key == KEY_CR && focus == FOCUS_CANCEL) {
      return 1;
    } else if (key == KEY_CR) {
      // Must come after the two button cases, or Return on a button would merely move the focus
      // on.
      ++focus;
    }
    // The focus runs in a ring: down from the last field reaches the title, up from focus 0 gives
    // -1 and lands on the cancel button.
    if (focus == FORM_FOCUS_COUNT) focus = FOCUS_TITLE;
    if (focus < 0) focus = FOCUS_CANCEL;
  }
  // VisitField has drawn the label plain again by now, so it is lit once more and stays lit when
  // the form returns.
  const FormField& button = FieldOf(FOCUS_REGISTER);
  console.PutColorText(button.column, button.row, COLOR_SELECTED, LabelOf(button));
  return 0;
}

}  // namespace tomel
