#!/usr/bin/env bash
# Ctrl-Z gives the terminal back to the shell and stops the program; fg
# brings the screen back whole, and the program goes on.
source "$(dirname "$0")/lib.sh"

tmux_start_shell "$1"
tmux_text "./tomel"
tmux_keys Enter
tmux_wait_menu
tmux_keys Down
tmux_wait_row 24 "本を登録します"

tmux_keys C-z
tmux_wait_for "Stopped"
[[ $(tmux_format '#{alternate_on}#{cursor_flag}') == 01 ]] || tmux_fail "terminal not given back on Ctrl-Z"
tmux_has "メインメニュー" && tmux_fail "the menu stayed on the shell's screen"

tmux_text "fg"
tmux_keys Enter
tmux_wait_for "メインメニュー"
# Redrawn whole, with the highlight where it was.
tmux_wait_row 24 "本を登録します"
[[ $(tmux_row 1) == "$(printf '─%.0s' {1..78})" ]] || tmux_fail "rule not redrawn"
[[ $(tmux_screen -e | sed -n 10p) == *$'\e[7m\e[33m 登　録 '* ]] || tmux_fail "highlight lost"
[[ $(tmux_format '#{cursor_flag}') == 0 ]] || tmux_fail "cursor shown after fg"
[[ $(tmux_format '#{keypad_flag}') == 0 ]] || tmux_fail "the keypad is in application mode after fg"

tmux_keys Up Up
tmux_wait_row 24 "ＭＳ－ＤＯＳに戻ります"
tmux_keys Enter
tmux_wait_gone "メインメニュー"
tmux_text "echo \"status=\$?\""
tmux_keys Enter
tmux_wait_for "status=0"
echo PASS
