#!/usr/bin/env bash
# An ISBN-13 typed into the registration form in a tmux pane, as a barcode
# scanner sends it (thirteen digits, then return) and by hand with hyphens:
# a 979 ISBN is refused with its own message and kept in the field, a 978
# one is shown and stored as its ISBN-10 in BK_ISBN.DAT.
# Usage: test_isbn13.sh path/to/tomel
set -euo pipefail

source "$(dirname "$0")/lib.sh"

tmux_start "${1:?usage: test_isbn13.sh path/to/tomel}"
work=$TMUX_DIR
tmux_wait_for "メインメニュー"

register() {  # title, ISBN as typed
  tmux_keys Down Enter
  tmux_wait_row 24 "書名を入力して下さい."
  tmux_text "$1"
  tmux_keys Enter
  tmux_wait_row 24 "著者を入力して下さい."
  tmux_keys Tab Tab Tab
  tmux_wait_row 24 "ＩＳＢＮを入力して下さい."
  tmux_text "$2"
}

register "Neko" "9791032305690"
tmux_wait_row 9 "9791032305690"
tmux_keys Enter
tmux_wait_row 24 "979で始まるＩＳＢＮは登録できません。何かキーを押して下さい"
tmux_keys Space
tmux_wait_row 24 "ＩＳＢＮを入力して下さい."
[[ $(tmux_row 9) == *"9791032305690"* ]] || tmux_fail "the 979 ISBN was not kept"
tmux_text "9784101010014"
tmux_keys Enter
tmux_wait_row 24 "キーワードを選択して下さい."
[[ $(tmux_row 9) == *"ＩＳＢＮ 4-10101-001-3"* ]] || tmux_fail "the ISBN-10 is not shown"
tmux_save_form
tmux_keys Space
tmux_wait_for "メインメニュー"

# Typed by hand with hyphens; a wrong check digit is refused as for an ISBN-10.
register "Second" "978-4-10-101001-5"
tmux_keys Enter
tmux_wait_row 24 "ＩＳＢＮ番号が間違っています。何かキーを押して下さい"
tmux_keys Space
tmux_wait_row 24 "キーワードを選択して下さい."
tmux_keys Up
tmux_wait_row 24 "ＩＳＢＮを入力して下さい."
tmux_text "978-4-10-101009-0"
tmux_keys Enter
tmux_wait_row 24 "キーワードを選択して下さい."
[[ $(tmux_row 9) == *"4-10101-009-9"* ]] || tmux_fail "the second ISBN-10 is not shown"
tmux_save_form
tmux_keys Space
tmux_wait_for "メインメニュー"

tmux_keys Up Enter
[[ $(tmux_wait_exit) == 0 ]] || tmux_fail "exit status"
[[ $(cat "$work/BK_ISBN.DAT") == "41010100134101010099" ]] ||
  tmux_fail "BK_ISBN.DAT holds '$(cat "$work/BK_ISBN.DAT")'"
echo "PASS"
