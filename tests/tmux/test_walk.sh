#!/usr/bin/env bash
# The whole program in a new user's hands, on a fresh catalogue in a real
# terminal: the start-up messages, the date option, three keywords, three
# books, a title search, a keyword search, a lookup by number, a listing, a
# modification and a discard, 終了; then every file byte for byte, and a
# second run that finds the same books and leaves the files as they were.
# Usage: test_walk.sh path/to/tomel
set -euo pipefail
source "$(dirname "$0")/lib.sh"

keys() { tmux_keys "$@"; }
text() { tmux_text "$1"; }
row() { tmux_row "$1"; }
row_has() { [[ $(tmux_row "$1") == *"$2"* ]]; }
wait_for() { tmux_wait_for "$1"; }
wait_row() { tmux_wait_row "$1" "$2"; }
fail() { tmux_fail "$*"; }

# The dictionary this walk builds, by number as the screens show it.
KEYWORD_NAMES=("" "小説" "名作" "SF")

main_menu() { wait_row 6 "メインメニュー"; }
search_menu() { wait_row 6 "検索メニュー"; }

# From the main menu: registers one book and returns to the main menu.
# register_book NUMBER TITLE AUTHOR PUBLISHER YEAR ISBN NOTE KEYWORD...
# (an empty ISBN is passed over with TAB; each KEYWORD is a dictionary
# number, chosen in the picker by moving right from number 1).
register_book() {
  local number=$1 title=$2 author=$3 publisher=$4 year=$5 isbn=$6 note=$7
  shift 7
  keys Down Enter
  wait_row 1 "書籍データ登録"
  wait_row 24 "書名を入力して下さい."
  text "$title"
  keys Enter
  wait_row 24 "著者を入力して下さい."
  text "$author"
  keys Enter Enter Enter
  wait_row 24 "出版社を入力して下さい."
  text "$publisher"
  keys Enter
  wait_row 24 "出版された年を入力して下さい."
  keys Home
  text "$year"
  keys Enter
  wait_row 24 "ＩＳＢＮを入力して下さい."
  if [[ -n $isbn ]]; then
    text "$isbn"
    keys Enter
  else
    keys Tab
  fi
  wait_row 24 "キーワードを選択して下さい."
  local keyword i
  for keyword in "$@"; do
    keys Enter
    wait_for "キーワード入力"
    for ((i = 1; i < keyword; i++)); do keys Right; done
    keys Enter
    wait_row 11 "${KEYWORD_NAMES[keyword]}"
  done
  keys Tab
  wait_row 24 "備考を入力して下さい."
  row_has 21 "登録日" && fail "a registration stamp with the date option off"
  if [[ -n $note ]]; then
    text "$note"
    keys Enter
  fi
  tmux_save_form
  [[ $(row 1) =~ 登録番号\ +$number( |$) ]] || fail "'$title' is not registration number $number"
  keys Space
  main_menu
}

# From a text search's result page back to the search menu.
leave_text_search() {
  tmux_escape
  keys Home Enter
  search_menu
}

# The bytes of every file of the catalogue, with inode and modification time.
file_state() {
  local f
  for f in BK_TITL BK_AUTH BK_PUBL BK_ISBN BK_KEY BK_NOTE KEYWORD TOMEL; do
    f=$TMUX_DIR/$f.$([[ $f == TOMEL ]] && echo ENV || echo DAT)
    printf '%s %s\n' "$(stat -c '%n %i %s %y' "$f")" "$(sha256sum <"$f")"
  done
}

# --- A first run on a fresh catalogue: both start-up messages ---------------
TMUX_NO_START_FILES=1 tmux_start "${1:?usage: test_walk.sh path/to/tomel}"
run_date=$(date +%Y-%m-%d)
wait_row 24 "キーワード定義ファイルのエラーです。何かキーを押して下さい"
keys Enter
wait_row 24 "ファイルオープンエラー。何かキーを押して下さい"
keys Enter
main_menu
wait_row 24 "書名、著者名などから検索を行います"

# --- 設  定: no registration date in the notes --------------------------------
keys Down Down Down Down Enter
wait_row 6 "ユーティリティメニュー"
keys Down Enter
wait_row 4 "登録日設定"
keys Right Enter
wait_row 6 "ユーティリティメニュー"

# --- 設  定: three keywords in the keyword editor -----------------------------
keys Enter
wait_row 4 "キーワード編集"
for number in 1 2 3; do
  text "${KEYWORD_NAMES[number]}"
  keys Enter
  # Numbers 1 and 2 share row 6; 3 stands below 1.
  wait_row $((6 + (number - 1) / 2)) "$(printf '%3d' "$number") ${KEYWORD_NAMES[number]}"
