#!/usr/bin/env bash
# A catalogue directory whose name holds escape sequences (one sets the
# window title, one clears the screen): the start-up listing and the "in
# use" message show them as '?'. Everything the terminal is sent is
# recorded, and the sequences of the name never reach it.
source "$(dirname "$0")/lib.sh"

parent=$(mktemp -d "${TMPDIR:-/tmp}/tomel-controls.XXXXXX")
name=$'shelf\e]2;owned\a\e[2J'
mkdir "$parent/$name"
TMPDIR="$parent/$name" tmux_start_shell "$1"
trap 'tmux_stop; rm -rf "$parent"' EXIT
[[ $TMUX_DIR == "$parent/$name/"* ]] || tmux_fail "the catalogue is not in the directory with the escapes"
shown="$parent/shelf?]2;owned??[2J/${TMUX_DIR##*/}"
# The pane with its scrolled-off lines, long lines joined.
joined() { _tmux capture-pane -p -J -S - -t "$TMUX_TARGET"; }

_tmux pipe-pane -t tomel:0.0 -o "cat >>$parent/first.out"
tmux_text './tomel'
tmux_keys Enter
tmux_wait_menu

# A second program on the same catalogue, in a second window.
_tmux new-window -t tomel:1 -c "$TMUX_DIR" \
  env -u LANG -u LC_ALL -u LC_CTYPE PS1='$ ' bash --norc --noprofile -i
TMUX_TARGET=tomel:1.0
tmux_wait_for '$'
_tmux pipe-pane -t tomel:1.0 -o "cat >>$parent/second.out"
tmux_text './tomel; echo "status=$?"'
tmux_keys Enter
tmux_wait_for "status=1"
[[ $(joined) == *"Tomel: the catalogue in $shown/ is in use by another Tomel."* ]] ||
  tmux_fail "the in-use message does not show the directory with '?'"
TMUX_TARGET=tomel:0.0

tmux_keys Up Enter
tmux_wait_for '$ '
listing=$(joined)
[[ $listing == *"タイトルファイル　 $shown/BK_TITL.DAT"* ]] || tmux_fail "the listing does not show the path with '?'"
[[ $listing == *"Key word file read. $shown/KEYWORD.DAT"* ]] || tmux_fail "the listing's last line"

# The recordings are whole once they hold what the shell wrote after each
# program: the first one ends with the prompt, the second holds the status.
deadline=$(($(date +%s%3N) + TMUX_WAIT * 1000))
until [[ $(tail -c 2 "$parent/first.out") == '$ ' ]] && grep -qaF "status=1" "$parent/second.out"; do
  (($(date +%s%3N) < deadline)) || tmux_fail "the recordings lack the shell's output after the programs"
  sleep 0.05
done
for out in first second; do
  grep -q "owned" "$parent/$out.out" || tmux_fail "the $out recording does not hold the path"
  if grep -qF $'\e]2;owned' "$parent/$out.out" || grep -qF $'owned\a' "$parent/$out.out"; then
    tmux_fail "the $out program sent the name's escape sequences to the terminal"
  fi
done
for window in 0 1; do
  title=$(_tmux display-message -p -t "tomel:$window.0" '#{pane_title}')
  [[ $title != *owned* ]] || tmux_fail "window $window's title was set to '$title'"
done
echo PASS
