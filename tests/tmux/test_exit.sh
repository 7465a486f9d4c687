#!/usr/bin/env bash
# Leaving through 終了: exit status 0, the terminal's own screen back with the
# start-up listing on it, the cursor shown.
source "$(dirname "$0")/lib.sh"

tmux_start "$1" LANG=C.UTF-8  # the usual case; the other tests run without a locale
tmux_wait_menu
[[ $(tmux_format '#{alternate_on}') == 1 ]] || tmux_fail "the menu is not on the alternate screen"
tmux_keys Up
tmux_wait_row 24 "ＭＳ－ＤＯＳに戻ります"
tmux_keys Enter
status=$(tmux_wait_exit)
[[ $status == 0 ]] || tmux_fail "exit status $status"

screen=$(tmux_exit_screen)
expected=(
  "Tomel Ver 0.80"
  "タイトルファイル　 $TMUX_DIR/BK_TITL.DAT"
  "作者名ファイル　　 $TMUX_DIR/BK_AUTH.DAT"
  "出版社ファイル　　 $TMUX_DIR/BK_PUBL.DAT"
  "ＩＳＢＮファイル　 $TMUX_DIR/BK_ISBN.DAT"
  "キーワードファイル $TMUX_DIR/BK_KEY.DAT"
  "ノートファイル　　 $TMUX_DIR/BK_NOTE.DAT"
  "データファイルはありません.レコード数 0"
  "Key word file read. $TMUX_DIR/KEYWORD.DAT"
)
[[ $(head -n 9 <<<"$screen") == "$(printf '%s\n' "${expected[@]}" | head -c -1)" ]] ||
  tmux_fail "the start-up listing is not on the terminal: $screen"
[[ $screen != *"メインメニュー"* ]] || tmux_fail "the menu is still on the screen"
[[ $(tmux_exit_mode alternate_on) == 0 ]] || tmux_fail "still on the alternate screen"
[[ $(tmux_exit_mode cursor_flag) == 1 ]] || tmux_fail "the cursor is hidden"
[[ $(tmux_exit_mode keypad_flag)$(tmux_exit_mode keypad_cursor_flag) == 00 ]] ||
  tmux_fail "keypad mode left on"
echo PASS
