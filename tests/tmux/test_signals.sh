#!/usr/bin/env bash
# SIGTERM and SIGHUP end the program in order: exit status 0, the terminal
# given back, the settings and dictionary kept. Ctrl-C is only a key. A
# terminal that hangs up ends the program the same way.
source "$(dirname "$0")/lib.sh"

for signal in TERM HUP; do
  tmux_start "$1"
  tmux_wait_menu
  tmux_keys C-c
  tmux_keys Down
  tmux_wait_row 24 "本を登録します"
  tmux_running || tmux_fail "Ctrl-C ended the program"
  kill -s "$signal" "$(tmux_pid)"
  status=$(tmux_wait_exit)
  [[ $status == 0 ]] || tmux_fail "exit status $status after SIG$signal"
  [[ $(tmux_exit_mode alternate_on)$(tmux_exit_mode cursor_flag) == 01 ]] ||
    tmux_fail "terminal not given back after SIG$signal"
  [[ $(tmux_exit_screen | head -n 1) == "Tomel Ver 0.80" ]] || tmux_fail "listing gone after SIG$signal"
  [[ -s $TMUX_DIR/KEYWORD.DAT && -s $TMUX_DIR/TOMEL.ENV ]] || tmux_fail "start files lost after SIG$signal"
  tmux_stop
done
# A real hang-up (the terminal goes away): the program ends at once, writes
# the dictionary and options that were missing at start, and hangs nowhere.
TMUX_NO_START_FILES=1 tmux_start "$1"
tmux_wait_menu
pid=$(tmux_pid)
tmux_hang_up 2 || { kill -KILL "$pid"; tmux_fail "the program did not end after the hang-up"; }
[[ -e $TMUX_DIR/KEYWORD.DAT && -e $TMUX_DIR/TOMEL.ENV ]] || tmux_fail "the start files were not written on hang-up"
echo PASS
