#!/usr/bin/env bash
# The case option switched in the utility menu counts at once: in one run a
# title search for abc misses the book ABC while the option is on, and finds
# it right after the option is switched off; TOMEL.ENV holds the change
# after 終了.
# Usage: test_case_option.sh path/to/tomel
set -euo pipefail
source "$(dirname "$0")/lib.sh"

keys() { tmux_keys "$@"; }
text() { tmux_text "$1"; }
wait_row() { tmux_wait_row "$1" "$2"; }
fail() { tmux_fail "$*"; }

# From the main menu: a title search for abc, left on the message or the
# result page it ends with; back on the main menu.
search_abc() {
  keys Enter
  wait_row 6 "検索メニュー"
  keys Enter
  wait_row 10 "書名を入力して下さい.(CRのみ:終了)"
  text "abc"
  keys Enter
}
back_to_main_menu() {
  wait_row 10 "書名を入力して下さい.(CRのみ:終了)"
  keys Home Enter
  wait_row 6 "検索メニュー"
  keys Up Enter
  wait_row 6 "メインメニュー"
}

tmux_start "${1:?usage: test_case_option.sh path/to/tomel}"
tmux_wait_for "メインメニュー"

# --- A book titled ABC, registered in the form ------------------------------
keys Down Enter
wait_row 24 "書名を入力して下さい."
text "ABC"
keys Enter
wait_row 24 "著者を入力して下さい."
tmux_save_form
keys Space
wait_row 6 "メインメニュー"

# --- The option on (as TOMEL.ENV starts): abc does not find ABC -------------
search_abc
wait_row 24 "該当するデータがありません。何かキーを押して下さい"
keys Space
back_to_main_menu

# --- 設  定 → 検索大小文字区別: しない -------------------------------------
keys Down Down Down Down Enter
wait_row 6 "ユーティリティメニュー"
keys Down Down Enter
wait_row 4 "検索大小文字区別設定"
wait_row 10 "検索時に大小文字を区別"
keys Right
keys Enter
wait_row 6 "ユーティリティメニュー"
keys Up Enter
wait_row 6 "メインメニュー"

# --- The same search in the same run finds the book --------------------------
search_abc
wait_row 1 "書名検索"
[[ $(tmux_row 1) == *"データ数     1"*"page    1/   1" ]] || fail "heading of the search"
[[ $(tmux_row 3) == "検索データ [ abc ]" ]] || fail "label of the search"
[[ $(tmux_row 6) == "     1    ABC" ]] || fail "the book ABC is not listed"
tmux_escape
back_to_main_menu

keys Up Enter
[[ $(tmux_wait_exit) == 0 ]] || fail "exit status"
[[ $(od -An -tx1 "$TMUX_DIR/TOMEL.ENV" | tr -d ' \n') == 000100 ]] ||
  fail "TOMEL.ENV does not hold the case option off"

echo "PASS: the case option in the same run"
