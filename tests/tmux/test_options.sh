#!/usr/bin/env bash
# The three option screens in the real terminal: each set with the arrow
# keys, the space bar and the return key, then TOMEL.ENV byte for byte after
# 終了; a second run that leaves every screen with ESC does not rewrite it.
# Usage: test_options.sh path/to/tomel
set -euo pipefail
source "$(dirname "$0")/lib.sh"

keys() { tmux_keys "$@"; }
wait_row() { tmux_wait_row "$1" "$2"; }
fail() { tmux_fail "$*"; }
reverse_on() { [[ $(tmux_highlighted "$1") == *"$2"* ]]; }
env_bytes() { od -An -tx1 "$TMUX_DIR/TOMEL.ENV" | tr -d ' \n'; }

open_utility_menu() {
  keys Down Down Down Down Enter
  wait_row 6 "ユーティリティメニュー"
  reverse_on 8 "キーワード編集" || fail "the utility menu does not open on its first item"
}
# Opens item $1 (2..4) of the utility menu and waits for its title.
open_option() {
  local i
  for ((i = 1; i < $1; i++)); do keys Down; done
  keys Enter
  wait_row 4 "$2"
  wait_row 24 "カーソルキー：項目移動　リターン：設定　ＥＳＣ：中止"
}
# Waits until the choice $1 is highlighted on row 12.
expect_chosen() {
  case $1 in
    する) tmux_wait_highlighted 12 "する　" ;;
    しない) tmux_wait_highlighted 12 "しない" ;;
  esac
}
back_in_utility_menu() {
  wait_row 6 "ユーティリティメニュー"
  wait_row 24 "キーワードの編集を行います"
  reverse_on 8 "キーワード編集" || fail "the menu did not come back on its first item"
}

tmux_start "${1:?usage: test_options.sh path/to/tomel}"
tmux_wait_for "メインメニュー"
open_utility_menu
[[ $(tmux_column "ユーティリティメニュー" 6) == 28 ]] || fail "menu title not at column 28"
labels=("キーワード編集" "登録日書込設定" "検索大小文字区別" "検索全角半角区別" "終  了")
for i in "${!labels[@]}"; do
  [[ $(tmux_column "${labels[i]}" $((8 + 2 * i))) == 30 ]] || fail "'${labels[i]}' not at column 30"
done
[[ $(tmux_column "キーワードの編集を行います" 24) == 2 ]] || fail "description not at column 2"

# --- 登録日: Right chooses しない -----------------------------------------
open_option 2 "登録日設定"
[[ $(tmux_column "登録日設定" 4) == 30 ]] || fail "title not at column 30"
[[ $(tmux_column "登録日を備考に追加" 10) == 30 ]] || fail "question not at column 30"
[[ $(tmux_column "する" 12) == 30 && $(tmux_column "しない" 12) == 40 ]] || fail "choices misplaced"
expect_chosen する
keys Right
expect_chosen しない
keys Enter
back_in_utility_menu

# --- 大小文字: the space bar swaps, twice and once more -------------------
open_option 3 "検索大小文字区別設定"
expect_chosen する
keys Space
expect_chosen しない
keys Space
expect_chosen する
keys Space
expect_chosen しない
keys Enter
back_in_utility_menu

# --- 全角半角: Up to しない, Left back to する, confirmed -------------------
open_option 4 "検索全角半角区別設定"
[[ $(tmux_column "検索時に全角と半角を区別（数字、アルファベット)" 10) == 30 ]] ||
  fail "question not at column 30"
keys Up
expect_chosen しない
keys Left
expect_chosen する
keys Enter
back_in_utility_menu

[[ $(env_bytes) == 000000 ]] || fail "TOMEL.ENV was written before the end of the run"
keys Up Enter
wait_row 6 "メインメニュー"
keys Up Enter
[[ $(tmux_wait_exit) == 0 ]] || fail "exit status of the first run"
[[ $(env_bytes) == 010100 ]] || fail "TOMEL.ENV holds $(env_bytes), not 01 01 00"

# --- A second run: the screens show the stored values; ESC keeps them ------
printf '\1\1\0\7' >"$TMUX_DIR/TOMEL.ENV"  # a fourth byte shows any rewrite
before=$(stat -c '%i %s' "$TMUX_DIR/TOMEL.ENV")
tmux_restart
tmux_wait_for "メインメニュー"
open_utility_menu
expected=("" "" しない しない する)
for item in 2 3 4; do
  case $item in
    2) title="登録日設定" ;;
    3) title="検索大小文字区別設定" ;;
    4) title="検索全角半角区別設定" ;;
  esac
  open_option $item "$title"
  expect_chosen "${expected[item]}"
  keys Space Left
  tmux_escape
  back_in_utility_menu
done
keys Up Enter
wait_row 6 "メインメニュー"
keys Up Enter
[[ $(tmux_wait_exit) == 0 ]] || fail "exit status of the second run"
[[ $(env_bytes) == 01010007 ]] || fail "TOMEL.ENV was rewritten: $(env_bytes)"
[[ $(stat -c '%i %s' "$TMUX_DIR/TOMEL.ENV") == "$before" ]] || fail "TOMEL.ENV was replaced"

echo "PASS: option screens in the terminal"
