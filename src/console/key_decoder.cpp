#include "console/key_decoder.h"

#include "console/codec.h"
#include "console/keys.h"
#include "console/sjis.h"

namespace tomel {
namespace {

constexpr char32_t kEsc = 0x1B;
constexpr char32_t kCtrlZ = 0x1A;
// Longest escape sequence taken in; anything longer is garbage and dropped.
constexpr std::size_t kMaxSequence = 16;

// Whether the Shift-JIS form of a typed character is one the screen can
// show: printable ASCII, a half-width katakana or a double-byte character.
bool IsTypeableSjis(const std::string& s) {
  if (s.size() == 1) {
    auto b = static_cast<unsigned char>(s[0]);
    return (b >= 0x20 && b <= 0x7E) || IsHalfWidthKana(b);
  }
  return s.size() == 2 && IsLeadByte(static_cast<unsigned char>(s[0])) &&
         IsTrailByte(static_cast<unsigned char>(s[1]));
}

// The numbers of a CSI parameter string "p1;p2": p1 and the modifier p2
// (1 when absent). valid is false for private forms ("<", "?", ">").
struct CsiParams {
  int first = 0;
  int modifier = 1;
  bool valid = true;
};

CsiParams ParseCsiParams(const std::string& params) {
  CsiParams p;
  int field = 0;
  int value = 0;
  bool any = false;
  auto store = [&] {
    if (field == 0) p.first = any ? value : 0;
    if (field == 1 && any) p.modifier = value;
  };
  for (char c : params) {
    if (c >= '0' && c <= '9') {
      if (value < 10000) value = value * 10 + (c - '0');
      any = true;
    } else if (c == ';') {
      store();
      ++field;
      value = 0;
      any = false;
    } else {
      p.valid = false;
    }
  }
  store();
  return p;
}

// The numeric keypad in application mode sends ESC O and a letter.
int KeypadChar(char final_byte) {
  if (final_byte >= 'p' && final_byte <= 'y') return '0' + (final_byte - 'p');
  switch (final_byte) {
    case 'j': return '*';
    case 'k': return '+';
    case 'l': return ',';
    case 'm': return '-';
    case 'n': return '.';
    case 'o': return '/';
    case 'X': return '=';
    default: return 0;
  }
}

}  // namespace

bool IsKeypadSequence(std::string_view sequence) {
  return sequence.size() == 3 && sequence[0] == '\033' && sequence[1] == 'O' &&
         (sequence[2] == 'M' || KeypadChar(sequence[2]) != 0);
}

int ProgramKeyCode(TerminalKey key) {
  switch (key) {
    case TerminalKey::kUp: return KEY_UP;
    case TerminalKey::kDown: return KEY_DOWN;
    case TerminalKey::kLeft: return KEY_LEFT;
    case TerminalKey::kRight: return KEY_RIGHT;
    case TerminalKey::kPageUp: return KEY_ROLLUP;
    case TerminalKey::kPageDown: return KEY_ROLLDOWN;
    case TerminalKey::kInsert: return KEY_INS;
    case TerminalKey::kDelete: return KEY_DEL;
    case TerminalKey::kBackspace: return KEY_BS;
    case TerminalKey::kHome: return KEY_HOME;
    case TerminalKey::kShiftHome: return KEY_SHIFT_HOME;
    case TerminalKey::kEnter: return KEY_CR;
    case TerminalKey::kHelp: return KEY_HELP;
    case TerminalKey::kSuspend:
    case TerminalKey::kIgnored: return 0;
  }
  return 0;
}

void KeyDecoder::PushKey(TerminalKey key) {
  if (paste_) return;  // a paste is text only
  if (int code = ProgramKeyCode(key)) Push(code);
}

void KeyDecoder::PushText(std::u32string_view text) {
  std::string sjis;
  const bool clean = TryUnicodeToSjis(text, sjis);
  for (std::size_t i = 0; i < sjis.size();) {
    std::size_t len = CharLengthAt(sjis, i);
    std::string one = sjis.substr(i, len);
    if (IsTypeableSjis(one)) {
      for (char b : one) Push(static_cast<unsigned char>(b));
    } else {
      dropped_ = true;
    }
    i += len;
  }
  if (!clean) dropped_ = true;
}

void KeyDecoder::ReleaseHeld() {
  if (held_ == 0) return;
  char32_t ch = held_;
  held_ = 0;
  PushText(std::u32string_view(&ch, 1));
}

void KeyDecoder::Idle() { ReleaseHeld(); }

void KeyDecoder::Char(char32_t ch) {
  switch (state_) {
    case State::kIdle:
      PlainChar(ch);
      return;
    case State::kEscape:
      if (ch == '[') {
        state_ = State::kCsi;
        params_.clear();
        overflow_ = false;
      } else if (ch == 'O') {
        state_ = State::kSs3;
        params_.clear();
        overflow_ = false;
      } else {
        // ESC and then something else (a second Esc, or Alt with a key):
        // the Esc key, and the character on its own.
        if (!paste_) Push(KEY_ESC);
        state_ = State::kIdle;
        PlainChar(ch);
      }
      return;
    case State::kCsi:
      if (ch == '[' && params_.empty()) {
        state_ = State::kLinuxFunction;
      } else if (ch == '$') {
        // rxvt ends its shifted editing keys with '$' ("ESC [ 7 $").
        FinishCsi('$');
      } else if (ch >= 0x20 && ch <= 0x3F) {
        AddParam(ch);
      } else if (ch >= 0x40 && ch <= 0x7E) {
        FinishCsi(static_cast<char>(ch));
      } else {
        Reset();
        if (ch < 0x20 || ch > 0x7E) PlainChar(ch);
      }
      return;
    case State::kSs3:
      if ((ch >= '0' && ch <= '9') || ch == ';') {
        AddParam(ch);
      } else if (ch >= 0x40 && ch <= 0x7E) {
        FinishSs3(static_cast<char>(ch));
      } else {
        Reset();
        if (ch < 0x20 || ch > 0x7E) PlainChar(ch);
      }
      return;
    case State::kLinuxFunction:
      // The Linux console's F1 to F5: ESC [ [ A to ESC [ [ E.
      state_ = State::kIdle;
      if (ch == 'A') PushKey(TerminalKey::kHelp);
      return;
  }
}

void KeyDecoder::PlainChar(char32_t ch) {
  if (held_ != 0 && IsCombiningSoundMark(ch)) {
    // A kana and the combining mark that follows it are one character.
    char32_t pair[2] = {held_, ch};
    held_ = 0;
    return PushText(std::u32string_view(pair, 2));
  }
  ReleaseHeld();
  if (ch == kEsc) {
    state_ = State::kEscape;
    return;
  }
  if (ch < 0x20 || ch == 0x7F || (ch >= 0x80 && ch < 0xA0)) {
    // Inside a paste, control characters are dropped: a pasted return or
    // TAB must not confirm a field or move to the next one.
    if (!paste_) PlainControl(ch);
    return;
  }
  if (MayTakeSoundMark(ch)) {
    // Held until the next character shows whether a combining mark joins
    // it (or until the input pauses).
    held_ = ch;
    return;
  }
  PushText(std::u32string_view(&ch, 1));
}

void KeyDecoder::PlainControl(char32_t ch) {
  if (ch == kCtrlZ) {
    suspend_ = true;
    return;
  }
  if (ch == '\r' || ch == '\n') return Push(KEY_CR);
  if (ch == 0x08 || ch == 0x7F) return Push(KEY_BS);
  if (ch == 0) return;     // a 0 byte would read as "no key"
  if (ch >= 0x80) return;  // C1 controls
  Push(static_cast<int>(ch));
}

// Parameters beyond the longest sequence known make the sequence garbage;
// it is still read to its end, so that none of it arrives as typed text.
void KeyDecoder::AddParam(char32_t ch) {
  if (params_.size() < kMaxSequence) {
    params_ += static_cast<char>(ch);
  } else {
    overflow_ = true;
  }
}

void KeyDecoder::Reset() {
  state_ = State::kIdle;
  params_.clear();
  overflow_ = false;
}

void KeyDecoder::FinishCsi(char final_byte) {
  CsiParams p = ParseCsiParams(params_);
  bool garbage = overflow_;
  Reset();
  if (!p.valid || garbage) return;
  if (final_byte == '~' && (p.first == 200 || p.first == 201)) {
    // Bracketed paste: what comes between the two marks was pasted.
    paste_ = p.first == 200;
    return;
  }
  if (paste_) return;
  bool shifted = p.modifier == 2;
  switch (final_byte) {
    case 'A': return PushKey(TerminalKey::kUp);
    case 'B': return PushKey(TerminalKey::kDown);
    case 'C': return PushKey(TerminalKey::kRight);
    case 'D': return PushKey(TerminalKey::kLeft);
    case 'H': return PushKey(shifted ? TerminalKey::kShiftHome : TerminalKey::kHome);
    case '$':
      if (p.first == 7) PushKey(TerminalKey::kShiftHome);
      return;
    case '~':
      switch (p.first) {
        case 1:
        case 7: return PushKey(shifted ? TerminalKey::kShiftHome : TerminalKey::kHome);
        case 2: return PushKey(TerminalKey::kInsert);
        case 3: return PushKey(TerminalKey::kDelete);
        case 5: return PushKey(TerminalKey::kPageUp);
        case 6: return PushKey(TerminalKey::kPageDown);
        case 11: return PushKey(TerminalKey::kHelp);
        default: return;  // End and the other function keys
      }
    default: return;
  }
}

void KeyDecoder::FinishSs3(char final_byte) {
  bool plain = params_.empty();
  bool garbage = overflow_;
  Reset();
  if (garbage || paste_) return;
  switch (final_byte) {
    case 'A': return PushKey(TerminalKey::kUp);
    case 'B': return PushKey(TerminalKey::kDown);
    case 'C': return PushKey(TerminalKey::kRight);
    case 'D': return PushKey(TerminalKey::kLeft);
    case 'H': return PushKey(TerminalKey::kHome);
    case 'M': return Push(KEY_CR);  // keypad Enter
    case 'P':
      if (plain) PushKey(TerminalKey::kHelp);
      return;
    default:
      if (int c = KeypadChar(final_byte)) Push(c);
      return;
  }
}

void KeyDecoder::Key(TerminalKey key) {
  ReleaseHeld();
  if (state_ == State::kEscape && !paste_) Push(KEY_ESC);
  Reset();
  if (key == TerminalKey::kSuspend) {
    if (!paste_) suspend_ = true;
    return;
  }
  PushKey(key);
}

void KeyDecoder::Timeout() {
  ReleaseHeld();
  if (state_ == State::kEscape && !paste_) Push(KEY_ESC);
  Reset();
}

int KeyDecoder::PopByte() {
  if (bytes_.empty()) return -1;
  int b = bytes_.front();
  bytes_.pop_front();
  return b;
}

bool KeyDecoder::TakeDropped() {
  if (paste_ || !dropped_) return false;
  dropped_ = false;
  return true;
}

bool KeyDecoder::TakeSuspendRequest() {
  bool s = suspend_;
  suspend_ = false;
  return s;
}

}  // namespace tomel
