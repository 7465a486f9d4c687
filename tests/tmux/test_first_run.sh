#!/usr/bin/env bash
# A first run in an empty directory: both start-up messages under the
# listing, then TOMEL.ENV (00 00 00) and a KEYWORD.DAT of 256 empty CR LF
# lines, whether the run ends through 終了, SIGTERM or SIGHUP.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

expect_start_files() {
  local how=$1
  [[ $(od -An -tx1 "$TMUX_DIR/TOMEL.ENV" | tr -d ' \n') == 000000 ]] ||
    tmux_fail "TOMEL.ENV after $how"
  local expected
  expected=$(printf '\r\n%.0s' $(seq 256) | od -An -tx1 | tr -d ' \n')
  [[ $(od -An -tx1 "$TMUX_DIR/KEYWORD.DAT" | tr -d ' \n') == "$expected" ]] ||
    tmux_fail "KEYWORD.DAT after $how"
}

for how in menu TERM HUP; do
  TMUX_NO_START_FILES=1 tmux_start "$1"
  tmux_wait_row 24 "キーワード定義ファイルのエラーです。何かキーを押して下さい"
  tmux_has "Tomel Ver 0.80" || tmux_fail "the listing is not above the message"
  tmux_has "Key word file read." || tmux_fail "the listing is not above the message"
  tmux_keys Enter
  tmux_wait_row 24 "ファイルオープンエラー。何かキーを押して下さい"
  tmux_keys Enter
  tmux_wait_for "メインメニュー"
  [[ ! -e $TMUX_DIR/TOMEL.ENV && ! -e $TMUX_DIR/KEYWORD.DAT ]] || tmux_fail "files written too early"
  case $how in
    menu) tmux_keys Up Enter ;;
    *) kill -"$how" "$(tmux_pid)" ;;
  esac
  [[ $(tmux_wait_exit) == 0 ]] || tmux_fail "exit status after $how"
  expect_start_files "$how"
  tmux_stop
done
echo PASS
