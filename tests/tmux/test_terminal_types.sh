#!/usr/bin/env bash
# Terminal descriptions with their own ways: linux names Ctrl-Z its suspend
# key; linux, vt100, vt220 and ansi have no alternate screen, so the program
# clears the screen as it ends; mlterm erases too little with erase to the
# start of a line, erase characters and repeat, which the program never
# sends (nor curses, as it draws the notice of a resize to a small
# terminal); and a menu move or a typed character costs few bytes.
# Usage: test_terminal_types.sh path/to/tomel
set -euo pipefail

source "$(dirname "$0")/lib.sh"
binary=${1:?usage: test_terminal_types.sh path/to/tomel}

# What the program writes from now on goes to $TMUX_STATE/$1. A screen the
# pane shows came in one write, so once it shows, its bytes are all in tmux
# and a recording begun then holds only what comes after. Each recording
# gets a name of its own, and is whole once its cat has ended ($1.done).
record() {
  : >"$TMUX_STATE/$1"
  _tmux pipe-pane -t "$TMUX_TARGET" -o "cat >>'$TMUX_STATE/$1'; : >'$TMUX_STATE/$1.done'"
}
# Waits until the recording $1 holds each of the texts after it (what the
# screen it should hold drew), then ends it and waits until it is whole.
stop_recording() {
  local file=$TMUX_STATE/$1 text deadline=$(($(_tmux_now) + TMUX_WAIT * 1000))
  shift
  for text in "$@"; do
    until grep -qaF "$text" "$file"; do
      (($(_tmux_now) < deadline)) || tmux_fail "the recording $(basename "$file") lacks '$text'"
      sleep 0.05
    done
  done
  _tmux pipe-pane -t "$TMUX_TARGET"
  until [[ -e $file.done ]]; do
    (($(_tmux_now) < deadline)) || tmux_fail "the recording $(basename "$file") did not end"
    sleep 0.05
  done
}

# --- Ctrl-Z under TERM=linux (KEY_SUSPEND) -----------------------------------
tmux_start_shell "$binary"
tmux_text "TERM=linux ./tomel"
tmux_keys Enter
tmux_wait_menu
tmux_keys C-z
tmux_wait_for "Stopped"
tmux_text "fg"
tmux_keys Enter
tmux_wait_for "メインメニュー"
tmux_keys Up
tmux_wait_row 24 "ＭＳ－ＤＯＳに戻ります"
tmux_keys Enter
tmux_wait_gone "メインメニュー"
tmux_stop

# --- The screen at the end ---------------------------------------------------
for term in linux vt100 vt220 ansi xterm-256color; do
  tmux_start "$binary" TERM=$term
  tmux_wait_menu
  tmux_keys Up
  tmux_wait_row 24 "ＭＳ－ＤＯＳに戻ります"
  tmux_keys Enter
  [[ $(tmux_wait_exit) == 0 ]] || tmux_fail "$term: exit status"
  screen=$(tmux_exit_screen)
  if [[ $term == xterm-256color ]]; then
    # With an alternate screen the terminal's own screen comes back as it
    # was, with the start-up listing.
    [[ $screen == "Tomel Ver 0.80"* && $screen != *"メインメニュー"* ]] ||
      tmux_fail "$term: not the terminal's own screen at the end: $screen"
  else
    [[ -z $(tr -d ' \n' <<<"$screen") ]] || tmux_fail "$term: the screen was not cleared at the end: $screen"
  fi
  tmux_stop
done

# --- mlterm: no el1, ech or rep ----------------------------------------------
infocmp mlterm >/dev/null 2>&1 || tmux_fail "no terminal description for mlterm (ncurses-term)"
# Started from a shell, so that the recording holds the program's first byte.
TMUX_NO_START_FILES=1 tmux_start_shell "$binary"
record mlterm
tmux_text "TERM=mlterm ./tomel"
tmux_keys Enter
tmux_wait_menu
# The search menu, the utility menu and the keyword editor, and back.
tmux_keys Enter
tmux_wait_row 6 "検索メニュー"
tmux_keys Up
tmux_wait_row 24 "メインメニューに戻ります"
tmux_keys Enter
tmux_wait_row 6 "メインメニュー"
tmux_keys Down Down Down Down Enter
tmux_wait_row 6 "ユーティリティメニュー"
tmux_keys Enter
tmux_wait_row 4 "キーワード編集"
tmux_text "小説"
tmux_keys Enter Tab
tmux_escape
tmux_wait_row 6 "ユーティリティメニュー"
tmux_keys Up
tmux_wait_row 24 "メインメニューに戻ります"
tmux_keys Enter
tmux_wait_row 6 "メインメニュー"
# A resize: curses draws the notice of a small terminal, of several sizes,
# then the menu comes back.
for size in 60x20 30x10 61x21; do
  _tmux resize-window -t tomel -x "${size%x*}" -y "${size#*x}"
  tmux_wait_for "${size})."
done
_tmux resize-window -t tomel -x 80 -y 25
tmux_wait_row 6 "メインメニュー"
stop_recording mlterm "検索メニュー" "ユーティリティメニュー" "キーワード編集" "小説" \
  "メインメニューに戻ります" "60x20)." "30x10)." "61x21)."
grep -qaP '\e\[1K' "$TMUX_STATE/mlterm" && tmux_fail "mlterm got el1"
grep -qaP '\e\[[0-9]*X' "$TMUX_STATE/mlterm" && tmux_fail "mlterm got ech"
grep -qaP '\e\[[0-9]*b' "$TMUX_STATE/mlterm" && tmux_fail "mlterm got rep"
tmux_stop

# --- Bytes for a menu move and a typed character (tmux-256color) --------------
tmux_start "$binary"
tmux_wait_menu
tmux_keys Down
tmux_wait_row 24 "本を登録します"
# Each move: the message it brings, the part of it that differs from the
# one before, the item it highlights and the one it leaves.
moves=("入力データを修正します|入力データを修正|修　正|登　録"
  "本の廃棄処理を行います|の廃棄処理を行|廃　棄|修　正"
  "本を登録します|を登録|登　録|廃　棄")
for i in "${!moves[@]}"; do
  IFS='|' read -r want new item left <<<"${moves[i]}"
  record "move$i"
  if [[ $want == "本を登録します" ]]; then tmux_keys Up Up; else tmux_keys Down; fi
  tmux_wait_row 24 "$want"
  stop_recording "move$i" "$new" "$item" "$left"
  bytes=$(wc -c <"$TMUX_STATE/move$i")
  limit=100
  [[ $want == "本を登録します" ]] && limit=200  # two moves
  ((bytes <= limit)) || tmux_fail "a move to '$want' wrote $bytes bytes"
done
tmux_keys Enter
tmux_wait_row 24 "書名を入力して下さい."
tmux_text "a"
tmux_wait_row 3 "書　名    a"
for ch in b 猫; do
  record "typed-$ch"
  tmux_text "$ch"
  tmux_wait_for "$ch"
  stop_recording "typed-$ch" "$ch"
  bytes=$(wc -c <"$TMUX_STATE/typed-$ch")
  ((bytes <= 12)) || tmux_fail "typing '$ch' wrote $bytes bytes"
done

echo "PASS: terminal types"
