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

# A kana and its sound mark in two writes (tmux runs a shell command between
# them, in one run of the client) compose when the mark comes within the
# program's hold. How far apart the writes were is measured: the time
# before the first and after the second bounds it. A try that took longer
# than the margin proves nothing and is made again (the hold itself, to the
# millisecond, is the unit tests' part, on a clock they drive).
margin_ms=40
two_writes() {
  _tmux run-shell "date +%s%3N >'$TMUX_STATE/t0'" \; send-keys -t "$TMUX_TARGET" -l "$1" \; \
    run-shell "true" \; send-keys -t "$TMUX_TARGET" -l "$2" \; \
    run-shell "date +%s%3N >'$TMUX_STATE/t1'"
  echo $(($(cat "$TMUX_STATE/t1") - $(cat "$TMUX_STATE/t0")))
}
# Types $1 and $2 in two writes until a try falls within the margin; the
# title must then read $3. Each try's result is cleared with Home.
compose() {
  local tries span
  for ((tries = 0; tries < 20; tries++)); do
    span=$(two_writes "$1" "$2")
    if ((span <= margin_ms)); then
      tmux_wait_title "$3" "two writes $span ms apart: "
    else
      # Too slow to count: wait until the try has been taken in.
      local deadline=$(($(_tmux_now) + TMUX_WAIT * 1000))
      until [[ $(tmux_row 3) == *"書　名    "?* ]]; do
        (($(_tmux_now) < deadline)) || tmux_fail "the try did not arrive"
        sleep 0.05
      done
    fi
    tmux_keys Home
    tmux_wait_title ""
    ((span > margin_ms)) || return 0
  done
  echo "note: no two writes came within $margin_ms ms in 20 tries; composition not seen here" >&2
}
compose "か" $'\u3099' "が"
compose "ｶ" $'\u3099' "ｶﾞ"
compose "は" $'\u309a' "ぱ"

# The precomposed kana that Shift-JIS lacks are stored as kana and ゛.
tmux_text "ゔヷヸヹヺ"
tmux_wait_title "う゛ワ゛ヰ゛ヱ゛ヲ゛"
# A bell would come before the text: once the recording holds the text, it
# would hold the bell.
deadline=$(($(_tmux_now) + TMUX_WAIT * 1000))
until grep -qa "ヲ" "$TMUX_STATE/out"; do
  (($(_tmux_now) < deadline)) || tmux_fail "the text never reached the recording"
  sleep 0.05
done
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
# The bells of the paste come before its text is drawn: once the recording
# holds the text, it holds them.
deadline=$(($(_tmux_now) + TMUX_WAIT * 1000))
until grep -qa "uro" "$TMUX_STATE/out"; do
  (($(_tmux_now) < deadline)) || tmux_fail "the paste's text never reached the recording"
  sleep 0.05
done
[[ $(bells) == 2 ]] || tmux_fail "the paste rang $(($(bells) - 1)) times, not once"
tmux_keys Home
tmux_wait_title ""

# A paste whose end mark is lost: after a second without a byte it has
# ended, and the keys are keys again. Home (which clears the title) is
# dropped inside a paste and starts its second again, so it is sent after
# ever longer silences until the title clears.
tmux_text $'\e[200~lost'
tmux_wait_title "lost"
silence=1.2
deadline=$(($(_tmux_now) + TMUX_WAIT * 1000))
until [[ $(tmux_row 3) == "書　名" ]]; do
  (($(_tmux_now) < deadline)) || tmux_fail "the paste without its end mark never ended"
  sleep "$silence"
  tmux_keys Home
  cleared=$(($(_tmux_now) + 1000))
  while [[ $(tmux_row 3) != "書　名" ]] && (($(_tmux_now) < cleared)); do sleep 0.05; done
  silence=$(awk "BEGIN { print $silence * 2 }")
done
tmux_keys Enter
tmux_wait_row 24 "著者を入力して下さい."
tmux_keys Up
tmux_wait_row 24 "書名を入力して下さい."
tmux_escape
tmux_wait_row 24 "リターンキーを押すと中止します."

echo "PASS: typed text"
