#!/usr/bin/env bash
# How the program starts outside the usual: standard input not a terminal,
# an unknown terminal type, standard output redirected.
source "$(dirname "$0")/lib.sh"

tmux_start_shell "$1"

# Not on a terminal: a clear message and a non-zero status, at once.
errors=$(timeout 5 "$TMUX_DIR/tomel" </dev/null 2>&1 >/dev/null)
status=$?
((status != 0 && status != 124)) || tmux_fail "status $status without a terminal"
[[ $errors == *"standard input is not a terminal"* ]] || tmux_fail "message: $errors"

# A terminal type that does not exist.
tmux_text 'TERM=no-such-terminal ./tomel; echo "status=$?"'
tmux_keys Enter
tmux_wait_for "status=1"
tmux_has 'the terminal type "no-such-terminal" is not known' || tmux_fail "no message for an unknown TERM"
tmux_has "Tomel Ver 0.80" && tmux_fail "started on an unknown terminal"
tmux_keys C-l

# A terminal type holding an escape sequence is shown, never obeyed.
tmux_text "TERM=\$'x\\e]2;owned\\a' ./tomel 2>err.txt; echo \"status=\$?\""
tmux_keys Enter
tmux_wait_for "status=1"
grep -q 'terminal type "x?\]2;owned?" is not known' "$TMUX_DIR/err.txt" ||
  tmux_fail "the terminal type was not shown safely: $(cat -v "$TMUX_DIR/err.txt")"
[[ $(tmux_format '#{pane_title}') != owned ]] || tmux_fail "the terminal type set the title"
tmux_keys C-l

# Standard output to a file: the listing goes there, the screen to the terminal.
tmux_text './tomel >listing.txt; echo "status=$?"'
tmux_keys Enter
tmux_wait_menu
tmux_keys Up Enter
tmux_wait_for "status=0"
[[ $(head -n 1 "$TMUX_DIR/listing.txt") == "Tomel Ver 0.80" ]] || tmux_fail "the listing is not in the file"
[[ $(tail -n 1 "$TMUX_DIR/listing.txt") == "Key word file read. $TMUX_DIR/KEYWORD.DAT" ]] ||
  tmux_fail "the listing in the file is not whole"
grep -q $'\e' "$TMUX_DIR/listing.txt" && tmux_fail "screen output went into the file"
[[ $(tmux_format '#{alternate_on}#{cursor_flag}') == 01 ]] || tmux_fail "terminal not given back"
echo PASS
