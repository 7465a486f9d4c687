// The book form: the focus moves over seven fields and two buttons of the
// book data screen, one handler per field. Used by the registration and the
// modification.
#pragma once

#include <array>

#include "shell/run_state.h"

namespace tomel {

inline constexpr int FORM_FOCUS_COUNT = 9;
enum FormFocus {
  FOCUS_TITLE = 0,
  FOCUS_AUTHORS = 1,
  FOCUS_PUBLISHER = 2,
  FOCUS_YEAR = 3,
  FOCUS_ISBN = 4,
  FOCUS_KEYWORDS = 5,
  FOCUS_NOTES = 6,
  FOCUS_REGISTER = 7,
  FOCUS_CANCEL = 8,
};

// Each handler runs one visit of its field and returns the key with which the
// user left it.
using FormHandler = int (*)(RunState&);

int EditTitleField(RunState& state);
int EditAuthorFields(RunState& state);
int EditPublisherField(RunState& state);
int EditYearField(RunState& state);
int EditIsbnField(RunState& state);
int EditKeywordFields(RunState& state);
int EditNoteFields(RunState& state);
int RegisterButton(RunState& state);
int CancelButton(RunState& state);

// In focus order.
inline constexpr std::array<FormHandler, FORM_FOCUS_COUNT> FormHandlers = {
    EditTitleField,    EditAuthorFields, EditPublisherField, EditYearField, EditIsbnField,
    EditKeywordFields, EditNoteFields,   RegisterButton,     CancelButton};

// The prompt of each field on the message row, Shift-JIS, in a field of 81
// bytes (NUL-terminated, the rest NUL); all but the keyword prompt padded
// with blanks to 36 bytes.
inline constexpr int FORM_PROMPT_SIZE = 81;
using FormPrompt = std::array<char, FORM_PROMPT_SIZE>;
const std::array<FormPrompt, FORM_FOCUS_COUNT>& FormPrompts();

// Runs the form on the BookRecord, whose screen the caller has drawn with
// DrawBookForm. 0 when the user confirmed saving, 1 when the user chose the
// cancel button. Saves nothing.
int RunBookForm(RunState& state);

}  // namespace tomel
