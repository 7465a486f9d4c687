#!/usr/bin/env bash
# A terminal smaller than 80x25 shows a notice; the screen comes back whole
# when it is large enough again.
source "$(dirname "$0")/lib.sh"

tmux_start "$1"
tmux_wait_menu
_tmux resize-window -t tomel -x 60 -y 20
tmux_wait_for "80x25"
tmux_has "メインメニュー" && tmux_fail "the menu is drawn on a small terminal"
# Keys typed blind do nothing.
tmux_keys Down
sleep 0.2
_tmux resize-window -t tomel -x 100 -y 30
tmux_wait_for "メインメニュー"
tmux_wait_row 24 "書名、著者名などから検索を行います"
_tmux resize-window -t tomel -x 80 -y 25
tmux_wait_gone "80x25"
[[ $(tmux_row 1) == "$(printf '─%.0s' {1..78})" ]] || tmux_fail "rule broken after resize"
[[ $(tmux_column "終  了" 18) == 34 ]] || tmux_fail "menu broken after resize"
echo PASS
