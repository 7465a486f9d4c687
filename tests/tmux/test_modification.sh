#!/usr/bin/env bash
# Modifies books of a catalogue written outside the program, in the real
# program inside a tmux pane: a registration number above the count is asked
# again, 007 opens book 7, a cancelled form changes nothing, and a saved
# change of book 2's title and first author changes exactly those bytes.
# Usage: test_modification.sh path/to/tomel
set -euo pipefail

source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/catalogue.sh"

tmux_start_catalogue "${1:?usage: test_modification.sh path/to/tomel}"

# --- The count plus one is asked again; 007 opens book 7; cancel ----------
tmux_keys Down Down Enter
tmux_wait_for "修正する本の登録番号を入力して下さい"
tmux_wait_row 6 "修　正"
tmux_wait_row 24 "登録数 9"
read_before=$(tmux_read_count)
tmux_text "10"
tmux_keys Enter
tmux_wait_read "$((read_before + 2))"
tmux_row_has 12 ">10" || tmux_fail "the rejected number is not shown"
tmux_has "書籍データ修正" && tmux_fail "a number above the count opened a book"
tmux_keys Home
tmux_text "007"
tmux_keys Enter
tmux_wait_for "書籍データ修正"
[[ $(tmux_row 1) =~ 登録番号\ +7( |$) ]] || tmux_fail "book 7 is not shown"
tmux_row_has 3 "人間失格" || tmux_fail "the title of book 7 is not shown"
tmux_wait_row 24 "書名を入力して下さい."
tmux_keys Home
tmux_text "消える題"
tmux_keys Enter
tmux_escape
tmux_wait_row 24 "リターンキーを押すと中止します."
tmux_keys Enter
tmux_wait_for "メインメニュー"
catalogue_check

# --- Book 2: title and first author, saved ---------------------------------
tmux_keys Down Down Enter
tmux_wait_for "修正する本の登録番号を入力して下さい"
tmux_text "2"
tmux_keys Enter
tmux_wait_for "書籍データ修正"
tmux_row_has 3 "吾輩は猫である" || tmux_fail "the title of book 2 is not shown"
tmux_row_has 6 "漱石" || tmux_fail "the second author of book 2 is not shown"
tmux_keys Home
tmux_text "三四郎"
tmux_keys Enter
tmux_wait_row 24 "著者を入力して下さい."
tmux_keys Home
tmux_text "夏目金之助"
tmux_keys Enter
tmux_escape
tmux_keys Up
tmux_wait_row 24 "リターンキーを押すと登録します."
tmux_keys Enter
tmux_wait_row 24 "データを保存しますか.(Y/N)"
tmux_text "y"
tmux_wait_row 24 "データ保存終了しました.何かキーを押して下さい."
[[ $(tmux_row 1) =~ 登録番号\ +2( |$) ]] || tmux_fail "the number of book 2 is not shown"
tmux_keys Space
tmux_wait_for "メインメニュー"
tmux_keys Up Enter
[[ $(tmux_wait_exit) == 0 ]] || tmux_fail "exit status"
[[ ! -e $TMUX_DIR/TOMEL.JNL ]] || tmux_fail "the journal was left behind"
catalogue_check "BK_TITL.DAT:1:0:text:三四郎" "BK_AUTH.DAT:1:0:text:夏目金之助"

echo "PASS: modification in the terminal"
