#!/usr/bin/env bash
# TERM=screen-256color (no background colour erase): the window shrinks at
# the main menu with the fourth item chosen, and in the book form with its
# first label highlighted; each time the notice shows alone and plain, in no
# reverse video and with no cell of the screen beside it, and the screen
# comes back whole when the window grows again.
# Usage: test_size_notice.sh path/to/tomel
set -euo pipefail
source "$(dirname "$0")/lib.sh"

# True when a line of capture-pane -e turns reverse video on (7 as a
# parameter of its own: ESC [ 7 m, ESC [ 37 ; 7 m).
reversed() { [[ $1 =~ $'\e'\[([0-9]+\;)*7(\;[0-9]+)*m ]]; }

# Shrinks the window to 63x18 and checks the notice; $1 names the screen.
check_notice() {
  local notice="Tomel needs a terminal of 80x25 or more (this one is 63x18)." line
  _tmux resize-window -t tomel -x 63 -y 18
  tmux_wait_row 1 "$notice"
  [[ $(tmux_row 1) == "$notice" ]] || tmux_fail "$1: row 1 holds more than the notice: '$(tmux_row 1)'"
  [[ -z $(tmux_screen | sed 1d | tr -d ' \n') ]] || tmux_fail "$1: cells stay beside the notice"
  while IFS= read -r line; do
    if reversed "$line"; then tmux_fail "$1: reverse video on the notice: $(cat -v <<<"$line")"; fi
  done < <(tmux_screen -e)
  _tmux resize-window -t tomel -x 80 -y 25
  tmux_wait_gone "80x25 or more"
}

tmux_start "$1" TERM=screen-256color
tmux_wait_menu
# One move at a time: the last thing drawn is the third item, the cursor
# behind it on row 12, above the rows the smaller window keeps.
tmux_keys Down
tmux_wait_row 24 "本を登録します"
tmux_keys Down
tmux_wait_row 24 "入力データを修正します"
tmux_keys Down
tmux_wait_row 24 "本の廃棄処理を行います"
[[ $(tmux_highlighted 14) == " 廃　棄 " ]] || tmux_fail "the fourth item is not chosen: '$(tmux_highlighted 14)'"
check_notice "main menu"
tmux_wait_row 24 "本の廃棄処理を行います"
[[ $(tmux_row 1) == "$(printf '─%.0s' {1..78})" ]] || tmux_fail "rule broken after the notice"
[[ $(tmux_highlighted 14) == " 廃　棄 " ]] || tmux_fail "the chosen item lost: '$(tmux_highlighted 14)'"
for row in 8 10 12 16 18; do
  if reversed "$(tmux_screen -e | sed -n "${row}p")"; then tmux_fail "row $row in reverse video"; fi
done

# The book form: reverse video is on for its first label when the window
# shrinks.
tmux_keys Up Up
tmux_wait_row 24 "本を登録します"
tmux_keys Enter
tmux_wait_row 24 "書名を入力して下さい."
check_notice "book form"
tmux_wait_row 24 "書名を入力して下さい."
tmux_wait_row 1 "書籍データ登録"
tmux_escape
tmux_keys Enter
tmux_wait_menu
tmux_keys Up
tmux_wait_row 24 "ＭＳ－ＤＯＳに戻ります"
tmux_keys Enter
[[ $(tmux_wait_exit) == 0 ]] || tmux_fail "exit status"
echo PASS