done
tmux_escape
wait_row 6 "ユーティリティメニュー"
keys Up Enter
main_menu

# --- 登　録: three books -------------------------------------------------------
register_book 1 "吾輩は猫である" "夏目漱石" "新潮社" 1905 4101010013 "初版本" 1 2
register_book 2 "The Time Machine" "H. G. Wells" "Heinemann" 1949 043400507X "" 3 1
register_book 3 "坊っちゃん" "夏目漱石" "岩波書店" 1906 "" "" 2

# --- 検　索 → 書　名: one book by its title -----------------------------------
keys Enter
search_menu
keys Enter
wait_row 10 "書名を入力して下さい.(CRのみ:終了)"
wait_row 24 "登録数 3"
text "猫"
keys Enter
wait_row 1 "書名検索"
[[ $(row 1) == *"データ数     1"*"page    1/   1" ]] || fail "heading of the title search"
[[ $(row 3) == "検索データ [ 猫 ]" ]] || fail "label of the title search"
[[ $(row 6) == "     1    吾輩は猫である"*"夏目漱石" ]] || fail "the title search did not find book 1"
[[ -z $(row 7 | tr -d ' ') ]] || fail "the title search found more than book 1"
leave_text_search

# --- 検　索 → キーワード: the one book with both 小説 and 名作 ------------------
keys Down Down Enter
wait_row 9 "キーを入力して下さい.(３個まで,ESC:中止)"
wait_row 24 "キーワードを選択して下さい."
keys Enter
wait_for "キーワード入力"
keys Enter
wait_row 10 "1: 小説"
keys Enter
wait_for "キーワード入力"
keys Right Enter
wait_row 11 "2: 名作"
keys Down
wait_row 24 "検索を開始します."
keys Enter
wait_row 1 "キーワード検索"
[[ $(row 3) == "検索データ [ 小説 and 名作 ]" ]] || fail "label of the keyword search"
[[ $(row 1) == *"データ数     1"* ]] || fail "heading of the keyword search"
[[ $(row 6) == "     1    吾輩は猫である"* ]] || fail "the keyword search did not find book 1"
tmux_escape
wait_row 24 "キーワードを選択して下さい."
tmux_escape
search_menu

# --- 検　索 → 登録番号: book 2 on its page -------------------------------------
keys Down Down Down Down Enter
wait_row 10 "登録番号を入力して下さい.(0:終了)"
text "2"
keys Enter
wait_row 1 "書籍データ"
wait_row 24 "何かキーを押して下さい."
[[ $(row 1) =~ 登録番号\ +2$ ]] || fail "the page is not book 2's"
row_has 3 "The Time Machine" || fail "the title of book 2"
row_has 5 "H. G. Wells" || fail "the author of book 2"
[[ $(row 9) == *"Heinemann"*"出版年 1949"*"0-43400-507-X" ]] || fail "publisher, year or ISBN of book 2"
[[ $(tmux_column "SF" 11) == 12 && $(tmux_column "小説" 11) == 34 ]] || fail "the keywords of book 2"
keys Space
wait_row 10 "登録番号を入力して下さい.(0:終了)"
text "0"
keys Enter
search_menu

# --- 検　索 → 一覧表示: all three from number 1 -------------------------------
keys Down Down Down Down Down Enter
wait_row 10 "表示開始番号を入力して下さい.(0:終了)"
text "1"
keys Enter
wait_row 1 "リスト表示"
[[ $(row 3) == "検索データ [ 登録番号 1 ～ 3 ]" ]] || fail "label of the listing"
[[ $(row 1) == *"データ数     3"*"page    1/   1" ]] || fail "heading of the listing"
[[ $(row 6) == "     1    吾輩は猫である"*"夏目漱石" &&
   $(row 7) == "     2    The Time Machine"*"H. G. Wells" &&
   $(row 8) == "     3    坊っちゃん"*"夏目漱石" ]] || fail "the lines of the listing"
tmux_escape
wait_row 10 "表示開始番号を入力して下さい.(0:終了)"
text "0"
keys Enter
search_menu
keys Up Enter
main_menu

# --- 修　正: book 2 gets its full title ----------------------------------------
keys Down Down Enter
wait_row 10 "修正する本の登録番号を入力して下さい"
text "2"
keys Enter
wait_row 1 "書籍データ修正"
wait_row 24 "書名を入力して下さい."
row_has 3 "The Time Machine" || fail "the form does not show book 2"
keys Home
text "The Time Machine: An Invention"
keys Enter
wait_row 24 "著者を入力して下さい."
tmux_save_form
keys Space
main_menu

