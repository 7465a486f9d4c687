#!/usr/bin/env bash
# Import on the real command line: a large file on a terminal shows its
# progress on stderr and erases it at the end (with stderr not a terminal
# nothing of it is written); a file from a pipe is read as '-'.
# Usage: test_import.sh path/to/tomel
set -euo pipefail

source "$(dirname "$0")/lib.sh"
tmux_start_shell "${1:?usage: test_import.sh path/to/tomel}"
{
  echo "title,author,year,note"
  seq 1 300000 | awk '{ print "Title " $1 ",Author " ($1 % 97) ",2001,note " $1 }'
} >"$TMUX_DIR/big.csv"

# Every byte the pane gets is recorded, so that a progress line shown for
# however short a time is seen.
_tmux pipe-pane -t "$TMUX_TARGET" -o "cat >'$TMUX_STATE/out'"
tmux_text "./tomel import big.csv shelf; echo \"status \$?\""
tmux_keys Enter
tmux_wait_for "status 0" 60
tmux_has "300000 books appended (numbers 1 to 300000)" || tmux_fail "no summary"
! tmux_has "rows checked" || tmux_fail "the progress line stayed"
deadline=$(($(_tmux_now) + TMUX_WAIT * 1000))
until grep -qa "status 0" "$TMUX_STATE/out"; do
  (($(_tmux_now) < deadline)) || tmux_fail "the recording did not catch up"
  sleep 0.05
done
# The progress line: a count of rows, then its erasure before the summary.
grep -qaP '\r[0-9]+ rows checked, [0-9]+ books written, [0-9]+ rows/s\e\[K' "$TMUX_STATE/out" ||
  tmux_fail "no progress line was written"
grep -qaP '\r\e\[K300000 books appended' "$TMUX_STATE/out" ||
  tmux_fail "the progress line was not erased before the summary"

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
