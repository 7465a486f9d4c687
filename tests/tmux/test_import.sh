#!/usr/bin/env bash
# Import on the real command line: a large file on a terminal shows its
# progress on stderr and erases it at the end (with stderr not a terminal
# nothing of it is written); a file from a pipe is read as '-'.
source "$(dirname "$0")/lib.sh"

tmux_start_shell "$1"
{
  echo "title,author,year,note"
  seq 1 300000 | awk '{ print "Title " $1 ",Author " ($1 % 97) ",2001,note " $1 }'
} >"$TMUX_DIR/big.csv"

tmux_text "./tomel import big.csv shelf; echo \"status \$?\""
tmux_keys Enter
tmux_wait_for "rows checked, " 10
tmux_wait_for "status 0" 30
tmux_has "300000 books appended (numbers 1 to 300000)" || tmux_fail "no summary"
! tmux_has "rows checked" || tmux_fail "the progress line stayed"

"$TMUX_DIR/tomel" import "$TMUX_DIR/big.csv" "$TMUX_DIR/again" 2>"$TMUX_DIR/err.txt" >/dev/null ||
  tmux_fail "import with stderr in a file failed"
[[ ! -s $TMUX_DIR/err.txt ]] || tmux_fail "stderr not a terminal got: $(head -c 200 "$TMUX_DIR/err.txt")"
# Standard input, in Shift-JIS with semicolons, through a pipe.
printf 'title;year\r\n\x94\x4c;2001\r\n' | "$TMUX_DIR/tomel" import - "$TMUX_DIR/piped" >"$TMUX_DIR/out.txt" ||
  tmux_fail "import from a pipe failed"
[[ $(cat "$TMUX_DIR/out.txt") == "1 book appended (numbers 1 to 1)" ]] ||
  tmux_fail "import from a pipe said: $(cat "$TMUX_DIR/out.txt")"
out=$("$TMUX_DIR/tomel" export "$TMUX_DIR/piped")
[[ $out == *$'\r\n1,猫,,,,,2001,false,'* ]] || tmux_fail "export of the piped book: $out"
echo PASS
