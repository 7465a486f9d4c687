#!/usr/bin/env bash
# Without a dictionary and an options file, start-up says so: each message
# stands in red on row 24 under the start-up listing and waits for a key;
# then the main menu comes.
source "$(dirname "$0")/lib.sh"

TMUX_NO_START_FILES=1 tmux_start "$1"
tmux_wait_for "Key word file read. $TMUX_DIR/KEYWORD.DAT"
deadline=$((SECONDS + 10))
messages=0
until [[ $(tmux_row 6) == *"メインメニュー"* ]]; do
  ((SECONDS < deadline)) || tmux_fail "the main menu did not come"
  message=$(tmux_row 24)
  if [[ $message =~ [^[:space:]] ]]; then
    [[ $(tmux_row 1) == "Tomel Ver 0.80" && $(tmux_row 2) == "タイトルファイル　 $TMUX_DIR/BK_TITL.DAT" ]] ||
      tmux_fail "the message does not stand under the listing"
    [[ $(tmux_screen -e | sed -n 24p) == *$'\e[31m'* ]] || tmux_fail "the message is not red"
    messages=$((messages + 1))
    tmux_keys Enter
    # The next screen: the message gone, or another one.
    tmux_wait_gone "$message"
  fi
  sleep 0.05
done
tmux_wait_row 24 "書名、著者名などから検索を行います"
# A first run misses both files: the dictionary's message and the settings'.
((messages == 2)) || tmux_fail "$messages start-up messages on a first run, not 2"
echo "PASS ($messages start-up messages)"
