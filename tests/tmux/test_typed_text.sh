#!/usr/bin/env bash
# What the terminal sends as text in ways that are easy to get wrong: a
# combining sound mark in a write of its own, the precomposed kana without a
# Shift-JIS code, characters without a Shift-JIS form (the bell rings, once
# per burst or paste), and a paste whose end mark never comes.
# Usage: test_typed_text.sh path/to/tomel
set -euo pipefail

source "$(dirname "$0")/lib.sh"
tmux_start "${1:?usage: test_typed_text.sh path/to/tomel}"
tmux_wait_for "メインメニュー"
tmux_keys Down Enter
tmux_wait_row 24 "書名を入力して下さい."

# The bell: the bytes the program writes, as tmux passes them on.
bells() { tr -cd '\007' <"$TMUX_STATE/out" | wc -c; }
_tmux pipe-pane -t "$TMUX_TARGET" -o "cat >'$TMUX_STATE/out'"

# $1 and $2 in two writes about 10 ms apart (tmux waits for the shell
# command between them, in one run of the client).
two_writes() {
  _tmux send-keys -t "$TMUX_TARGET" -l "$1" \; run-shell "sleep 0.01" \; \
    send-keys -t "$TMUX_TARGET" -l "$2"
}

# A kana and its sound mark in two writes, a few milliseconds apart.
two_writes "か" $'\u3099'
two_writes "ｶ" $'\u3099'
two_writes "は" $'\u309a'
tmux_wait_title "がｶﾞぱ"
tmux_keys Home
tmux_wait_title ""

# The precomposed kana that Shift-JIS lacks are stored as kana and ゛.
tmux_text "ゔヷヸヹヺ"
tmux_wait_title "う゛ワ゛ヰ゛ヱ゛ヲ゛"
tmux_keys Home
tmux_wait_title ""
[[ $(bells) == 0 ]] || tmux_fail "the bell rang for text that has a Shift-JIS form"

# A character without a Shift-JIS form is not stored, and the bell rings:
# once for a word typed in one go, once for a paste with several of them.
tmux_text "Café"
tmux_wait_title "Caf"
deadline=$(($(date +%s) + TMUX_WAIT))
until [[ $(bells) == 1 ]]; do
  (($(date +%s) <= deadline)) || tmux_fail "no bell for é (rang $(bells) times)"
  sleep 0.05
done
tmux_paste "€uro ñ ü!"
tmux_wait_title "Cafuro  !"
sleep 0.3
[[ $(bells) == 2 ]] || tmux_fail "the paste rang $(bells) - 1 times, not once"
tmux_keys Home
tmux_wait_title ""

# A paste whose end mark is lost: after a second without a byte it has
# ended, and the keys are keys again.
tmux_text $'\e[200~lost'
tmux_wait_title "lost"
sleep 1.3
tmux_keys Enter
tmux_wait_row 24 "著者を入力して下さい."
tmux_keys Up
tmux_wait_row 24 "書名を入力して下さい."
tmux_escape
tmux_wait_row 24 "リターンキーを押すと中止します."

echo "PASS: typed text"
