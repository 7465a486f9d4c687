// How many columns the terminal gives a character. Most terminals draw the
// characters of East Asian ambiguous width (─ │ ○ ※ → α Д §) one column
// wide; many set up for Japanese draw them two wide. The terminal backend
// finds out which at start-up and says so here; from then on every width
// the program and the curses layer ask for (wcwidth) follows the terminal.
#pragma once

namespace tomel {

// Whether the terminal draws ambiguous-width characters two columns wide
// (false until said otherwise).
bool AmbiguousWide();
void SetAmbiguousWide(bool wide);

// The columns the terminal gives `ch`: the C library's width, but 2 for a
// character of ambiguous width when the terminal draws those wide. Only the
// characters the screen can show (the Unicode forms of Shift-JIS
// characters and the line-drawing glyphs) count as ambiguous here.
int TerminalWidth(char32_t ch);

}  // namespace tomel
