#!/usr/bin/env bash
# Modifies books of a catalogue written outside the program, in the real
# program inside a tmux pane: a registration number above the count is asked
# again, 007 opens book 7, a cancelled form changes nothing, and a saved
# change of book 2's title and first author changes exactly those bytes.
# Usage: test_modification.sh path/to/tomel
set -euo pipefail

source "$(dirname "$0")/lib.sh"
fixture="$(dirname "$0")/catalogue_fixture.py"

keys() { tmux_keys "$@"; }
text() { tmux_text "$1"; }
wait_for() { tmux_wait_for "$1"; }
wait_row() { tmux_wait_row "$1" "$2"; }
fail() { tmux_fail "$*"; }
row_has() { [[ $(tmux_row "$1") == *"$2"* ]]; }
# ESC must stand alone, not as the start of an escape sequence.
escape() {
  keys Escape
  sleep 0.3
}
unchanged() { python3 "$fixture" check "$before" "$work" || fail "record files changed: $1"; }

# The catalogue goes in beside the program before the run that counts it.
tmux_start "${1:?usage: test_modification.sh path/to/tomel}"
work=$TMUX_DIR
before=$(mktemp -d "${TMPDIR:-/tmp}/tomel-before.XXXXXX")
trap 'rm -rf "$before"; tmux_stop' EXIT
wait_for "メインメニュー"
keys Up Enter
[[ $(tmux_wait_exit) == 0 ]] || fail "exit status of the empty run"
python3 "$fixture" "$work"
python3 "$fixture" "$before"
tmux_restart
wait_for "メインメニュー"

# --- The count plus one is asked again; 007 opens book 7; cancel ----------
keys Down Down Enter
wait_for "修正する本の登録番号を入力して下さい"
wait_row 6 "修　正"
wait_row 24 "登録数 9"
text "10"
keys Enter
sleep 0.3
row_has 12 ">10" || fail "the rejected number is not shown"
tmux_has "書籍データ修正" && fail "a number above the count opened a book"
keys Home
text "007"
keys Enter
wait_for "書籍データ修正"
[[ $(tmux_row 1) =~ 登録番号\ +7( |$) ]] || fail "book 7 is not shown"
row_has 3 "人間失格" || fail "the title of book 7 is not shown"
wait_row 24 "書名を入力して下さい."
keys Home
text "消える題"
keys Enter
escape
wait_row 24 "リターンキーを押すと中止します."
keys Enter
wait_for "メインメニュー"
unchanged "cancelled form"

# --- Book 2: title and first author, saved ---------------------------------
keys Down Down Enter
wait_for "修正する本の登録番号を入力して下さい"
text "2"
keys Enter
wait_for "書籍データ修正"
row_has 3 "吾輩は猫である" || fail "the title of book 2 is not shown"
row_has 6 "漱石" || fail "the second author of book 2 is not shown"
keys Home
text "三四郎"
keys Enter
wait_row 24 "著者を入力して下さい."
keys Home
text "夏目金之助"
keys Enter
escape
keys Up
wait_row 24 "リターンキーを押すと登録します."
keys Enter
wait_row 24 "データを保存しますか.(Y/N)"
text "y"
wait_row 24 "データ保存終了しました.何かキーを押して下さい."
[[ $(tmux_row 1) =~ 登録番号\ +2( |$) ]] || fail "the number of book 2 is not shown"
keys Space
wait_for "メインメニュー"
keys Up Enter
[[ $(tmux_wait_exit) == 0 ]] || fail "exit status"
[[ ! -e $work/TOMEL.JNL ]] || fail "the journal was left behind"
python3 "$fixture" check "$before" "$work" \
  "BK_TITL.DAT:1:0:text:三四郎" "BK_AUTH.DAT:1:0:text:夏目金之助" ||
  fail "the record files hold more or less than the two changes"

echo "PASS: modification in the terminal"
