#!/usr/bin/env bash
# The keyword editor in the real terminal: a Japanese keyword typed into
# slot 1, text with control bytes into slot 2 (they are dropped), an ASCII
# one into slot 22 on page 2 (PageDown), an edit dropped by
# a page turn, the new keyword chosen in the registration picker of the same
# run, and KEYWORD.DAT read byte for byte after 終了.
# Usage: test_keyword_editor.sh path/to/tomel
set -euo pipefail
source "$(dirname "$0")/lib.sh"

keys() { tmux_keys "$@"; }
text() { tmux_text "$1"; }
wait_for() { tmux_wait_for "$1"; }
wait_row() { tmux_wait_row "$1" "$2"; }
fail() { tmux_fail "$*"; }
row_has() { [[ $(tmux_row "$1") == *"$2"* ]]; }

tmux_start "${1:?usage: test_keyword_editor.sh path/to/tomel}"
work=$TMUX_DIR
quiet=$(od -An -tx1 "$work/KEYWORD.DAT")
tmux_wait_for "メインメニュー"
keys Down Down Down Down Enter
wait_row 6 "ユーティリティメニュー"
keys Enter
wait_row 4 "キーワード編集"
wait_row 4 "Page   1/ 13"
[[ $(tmux_column "キーワード編集" 4) == 30 ]] || fail "title not at column 30"
[[ $(tmux_column "Page   1/ 13" 4) == 60 ]] || fail "page label not at column 60"
wait_row 24 "ROLL UP, ROLL DOWN:PAGE移動  TAB:移動  ESC:終了"
[[ $(tmux_row 6) == "$(printf '%14s%3d%27s%3d' '' 1 '' 2)" ]] || fail "row 6 is not numbers 1 and 2"
[[ $(tmux_row 15) == "$(printf '%14s%3d%27s%3d' '' 19 '' 20)" ]] || fail "row 15 is not 19 and 20"
[[ $(tmux_highlighted 6) == "  1" ]] || fail "number 1 is not highlighted: '$(tmux_highlighted 6)'"
[[ $(tmux_format '#{cursor_flag} #{cursor_x} #{cursor_y}') == "1 18 5" ]] ||
  fail "the cursor is not at column 19 of row 6: $(tmux_format '#{cursor_x} #{cursor_y}')"

# --- Slot 1: a Japanese keyword --------------------------------------------
text "小説"
wait_row 6 "  1 小説"
keys Enter
tmux_wait_highlighted 6 "  2"

# --- Slot 2: control bytes sent with the text never enter it ----------------
text $'ab\x01\x06c\x0ed'
keys Enter
wait_row 6 "  2 abcd"
[[ $(tmux_highlighted 7) == "  3" ]] || fail "the return key did not move to number 3"

# --- Page 2, slot 22: an ASCII keyword -------------------------------------
keys NPage
wait_row 4 "Page   2/ 13"
[[ $(tmux_highlighted 6) == " 21" ]] || fail "page 2 does not open on number 21"
keys Tab
text "SF"
wait_row 6 " 22 SF"
keys Enter
tmux_wait_highlighted 7 " 23"

# --- A page turn in the middle of an edit drops it -------------------------
text "drop"
wait_row 7 " 23 drop"
keys PPage
wait_row 4 "Page   1/ 13"
row_has 6 "  1 小説" || fail "page 1 lost its keyword"
keys NPage
wait_row 4 "Page   2/ 13"
row_has 7 "drop" && fail "the edit survived the page turn"
row_has 6 " 22 SF" || fail "page 2 lost its keyword"
tmux_escape
wait_row 6 "ユーティリティメニュー"
[[ $(od -An -tx1 "$work/KEYWORD.DAT") == "$quiet" ]] || fail "the editor wrote the file itself"
keys Up Enter
wait_row 6 "メインメニュー"

# --- The registration picker of the same run shows the new keywords --------
keys Down Enter
wait_row 24 "書名を入力して下さい."
text "Keyword test"
keys Enter
tmux_escape
keys Up Up Up
wait_row 24 "キーワードを選択して下さい."
keys Enter
wait_for "キーワード入力"
row_has 6 "  1 小説" || fail "the picker does not show the new keyword 1"
keys NPage
wait_for "Page   2/ 13"
row_has 6 " 22 SF" || fail "the picker does not show the new keyword 22"
keys PPage
wait_for "Page   1/ 13"
keys Enter
wait_row 24 "キーワードを選択して下さい."
wait_row 11 "キーワード 小説"
tmux_escape
keys Up Enter
wait_row 24 "データを保存しますか.(Y/N)"
text "y"
wait_row 24 "データ保存終了しました.何かキーを押して下さい."
keys Space
wait_row 6 "メインメニュー"
keys Up Enter
[[ $(tmux_wait_exit) == 0 ]] || fail "exit status"

# --- KEYWORD.DAT and the book's keywords, byte for byte --------------------
python3 - "$work" <<'PY' || fail "files differ"
import sys
d = sys.argv[1]
names = {0: "小説", 1: "abcd", 21: "SF"}
want = b"".join(names.get(i, "").encode("cp932") + b"\r\n" for i in range(256))
ok = True
with open(f"{d}/KEYWORD.DAT", "rb") as f:
    got = f.read()
if got != want:
    ok = False
    print(f"KEYWORD.DAT: expected {want[:60]!r}...\n got {got[:60]!r}... ({len(got)} bytes)",
          file=sys.stderr)
with open(f"{d}/BK_KEY.DAT", "rb") as f:
    key = f.read()
if key != bytes([0, 255, 255, 255, 255, 255]):
    ok = False
    print(f"BK_KEY.DAT: {key!r}", file=sys.stderr)
sys.exit(0 if ok else 1)
PY

echo "PASS: keyword editor in the terminal"
