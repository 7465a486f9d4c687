#!/usr/bin/env bash
# The catalogue's directory on the real command line: an operand opens (and
# makes) that directory, a link to the program opens the link's directory,
# and a command-line tool (export, backup) is refused while the full screen
# holds the catalogue.
source "$(dirname "$0")/lib.sh"

leave() {
  tmux_keys Up
  tmux_wait_row 24 "ＭＳ－ＤＯＳに戻ります"
  tmux_keys Enter
  tmux_wait_gone "メインメニュー"
}

tmux_start_shell "$1"
tmux_text "./tomel shelf/books"
tmux_keys Enter
tmux_wait_menu
tmux_has "メインメニュー" || tmux_fail "no menu"

# While it runs, every tool on that catalogue is refused and writes nothing.
set +e
out=$("$TMUX_DIR/tomel" export "$TMUX_DIR/shelf/books" 2>&1)
status=$?
set -e
[[ $status == 3 ]] || tmux_fail "export while the program runs: status $status ($out)"
[[ $out == "Tomel: the catalogue in $TMUX_DIR/shelf/books/ is in use by another Tomel." ]] ||
  tmux_fail "export while the program runs said: $out"
# A backup is refused as well, and leaves nothing in DEST.
mkdir "$TMUX_DIR/disk"
set +e
out=$("$TMUX_DIR/tomel" backup "$TMUX_DIR/disk" "$TMUX_DIR/shelf/books" 2>&1)
status=$?
set -e
[[ $status == 3 && $out == *"is in use by another Tomel."* ]] ||
  tmux_fail "backup while the program runs: status $status ($out)"
[[ -z $(ls -A "$TMUX_DIR/disk") ]] || tmux_fail "backup while the program runs left: $(ls -A "$TMUX_DIR/disk")"
leave
out=$("$TMUX_DIR/tomel" backup "$TMUX_DIR/disk" "$TMUX_DIR/shelf/books")
[[ $out == "backup of 0 books in $TMUX_DIR/disk/tomel-"* ]] || tmux_fail "backup after the program ended: $out"
# The first run wrote its dictionary and options into the directory it made.
[[ -f $TMUX_DIR/shelf/books/KEYWORD.DAT && -f $TMUX_DIR/shelf/books/TOMEL.ENV ]] ||
  tmux_fail "the directory given holds no start files: $(ls -R "$TMUX_DIR")"
out=$("$TMUX_DIR/tomel" export "$TMUX_DIR/shelf/books")
[[ $out == number,title,* ]] || tmux_fail "export after the program ended: $out"

# A link to the program in another directory opens that directory.
mkdir "$TMUX_DIR/linked"
ln -s "$TMUX_DIR/tomel" "$TMUX_DIR/linked/tomel"
tmux_text "clear; linked/tomel"
tmux_keys Enter
tmux_wait_menu
leave
[[ -f $TMUX_DIR/linked/KEYWORD.DAT ]] || tmux_fail "the link did not open its own directory"
tmux_wait_for "Key word file read. $TMUX_DIR/linked/KEYWORD.DAT"
echo PASS
