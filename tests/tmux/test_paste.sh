#!/usr/bin/env bash
# A paste into a field is text, never keys: its returns, TABs and escape
# sequences do not confirm the field, move the focus or register a book.
# Usage: test_paste.sh path/to/tomel
set -euo pipefail

source "$(dirname "$0")/lib.sh"
tmux_start "${1:?usage: test_paste.sh path/to/tomel}"
tmux_wait_for "メインメニュー"

tmux_keys Down Enter
tmux_wait_row 24 "書名を入力して下さい."
read_before=$(tmux_read_count)
# Typed quickly as keys this would register a book titled "title".
tmux_paste $'title\r\t\t\t\t\t\t\ryes\r'
# An up key and a return inside a paste, and a kana with a combining mark.
tmux_paste $'\e[A\n\x01か\u3099'
tmux_wait_row 3 "書　名    titleyesが"
tmux_wait_read "$read_before"
[[ $(tmux_row 3) == "書　名    titleyesが" ]] || tmux_fail "the pasted title is not 'titleyesが'"
[[ $(tmux_row 24) == "書名を入力して下さい."* ]] || tmux_fail "the paste moved the focus"
[[ ! -e $TMUX_DIR/BK_TITL.DAT ]] || tmux_fail "the paste registered a book"

# Keys typed after the paste are keys again.
tmux_keys Enter
tmux_wait_row 24 "著者を入力して下さい."
tmux_text "a"
tmux_keys Enter
tmux_wait_row 5 "著　者    a"
tmux_wait_row 24 "著者を入力して下さい."

echo "PASS: paste"
