#!/usr/bin/env bash
# Discards a book of a catalogue written outside the program, in the real
# program inside a tmux pane: two yes answers mark it (FF FF as its year, the
# discard stamp with the run's date in note line 8, nothing else changed), a
# second discard is refused before the book is shown, and a year entered in
# the modification brings the book back.
# Usage: test_discard.sh path/to/tomel
set -euo pipefail

source "$(dirname "$0")/lib.sh"
fixture="$(dirname "$0")/catalogue_fixture.py"

keys() { tmux_keys "$@"; }
text() { tmux_text "$1"; }
wait_for() { tmux_wait_for "$1"; }
wait_row() { tmux_wait_row "$1" "$2"; }
fail() { tmux_fail "$*"; }
row_has() { [[ $(tmux_row "$1") == *"$2"* ]]; }
escape() {
  keys Escape
  sleep 0.3
}

tmux_start "${1:?usage: test_discard.sh path/to/tomel}"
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

# --- Book 3 discarded with two yes answers --------------------------------
run_date=$(date +%Y-%m-%d)
keys Down Down Down Enter
wait_for "廃棄する本の登録番号を入力して下さい"
wait_row 6 "廃　棄"
wait_row 24 "登録数 9"
text "3"
keys Enter
wait_for "書籍データ廃棄"
row_has 3 "こころ" || fail "the title of book 3 is not shown"
wait_row 24 "この本を破棄しますか.(Y/N)"
keys Enter
text "a"
sleep 0.3
row_has 24 "この本を破棄しますか.(Y/N)" || fail "a key other than Y or N answered"
text "Y"
wait_row 24 "この本を本当に破棄しますか.(Y/N)"
text "y"
wait_row 24 "破棄登録終了しました.何かキーを押して下さい."
row_has 9 "出版年 1914" || fail "the page was drawn again after the discard"
keys Space
wait_for "メインメニュー"

# --- The same book again ---------------------------------------------------
keys Down Down Down Enter
wait_for "廃棄する本の登録番号を入力して下さい"
text "3"
keys Enter
wait_row 24 "すでに廃棄登録されています。何かキーを押して下さい"
tmux_has "書籍データ廃棄" && fail "the discarded book was shown"
keys Space
wait_for "メインメニュー"
keys Up Enter
[[ $(tmux_wait_exit) == 0 ]] || fail "exit status of the discard run"

IFS=- read -r year month day <<<"$run_date"
stamp=$(printf '廃棄処理日 %4d年 %2d月 %2d日' "$year" "$((10#$month))" "$((10#$day))")
python3 "$fixture" check "$before" "$work" \
  "BK_PUBL.DAT:2:24:year:-1" "BK_NOTE.DAT:2:420:text:$stamp" ||
  fail "the discard changed more or less than the year and note line 8"
[[ $(od -An -tx1 -j $((2 * 26 + 24)) -N 2 "$work/BK_PUBL.DAT" | tr -d ' \n') == ffff ]] ||
  fail "the year of book 3 is not FF FF"

# --- Back in stock through the modification ---------------------------------
tmux_restart
wait_for "メインメニュー"
keys Down Down Enter
wait_for "修正する本の登録番号を入力して下さい"
text "3"
keys Enter
wait_for "書籍データ修正"
row_has 9 "出版年 ****" || fail "the discarded year is not shown as ****"
[[ $(tmux_column "廃棄" 1) == 60 ]] || fail "no discarded mark at column 60 of row 1"
row_has 21 "$stamp" || fail "the discard stamp is not in note line 8"
keys Tab Tab Tab
wait_row 24 "出版された年を入力して下さい."
keys Home
text "1914"
keys Enter
wait_row 24 "ＩＳＢＮを入力して下さい."
escape
keys Up Enter
wait_row 24 "データを保存しますか.(Y/N)"
text "y"
wait_row 24 "データ保存終了しました.何かキーを押して下さい."
[[ $(tmux_column "廃棄" 1) == 60 ]] || fail "the mark left row 1 before the next redraw"
keys Space
wait_for "メインメニュー"
keys Up Enter
[[ $(tmux_wait_exit) == 0 ]] || fail "exit status of the modification run"
python3 "$fixture" check "$before" "$work" "BK_NOTE.DAT:2:420:text:$stamp" ||
  fail "the book did not come back with its year, the stamp kept"

echo "PASS: discard in the terminal"
