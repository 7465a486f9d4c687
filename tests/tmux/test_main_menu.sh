#!/usr/bin/env bash
# The main menu on a real terminal: its layout, its colours, the Up key, and
# no work while it waits for a key.
source "$(dirname "$0")/lib.sh"

tmux_start "$1"
tmux_wait_for "メインメニュー"
tmux_wait_row 24 "書名、著者名などから検索を行います"

rule=$(printf '─%.0s' {1..78})
for row in 1 3 23; do
  [[ $(tmux_row $row) == "$rule" ]] || tmux_fail "row $row is not the rule of 78 columns"
done
[[ $(tmux_column "書 籍 管 理" 2) == 32 ]] || tmux_fail "title not at column 32"
[[ $(tmux_column "Ver 0.80" 2) == 70 ]] || tmux_fail "version not at column 70"
[[ $(tmux_column "メインメニュー" 6) == 32 ]] || tmux_fail "menu title not at column 32"
# The labels (" 検　索 " ...) begin with a blank at column 33.
labels=("検　索" "登　録" "修　正" "廃　棄" "設  定" "終  了")
for i in "${!labels[@]}"; do
  row=$((8 + 2 * i))
  [[ $(tmux_row $row) == "$(printf '%33s' '')${labels[i]}" ]] ||
    tmux_fail "'${labels[i]}' not at column 34 of row $row (label at 33)"
done
[[ $(tmux_column "書名、著者名などから検索を行います" 24) == 2 ]] || tmux_fail "description not at column 2"
for row in 4 5 7 9 19 20 21 22 25; do
  [[ -z $(tmux_row $row | tr -d ' ') ]] || tmux_fail "row $row is not empty"
done

# Colours: white on black, the chosen item yellow in reverse video.
coloured=$(tmux_screen -e)
[[ $(sed -n 8p <<<"$coloured") == *$'\e[7m\e[33m 検　索 '* ]] ||
  tmux_fail "the chosen item is not yellow reverse: $(sed -n 8p <<<"$coloured" | cat -v)"
[[ $(sed -n 1p <<<"$coloured") == $'\e[37m\e[40m'* ]] ||
  tmux_fail "text is not white on black: $(sed -n 1p <<<"$coloured" | cat -v)"

# Waiting for a key costs nothing.
before=$(tmux_cpu_ticks)
sleep 1
after=$(tmux_cpu_ticks)
((after - before <= 1)) || tmux_fail "the idle menu used $((after - before)) ticks of CPU in 1 s"
[[ $(tmux_format '#{cursor_flag}') == 0 ]] || tmux_fail "the cursor shows in the menu"

# Up from the first item wraps to the last one.
tmux_keys Up
tmux_wait_row 24 "ＭＳ－ＤＯＳに戻ります"
[[ $(tmux_screen -e | sed -n 18p) == *$'\e[7m\e[33m 終  了 '* ]] || tmux_fail "終了 is not highlighted"
[[ $(tmux_screen -e | sed -n 8p) != *$'\e[7m'* ]] || tmux_fail "検索 is still highlighted"
# Only what changed goes out: the two labels and the description.
# The recording ends once it holds the new description and the label, and
# is whole once its cat has ended.
_tmux pipe-pane -t "$TMUX_TARGET" -o "cat >>'$TMUX_STATE/output'; : >'$TMUX_STATE/output.done'"
tmux_keys Down
tmux_wait_row 24 "書名、著者名などから検索を行います"
deadline=$(($(date +%s%3N) + TMUX_WAIT * 1000))
until grep -qaF "著者名" "$TMUX_STATE/output" 2>/dev/null && grep -qaF "検　索" "$TMUX_STATE/output"; do
  (($(date +%s%3N) < deadline)) || tmux_fail "the recording lacks the move's texts"
  sleep 0.05
done
_tmux pipe-pane -t "$TMUX_TARGET"
until [[ -e $TMUX_STATE/output.done ]]; do
  (($(date +%s%3N) < deadline)) || tmux_fail "the recording did not end"
  sleep 0.05
done
sent=$(wc -c <"$TMUX_STATE/output")
((sent > 0 && sent < 400)) || tmux_fail "$sent bytes sent for one move of the highlight"
# Esc does nothing in the main menu (and arrives at once: Down after it counts).
tmux_keys Escape Down
tmux_wait_row 24 "本を登録します"
tmux_running || tmux_fail "the program ended"
echo PASS
