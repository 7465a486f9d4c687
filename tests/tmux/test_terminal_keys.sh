#!/usr/bin/env bash
# The keys of the terminal types users run the program under: the numeric
# keypad types what its caps say (digits, '.', '+', '-', '*', '/', Enter),
# while Home, End, the arrows and the page keys keep their meaning. Home is
# "find" and End is "select" in the descriptions of vt220 and rxvt.
# Usage: test_terminal_keys.sh path/to/tomel
set -euo pipefail

source "$(dirname "$0")/lib.sh"
binary=${1:?usage: test_terminal_keys.sh path/to/tomel}

for term in xterm-256color xterm rxvt vt100 vt220; do
  tmux_start "$binary" TERM=$term
  tmux_wait_for "メインメニュー"
  [[ $(tmux_format '#{keypad_flag}') == 0 ]] || tmux_fail "$term: the keypad is in application mode"

  tmux_keys Down Enter
  tmux_wait_row 24 "書名を入力して下さい."
  tmux_keys KP1 KP2 KP3 KP4 KP5 KP6 KP7 KP8 KP9 KP0 KP. KP+ KP- KP* KP/
  tmux_wait_title "1234567890.+-*/" "$term: "
  tmux_keys End
  tmux_keys Left Left KP9
  tmux_wait_title "1234567890.+-9/" "$term: "
  tmux_keys Home
  tmux_wait_title "" "$term: "
  # A terminal that keeps its keypad in application mode sends these for
  # keypad 1 and 7; they type the digits as well.
  tmux_text $'\eOq\eOw'
  tmux_keys KP4 KP2 Left Left KP9
  tmux_wait_title "1792" "$term: "
  tmux_keys KPEnter
  tmux_wait_row 24 "著者を入力して下さい."
  tmux_keys Up
  tmux_wait_row 24 "書名を入力して下さい."

  # The year and the ISBN typed on the keypad.
  tmux_keys Tab Tab Tab
  tmux_wait_row 24 "出版された年を入力して下さい."
  tmux_keys Home KP1 KP9 KP9 KP5 KPEnter
  tmux_wait_row 24 "ＩＳＢＮを入力して下さい."
  [[ $(tmux_row 9) == *"出版年 1995 "* ]] || tmux_fail "$term: the year is not 1995"
  tmux_keys KP4 KP1 KP0 KP1 KP0 KP1 KP0 KP0 KP1 KP3 KPEnter
  tmux_wait_row 24 "キーワードを選択して下さい."
  [[ $(tmux_row 9) == *"4-10101-001-3"* ]] || tmux_fail "$term: the ISBN is not 4-10101-001-3"

  # The page keys in the keyword picker.
  tmux_keys Enter
  tmux_wait_for "Page   1/ 13"
  tmux_keys NPage
  tmux_wait_for "Page   2/ 13"
  tmux_keys PPage
  tmux_wait_for "Page   1/ 13"
  tmux_stop
done

echo "PASS: terminal keys"