# --- 廃　棄: book 3, with two yes answers -------------------------------------
keys Down Down Down Enter
wait_row 10 "廃棄する本の登録番号を入力して下さい"
text "3"
keys Enter
wait_row 1 "書籍データ廃棄"
row_has 3 "坊っちゃん" || fail "the discard does not show book 3"
wait_row 24 "この本を破棄しますか.(Y/N)"
text "Y"
wait_row 24 "この本を本当に破棄しますか.(Y/N)"
text "Y"
wait_row 24 "破棄登録終了しました.何かキーを押して下さい."
keys Space
main_menu

# --- 終  了 ------------------------------------------------------------------
keys Up
wait_row 24 "ＭＳ－ＤＯＳに戻ります"
keys Enter
[[ $(tmux_wait_exit) == 0 ]] || fail "exit status of the first run"
[[ ! -e $TMUX_DIR/TOMEL.JNL ]] || fail "a save journal was left behind"

# --- The six record files, KEYWORD.DAT and TOMEL.ENV, byte for byte -----------
# The stamp holds the day of the discard: the day the run began, or a later
# one when it ran across midnight.
end_date=$(date +%Y-%m-%d)
python3 - "$TMUX_DIR" "$run_date $end_date" "$(dirname "$0")" <<'PY' || fail "the files differ"
import sys
d, run_dates = sys.argv[1], sorted(set(sys.argv[2].split()))
sys.dont_write_bytecode = True
sys.path.insert(0, sys.argv[3])
from catalogue_fixture import book, files_hold  # book: the six records of one book

def expected_on(run_date):
  year, month, day = (int(x) for x in run_date.split("-"))
  stamp = f"廃棄処理日 {year:4d}年 {month:2d}月 {day:2d}日"
  books = [
    book("吾輩は猫である", ["夏目漱石"], "新潮社", 1905, "4101010013", [0, 1], ["初版本"]),
    book("The Time Machine: An Invention", ["H. G. Wells"], "Heinemann", 1949, "043400507X", [2, 0]),
    book("坊っちゃん", ["夏目漱石"], "岩波書店", -1, "", [1], [""] * 7 + [stamp]),
  ]
  expected = {name: b"".join(b[name] for b in books) for name in books[0]}
  names = {0: "小説", 1: "名作", 2: "SF"}
  expected["KEYWORD.DAT"] = b"".join(names.get(i, "").encode("cp932") + b"\r\n" for i in range(256))
  expected["TOMEL.ENV"] = b"\x01\x00\x00"  # the date option off, the others on
  return expected

sys.exit(0 if any(files_hold(d, expected_on(day)) for day in run_dates) else 1)
PY
before=$(file_state)

# --- A second run: no messages, the same books -------------------------------
tmux_restart
main_menu
wait_row 24 "書名、著者名などから検索を行います"
keys Enter
search_menu
keys Enter
wait_row 10 "書名を入力して下さい.(CRのみ:終了)"
text "Invention"
keys Enter
wait_row 1 "書名検索"
[[ $(row 1) == *"データ数     1"* ]] || fail "heading of the second run's title search"
[[ $(row 6) == "     2    The Time Machine: An Invention"*"H. G. Wells" ]] ||
  fail "the second run did not find the modified book 2"
leave_text_search

# The discarded book 3, looked up by its number.
keys Down Down Down Down Enter
wait_row 10 "登録番号を入力して下さい.(0:終了)"
text "3"
keys Enter
wait_row 1 "書籍データ"
wait_row 24 "何かキーを押して下さい."
row_has 3 "坊っちゃん" || fail "the page is not book 3's"
[[ $(row 1) =~ 登録番号\ +3\ +廃棄 ]] || fail "the discarded mark"
[[ $(tmux_column "廃棄" 1) == 60 ]] || fail "the discarded mark is not at column 60"
row_has 9 "出版年 ****" || fail "the discarded year"
stamped=""
for day_of in $run_date $end_date; do
  IFS=- read -r year month day <<<"$day_of"
  row_has 21 "$(printf '廃棄処理日 %4d年 %2d月 %2d日' "$year" "$((10#$month))" "$((10#$day))")" &&
    stamped=1
done
[[ -n $stamped ]] || fail "the discard stamp in note line 8"
keys Space
wait_row 10 "登録番号を入力して下さい.(0:終了)"
text "0"
keys Enter
search_menu
keys Up Enter
main_menu
keys Up Enter
[[ $(tmux_wait_exit) == 0 ]] || fail "exit status of the second run"
[[ $(tmux_exit_screen) == *"レコード数 3"* ]] || fail "the second run did not count three books"

# --- The second run changed no file --------------------------------------------
[[ $(file_state) == "$before" ]] || fail "the second run changed the files:
$(diff <(echo "$before") <(file_state))"

echo "PASS: the whole program, twice"
