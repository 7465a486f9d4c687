#!/usr/bin/env bash
# A terminal smaller than 80x25 shows a notice; the screen comes back whole
# when it is large enough again.
source "$(dirname "$0")/lib.sh"

tmux_start "$1"
tmux_wait_menu
_tmux resize-window -t tomel -x 60 -y 20
tmux_wait_for "80x25"
tmux_has "メインメニュー" && tmux_fail "the menu is drawn on a small terminal"
# A narrow terminal gets the notice folded onto its rows.
_tmux resize-window -t tomel -x 30 -y 10
tmux_wait_row 3 "30x10)."
[[ $(tmux_row 1) == "Tomel needs a terminal of" && $(tmux_row 2) == "80x25 or more (this one is" ]] ||
  tmux_fail "the notice is not folded at 30 columns"
_tmux resize-window -t tomel -x 60 -y 20
tmux_wait_for "60x20"
# Keys typed blind do nothing.
read_before=$(tmux_read_count)
tmux_keys Down
tmux_wait_read "$read_before"
_tmux resize-window -t tomel -x 100 -y 30
tmux_wait_for "メインメニュー"
tmux_wait_row 24 "書名、著者名などから検索を行います"
_tmux resize-window -t tomel -x 80 -y 25
tmux_wait_gone "80x25"
[[ $(tmux_row 1) == "$(printf '─%.0s' {1..78})" ]] || tmux_fail "rule broken after resize"
[[ $(tmux_column "終  了" 18) == 34 ]] || tmux_fail "menu broken after resize"
echo PASS
