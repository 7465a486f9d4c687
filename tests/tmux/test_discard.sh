#!/usr/bin/env bash
# Discards a book of a catalogue written outside the program, in the real
# program inside a tmux pane: two yes answers mark it (FF FF as its year, the
# discard stamp with the run's date in note line 8, nothing else changed), a
# second discard is refused before the book is shown, and a year entered in
# the modification brings the book back.
# Usage: test_discard.sh path/to/tomel
set -euo pipefail

source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/catalogue.sh"

tmux_start_catalogue "${1:?usage: test_discard.sh path/to/tomel}"

# --- Book 3 discarded with two yes answers --------------------------------
run_date=$(date +%Y-%m-%d)
tmux_keys Down Down Down Enter
tmux_wait_for "廃棄する本の登録番号を入力して下さい"
tmux_wait_row 6 "廃　棄"
tmux_wait_row 24 "登録数 9"
tmux_text "3"
tmux_keys Enter
tmux_wait_for "書籍データ廃棄"
tmux_row_has 3 "こころ" || tmux_fail "the title of book 3 is not shown"
tmux_wait_row 24 "この本を破棄しますか.(Y/N)"
read_before=$(tmux_read_count)
tmux_keys Enter
tmux_text "a"
tmux_wait_read "$((read_before + 1))"
tmux_row_has 24 "この本を破棄しますか.(Y/N)" || tmux_fail "a key other than Y or N answered"
tmux_text "Y"
tmux_wait_row 24 "この本を本当に破棄しますか.(Y/N)"
tmux_text "y"
tmux_wait_row 24 "破棄登録終了しました.何かキーを押して下さい."
tmux_row_has 9 "出版年 1914" || tmux_fail "the page was drawn again after the discard"
tmux_keys Space
tmux_wait_for "メインメニュー"

# --- The same book again ---------------------------------------------------
tmux_keys Down Down Down Enter
tmux_wait_for "廃棄する本の登録番号を入力して下さい"
tmux_text "3"
tmux_keys Enter
tmux_wait_row 24 "すでに廃棄登録されています。何かキーを押して下さい"
tmux_has "書籍データ廃棄" && tmux_fail "the discarded book was shown"
tmux_keys Space
tmux_wait_for "メインメニュー"
tmux_keys Up Enter
[[ $(tmux_wait_exit) == 0 ]] || tmux_fail "exit status of the discard run"

# The stamp holds the day of the discard: the day the run began, or a later
# one when it ran across midnight.
stamp_of() {
  local year month day
  IFS=- read -r year month day <<<"$1"
  printf '廃棄処理日 %4d年 %2d月 %2d日' "$year" "$((10#$month))" "$((10#$day))"
}
stamp=$(stamp_of "$run_date")
python3 "$CATALOGUE_FIXTURE" check "$CATALOGUE_BEFORE" "$TMUX_DIR" "BK_PUBL.DAT:2:24:year:-1" \
  "BK_NOTE.DAT:2:420:text:$stamp" 2>/dev/null || stamp=$(stamp_of "$(date +%Y-%m-%d)")
catalogue_check "BK_PUBL.DAT:2:24:year:-1" "BK_NOTE.DAT:2:420:text:$stamp"
[[ $(od -An -tx1 -j $((2 * 26 + 24)) -N 2 "$TMUX_DIR/BK_PUBL.DAT" | tr -d ' \n') == ffff ]] ||
  tmux_fail "the year of book 3 is not FF FF"

# --- Back in stock through the modification ---------------------------------
tmux_restart
tmux_wait_for "メインメニュー"
tmux_keys Down Down Enter
tmux_wait_for "修正する本の登録番号を入力して下さい"
tmux_text "3"
tmux_keys Enter
tmux_wait_for "書籍データ修正"
tmux_row_has 9 "出版年 ****" || tmux_fail "the discarded year is not shown as ****"
[[ $(tmux_column "廃棄" 1) == 60 ]] || tmux_fail "no discarded mark at column 60 of row 1"
tmux_row_has 21 "$stamp" || tmux_fail "the discard stamp is not in note line 8"
tmux_keys Tab Tab Tab
tmux_wait_row 24 "出版された年を入力して下さい."
tmux_keys Home
tmux_text "1914"
tmux_keys Enter
tmux_wait_row 24 "ＩＳＢＮを入力して下さい."
tmux_escape
tmux_keys Up Enter
tmux_wait_row 24 "データを保存しますか.(Y/N)"
tmux_text "y"
tmux_wait_row 24 "データ保存終了しました.何かキーを押して下さい."
[[ $(tmux_column "廃棄" 1) == 60 ]] || tmux_fail "the mark left row 1 before the next redraw"
tmux_keys Space
tmux_wait_for "メインメニュー"
tmux_keys Up Enter
[[ $(tmux_wait_exit) == 0 ]] || tmux_fail "exit status of the modification run"
# Back with its year; the stamp stays as note text.
catalogue_check "BK_NOTE.DAT:2:420:text:$stamp"

echo "PASS: discard in the terminal"
