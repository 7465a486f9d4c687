// Terminal input to the key bytes the dialogues read: the terminal's keys
// (as the curses layer names them, or as escape sequences it did not know)
// become the program's key codes, typed text becomes Shift-JIS bytes. Knows
// no terminal, so the tests drive it directly.
#pragma once

#include <deque>
#include <string>
#include <string_view>

namespace tomel {

// The keys of a terminal that mean something to the program; the terminal
// backend names every key the curses layer reports as one of these.
enum class TerminalKey {
  kUp,
  kDown,
  kLeft,
  kRight,
  kPageUp,
  kPageDown,
  kInsert,
  kDelete,
  kBackspace,
  kHome,
  kShiftHome,
  kEnter,
  kHelp,     // F1
  kSuspend,  // the terminal's suspend key (Ctrl-Z where the description names it)
  kIgnored,  // End, the other function keys, anything else
};

// The program's key code for a terminal key; 0 for a key that delivers
// nothing.
int ProgramKeyCode(TerminalKey key);

// Whether a terminal's key sequence is one of the numeric keypad in
// application mode (ESC O and a letter for a digit, '.', '+', '-', '*',
// '/', ',', '=' or Enter), whatever name the terminal's description gives
// the key (vt100 calls keypad 7 its F9).
bool IsKeypadSequence(std::string_view sequence);

class KeyDecoder {
 public:
  // One character as the terminal delivered it (a Unicode code point).
  void Char(char32_t ch);
  // A key the curses layer recognised.
  void Key(TerminalKey key);
  // No further input came within the escape delay: a lone ESC is the Esc
  // key, an unfinished sequence is dropped.
  void Timeout();
  // The input has paused long enough for a terminal's separate writes
  // (kHoldMs): a kana held back for a combining mark that might follow is
  // typed.
  void Idle();
  // No byte came for kPasteEndMs inside a paste: the paste's end mark was
  // lost (a terminal that dropped it, a cut connection), and the paste ends
  // here, so that keys are keys again.
  void EndPaste() { paste_ = false; }

  // How long a kana waits for a combining mark, and how long a paste may
  // bring nothing before it ends by itself, in milliseconds.
  static constexpr int kHoldMs = 50;
  static constexpr int kPasteEndMs = 1000;

  // A kana is held back for a combining mark (the caller calls Idle once the
  // input has paused for kHoldMs).
  bool Holding() const { return held_ != 0; }
  // Between the marks of a bracketed paste.
  bool InPaste() const { return paste_; }

  // Inside an escape sequence: the caller should wait the escape delay for
  // its next byte and call Timeout when none comes.
  bool InSequence() const { return state_ != State::kIdle; }

  bool HasBytes() const { return !bytes_.empty(); }
  // The next key byte, or -1 when none is queued.
  int PopByte();
  void ClearBytes() { bytes_.clear(); }

  // Whether Ctrl-Z was typed since the last call (it suspends the program
  // and is not passed on).
  bool TakeSuspendRequest();

  // Whether a typed character was dropped for want of a Shift-JIS form since
  // the last call; inside a paste the answer waits for the paste's end, so
  // that a paste counts once.
  bool TakeDropped();

 private:
  enum class State { kIdle, kEscape, kCsi, kSs3, kLinuxFunction };

  void Push(int byte) { bytes_.push_back(byte); }
  void PushKey(TerminalKey key);
  void PushText(std::u32string_view text);
  void ReleaseHeld();
  void PlainChar(char32_t ch);
  void PlainControl(char32_t ch);
  void AddParam(char32_t ch);
  void Reset();
  void FinishCsi(char final_byte);
  void FinishSs3(char final_byte);

  State state_ = State::kIdle;
  std::string params_;  // parameter and intermediate bytes of a CSI sequence
  bool overflow_ = false;
  std::deque<int> bytes_;
  bool suspend_ = false;
  char32_t held_ = 0;     // a kana waiting for a combining mark
  bool paste_ = false;    // between the marks of a bracketed paste
  bool dropped_ = false;  // a typed character had no Shift-JIS form
};

}  // namespace tomel
