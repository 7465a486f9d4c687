#!/usr/bin/env bash
# A terminal whose locale is EUC-JP or Shift-JIS is talked to in its own
# character set: the screen goes out in it and typed text comes in in it;
# the command-line tools read their arguments in it. A locale of any other
# character set is refused with a message. The locales are made by the test.
# Usage: test_locale_codeset.sh path/to/tomel
set -euo pipefail

source "$(dirname "$0")/lib.sh"
binary=${1:?usage: test_locale_codeset.sh path/to/tomel}

locales=$(mktemp -d "${TMPDIR:-/tmp}/tomel-locales.XXXXXX")
trap 'rm -rf "$locales"; tmux_stop' EXIT
localedef -f EUC-JP -i ja_JP "$locales/ja_JP.eucJP" 2>/dev/null || true
localedef -f SHIFT_JIS -i ja_JP "$locales/ja_JP.SJIS" 2>/dev/null || true
localedef -f ISO-8859-1 -i en_US "$locales/en_US.ISO-8859-1" 2>/dev/null || true
for l in ja_JP.eucJP ja_JP.SJIS en_US.ISO-8859-1; do
  [[ -d $locales/$l ]] || { echo "FAIL: localedef could not make $l" >&2; exit 1; }
done

# What the program wrote since the recording began, read in character set $1.
output_in() { iconv -c -f "$1" -t UTF-8 "$TMUX_STATE/out.$recording" 2>/dev/null || true; }
wait_output() {
  local codeset=$1 text=$2 deadline=$(($(date +%s%3N) + TMUX_WAIT * 1000))
  until [[ $(output_in "$codeset") == *"$text"* ]]; do
    (($(date +%s%3N) < deadline)) || tmux_fail "'$text' did not come in $codeset"
    sleep 0.05
  done
}
# Each recording has a file of its own: what an ended one still writes
# never reaches the next.
recording=0
record() {
  recording=$((recording + 1))
  : >"$TMUX_STATE/out.$recording"
  _tmux pipe-pane -t "$TMUX_TARGET" -o "cat >>'$TMUX_STATE/out.$recording'"
}
stop_recording() { _tmux pipe-pane -t "$TMUX_TARGET"; }

# --- EUC-JP: a book registered with a title typed in EUC-JP -------------------
# The recording begins once the main menu is up (the version on its row 2 is
# ASCII in any character set), so that each step waits for what its keys bring.
tmux_start "$binary" LOCPATH="$locales" LANG=ja_JP.eucJP
tmux_wait_row 2 "Ver 0.80"
record
tmux_keys Down Enter
wait_output EUC-JP "書名を入力して下さい."
[[ $(output_in UTF-8) != *"書名を入力して下さい."* ]] || tmux_fail "the screen went out in UTF-8"
stop_recording
record
_tmux send-keys -t "$TMUX_TARGET" -H c7 ad 61  # 猫a in EUC-JP
wait_output EUC-JP "猫a"
stop_recording
record
tmux_keys Enter
wait_output EUC-JP "著者"
stop_recording
# The screen changes only where it differs: each step is recognised by the
# text it brings.
record
tmux_escape
wait_output EUC-JP "リターンキーを押すと中止します."
stop_recording
record
tmux_keys Up
wait_output EUC-JP "登録"
stop_recording
record
tmux_keys Enter
wait_output EUC-JP "保存しますか"
stop_recording
record
tmux_text "Y"
wait_output EUC-JP "保存終了"
stop_recording
# The message came once the files were saved.
[[ $(head -c 3 "$TMUX_DIR/BK_TITL.DAT" | od -An -tx1 | tr -d ' ') == 944c61 ]] ||
  tmux_fail "the title is not stored as 猫a in Shift-JIS"
# A hang-up ends the program in order (and frees the catalogue).
tmux_hang_up || tmux_fail "the program did not end on the hang-up"

# The command-line tools read their arguments in the locale's character set.
cat_euc=$(printf '猫' | iconv -f UTF-8 -t EUC-JP)
found=$(LOCPATH="$locales" LANG=ja_JP.eucJP "$TMUX_DIR/tomel" search "$cat_euc" "$TMUX_DIR" 2>&1) ||
  tmux_fail "tomel search under EUC-JP: $found"
[[ $found == *"猫a"* ]] || tmux_fail "tomel search under EUC-JP found: $found"
tmux_stop

# --- Shift-JIS: the screen in Shift-JIS ----------------------------------------
tmux_start "$binary" LOCPATH="$locales" LANG=ja_JP.SJIS
tmux_wait_row 2 "Ver 0.80"
record
tmux_keys Up
wait_output CP932 "ＭＳ－ＤＯＳに戻ります"
stop_recording
tmux_keys Enter
[[ $(tmux_wait_exit) == 0 ]] || tmux_fail "exit status under Shift-JIS"
tmux_stop

# --- Any other character set: refused ---------------------------------------------
tmux_start "$binary" LOCPATH="$locales" LANG=en_US.ISO-8859-1
[[ $(tmux_wait_exit) == 1 ]] || tmux_fail "a Latin-1 locale was not refused"
message=$(tmux_exit_screen | tr -d '\n')
[[ $message == *"tomel: the locale's character set is ISO-8859-1; Tomel needs a UTF-8 (or EUC-JP"* &&
  $message == *"Shift-JIS) terminal."* ]] || tmux_fail "no message for the Latin-1 locale: $message"

echo "PASS: locale codeset"
