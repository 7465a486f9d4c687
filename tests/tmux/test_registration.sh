#!/usr/bin/env bash
# Registers books in the real program inside a tmux pane, as a user would:
# Japanese typed as UTF-8, keywords chosen in the picker with the arrow and
# page keys, then the six record files compared byte for byte. Also the
# refusals a user meets on the way (a wrong ISBN, a year of 95, an empty
# title) and ESC moving the focus to the cancel button.
# Usage: test_registration.sh path/to/tomel
set -euo pipefail

source "$(dirname "$0")/lib.sh"

row() { tmux_row "$1"; }
keys() { tmux_keys "$@"; }
text() { tmux_text "$1"; }
wait_for() { tmux_wait_for "$1"; }
wait_row() { tmux_wait_row "$1" "$2"; }
fail() { tmux_fail "$*"; }
row_has() { [[ $(tmux_row "$1") == *"$2"* ]]; }

escape() { tmux_escape; }

# First run: quiet start files (an empty dictionary), for the refusals.
tmux_start "${1:?usage: test_registration.sh path/to/tomel}"
work=$TMUX_DIR
run_date=$(date +%Y-%m-%d)
wait_for "メインメニュー"

# --- Refusals: a year of 95, a wrong ISBN, ESC, an empty title -------------
keys Down Enter
wait_for "書籍データ登録"
wait_row 24 "書名を入力して下さい."
keys Tab Tab Tab
wait_row 24 "出版された年を入力して下さい."
keys Home
text "95"
keys Enter
wait_row 24 "出版年が古すぎます。何かキーを押して下さい"
keys Space
wait_row 24 "ＩＳＢＮを入力して下さい."
row_has 9 "出版年 $(date +%Y)" || fail "the refused year was not put back"
text "4123456783"
keys Enter
wait_row 24 "ＩＳＢＮ番号が間違っています。何かキーを押して下さい"
keys Space
wait_row 24 "キーワードを選択して下さい."
row_has 9 "*-*****-***-*" || fail "the refused ISBN was not dropped"
escape
wait_row 24 "リターンキーを押すと中止します."
keys Up
wait_row 24 "リターンキーを押すと登録します."
keys Enter
wait_row 24 "データを保存しますか.(Y/N)"
text "y"
wait_row 24 "データが入力されていません。登録を中止します"
keys Space
wait_for "メインメニュー"
for f in BK_TITL BK_AUTH BK_PUBL BK_ISBN BK_KEY BK_NOTE; do
  [[ ! -e "$work/$f.DAT" ]] || fail "$f.DAT was written for an empty title"
done

keys Up Enter
[[ $(tmux_wait_exit) == 0 ]] || fail "exit status of the first run"

# Second run: a dictionary with a few named keywords.
python3 - "$work" <<'PY'
import sys
names = {0: "小説", 2: "文学", 21: "第二頁", 240: "二四一"}
with open(f"{sys.argv[1]}/KEYWORD.DAT", "wb") as f:
    for i in range(256):
        f.write(names.get(i, "").encode("cp932") + b"\r\n")
PY
tmux_restart
wait_for "メインメニュー"

# --- A whole registration -------------------------------------------------
keys Down Enter
wait_row 24 "書名を入力して下さい."
text "吾輩は猫である"
keys Enter
wait_row 24 "著者を入力して下さい."
text "夏目漱石"
keys Enter
text "ナツメ"
keys Enter Enter
wait_row 24 "出版社を入力して下さい."
text "新潮社"
keys Enter
wait_row 24 "出版された年を入力して下さい."
keys Home
text "1905"
keys Enter
wait_row 24 "ＩＳＢＮを入力して下さい."
text "4101010013"
keys Enter
wait_row 24 "キーワードを選択して下さい."
row_has 9 "4-10101-001-3" || fail "the ISBN is not shown"
# Keyword 1: page 2 and back, then down to number 3 (文学).
keys Enter
wait_for "キーワード入力"
wait_for "Page   1/ 13"
keys NPage
wait_for "Page   2/ 13"
wait_for " 22 第二頁"
keys PPage
wait_for "Page   1/ 13"
keys Down Enter
wait_row 24 "キーワードを選択して下さい."
wait_row 11 "文学"
# Keyword 2: ROLL UP from page 1 turns to page 13; number 241.
keys Enter
wait_for "Page   1/ 13"
keys PPage
wait_for "Page  13/ 13"
wait_for "241 二四一"
keys Enter
wait_row 24 "キーワードを選択して下さい."
wait_row 11 "二四一"
keys Tab
wait_row 24 "備考を入力して下さい."
row_has 21 "登録日" || fail "no registration stamp in note line 8"
text "初版本"
keys Enter Tab
wait_row 24 "リターンキーを押すと登録します."
keys Enter
wait_row 24 "データを保存しますか.(Y/N)"
text "Y"
wait_row 24 "データ保存終了しました.何かキーを押して下さい."
[[ $(row 1) =~ 登録番号\ +1( |$) ]] || fail "the registration number is not 1"
keys Space
wait_for "メインメニュー"
keys Up Enter
[[ $(tmux_wait_exit) == 0 ]] || fail "exit status of the second run"

# --- The six files, byte for byte -----------------------------------------
# The stamp holds the day of the save: the day the run began, or a later
# one when it ran across midnight.
end_date=$(date +%Y-%m-%d)
python3 - "$work" "$run_date $end_date" "$(dirname "$0")" <<'PY' || fail "record files differ"
import sys
d, run_dates = sys.argv[1], sorted(set(sys.argv[2].split()))
sys.dont_write_bytecode = True
sys.path.insert(0, sys.argv[3])
from catalogue_fixture import files_hold

def field(text, width):
    b = text.encode("cp932")
    assert len(b) <= width
    return b + b"\0" * (width - len(b))

def expected_on(run_date):
    year, month, day = (int(x) for x in run_date.split("-"))
    stamp = f"登録日 {year:4d}年 {month:2d}月 {day:2d}日"
    expected = {
        "BK_TITL.DAT": field("吾輩は猫である", 60),
        "BK_AUTH.DAT": field("夏目漱石", 32) + field("ナツメ", 32) + field("", 32),
        "BK_PUBL.DAT": field("新潮社", 24) + (1905).to_bytes(2, "little"),
        "BK_ISBN.DAT": b"4101010013",
        "BK_KEY.DAT": bytes([2, 240, 255, 255, 255, 255]),
        "BK_NOTE.DAT": field("初版本", 60) + field("", 60) * 6 + field(stamp, 60),
    }
    return expected

sys.exit(0 if any(files_hold(d, expected_on(day)) for day in run_dates) else 1)
PY

# A later run counts the book.
tmux_restart
tmux_wait_menu
keys Up Enter
[[ $(tmux_wait_exit) == 0 ]] || fail "exit status of the third run"
[[ $(tmux_exit_screen) == *"レコード数 1"* ]] || fail "the third run did not count the book"

echo "PASS: registration in the terminal"
