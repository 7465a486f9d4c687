#!/usr/bin/env bash
# Finding books in the real program inside a tmux pane: a title search over
# two pages turned both ways, an author search, a notes search, the same
# title search under each setting of the case and width options, a keyword
# search with two picked keywords, the lookup of a discarded book, a
# listing, and the three messages a search can end with.
# Usage: test_search.sh path/to/tomel
set -euo pipefail

source "$(dirname "$0")/lib.sh"

row_is() { [[ $(tmux_row "$1") == "$2" ]]; }
escape() { tmux_escape; }
# From the search menu's first item, down to item $1 (1..7), and open it.
open_item() {
  tmux_wait_for "検索メニュー"
  local i
  for ((i = 1; i < $1; i++)); do tmux_keys Down; done
  tmux_keys Enter
}
# From a tmux_text search's result pages back to the search menu.
leave_text_search() {
  escape
  tmux_keys Home Enter
  tmux_wait_for "検索メニュー"
}
leave_program() {
  open_item 7
  tmux_wait_for "メインメニュー"
  tmux_keys Up Enter
  [[ $(tmux_wait_exit) == 0 ]] || tmux_fail "exit status"
}

tmux_start "${1:?usage: test_search.sh path/to/tomel}"
work=$TMUX_DIR
tmux_wait_for "メインメニュー"
tmux_keys Up Enter
tmux_wait_exit >/dev/null

# A catalogue written by another tool in the file format.
python3 - "$work" <<'PY'
import sys
d = sys.argv[1]

def field(text, width):
    b = text.encode("cp932")
    assert len(b) <= width, text
    return b + b"\0" * (width - len(b))

books = []
for i in range(1, 21):  # 20 books found by 猫の本: two pages
    books.append(dict(title=f"猫の本 第{i}巻", authors=["夏目漱石" if i <= 3 else "内田百閒"]))
for t in ["ABC本", "abc本", "ＡＢＣ本", "ａｂｃ本"]:  # books 21 to 24
    books.append(dict(title=t))
books.append(dict(title="捨てた本", year=-1, notes={7: "廃棄処理日 2026年 12月  1日"}))  # 25
while len(books) < 1030:  # books 26 to 1030: 1005 found by 全集
    books.append(dict(title=f"全集 {len(books) + 1}"))
for i in range(5):
    books[i].setdefault("notes", {})[7] = "登録日 2026年 12月 20日"
books[2]["keywords"] = [0, 9, 2]    # 小説 and 名作
books[9]["keywords"] = [2, 0]
books[11]["keywords"] = [0]

out = {n: bytearray() for n in ["TITL", "AUTH", "PUBL", "ISBN", "KEY", "NOTE"]}
for b in books:
    out["TITL"] += field(b["title"], 60)
    authors = b.get("authors", []) + [""] * 3
    for a in authors[:3]:
        out["AUTH"] += field(a, 32)
    out["PUBL"] += field("", 24) + (b.get("year", 2001) & 0xFFFF).to_bytes(2, "little")
    out["ISBN"] += b"4101010013"
    k = b.get("keywords", []) + [255] * 6
    out["KEY"] += bytes(k[:6])
    notes = b.get("notes", {})
    for line in range(8):
        out["NOTE"] += field(notes.get(line, ""), 60)
for n, data in out.items():
    with open(f"{d}/BK_{n}.DAT", "wb") as f:
        f.write(data)
names = {0: "小説", 1: "随筆", 2: "名作"}
with open(f"{d}/KEYWORD.DAT", "wb") as f:
    for i in range(256):
        f.write(names.get(i, "").encode("cp932") + b"\r\n")
PY

tmux_restart
tmux_wait_for "メインメニュー"
tmux_keys Enter

# --- Title search over two pages -------------------------------------------
open_item 1
tmux_wait_row 10 "書名を入力して下さい.(CRのみ:終了)"
tmux_wait_row 24 "登録数 1030"
tmux_text "猫の本"
tmux_keys Enter
tmux_wait_row 1 "page    1/   2"
[[ $(tmux_row 1) == "書名検索"*"データ数    20"*"page    1/   2" ]] || tmux_fail "heading of the title search"
row_is 3 "検索データ [ 猫の本 ]" || tmux_fail "label of the title search"
[[ $(tmux_row 6) == "     1    猫の本 第1巻"*"夏目漱石" ]] || tmux_fail "first line"
[[ $(tmux_row 22) == "    17    猫の本 第17巻"* ]] || tmux_fail "last line of page 1"
tmux_keys Down
tmux_wait_row 1 "page    2/   2"
[[ $(tmux_row 8) == "    20    猫の本 第20巻"* ]] || tmux_fail "last line of page 2"
[[ -z $(tmux_row 9 | tr -d ' ') ]] || tmux_fail "page 2 has more than three lines"
tmux_keys Down
tmux_wait_row 1 "page    1/   2"
tmux_keys Up
tmux_wait_row 1 "page    2/   2"
tmux_keys Up
tmux_wait_row 1 "page    1/   2"
# The page keys turn the pages as the arrows do.
tmux_keys PPage
tmux_wait_row 1 "page    2/   2"
tmux_keys NPage
tmux_wait_row 1 "page    1/   2"
tmux_keys NPage
tmux_wait_row 1 "page    2/   2"
escape
tmux_wait_row 12 ">猫の本"

# The three messages.
tmux_keys Home
tmux_text "存在しない本"
tmux_keys Enter
tmux_wait_row 24 "該当するデータがありません。何かキーを押して下さい"
tmux_keys Space
tmux_wait_row 24 "登録数 1030"
tmux_keys Home
tmux_text "全集"
tmux_keys Enter
tmux_wait_row 24 "該当するデータが多すぎます。何かキーを押して下さい"
tmux_keys Space
tmux_wait_row 24 "登録数 1030"
tmux_keys Home Enter

# --- Author search -----------------------------------------------------------
open_item 2
tmux_wait_row 10 "著者名を入力して下さい.(CRのみ:終了)"
tmux_text "漱石"
tmux_keys Enter
tmux_wait_row 1 "著者検索"
[[ $(tmux_row 1) == *"データ数     3"* ]] || tmux_fail "author search count"
[[ $(tmux_row 8) == "     3    猫の本 第3巻"*"夏目漱石" ]] || tmux_fail "author search lines"
leave_text_search

# --- Notes search ------------------------------------------------------------
open_item 4
tmux_wait_row 10 "検索内容を入力して下さい.(CRのみ:終了)"
tmux_text "登録日"
tmux_keys Enter
tmux_wait_row 1 "備考検索"
[[ $(tmux_row 1) == *"データ数     5"* ]] || tmux_fail "notes search count"
leave_text_search

# --- Keyword search: 小説 in slot 1, 名作 in slot 3 ------------------------------
open_item 3
tmux_wait_row 9 "キーを入力して下さい.(３個まで,ESC:中止)"
tmux_wait_row 24 "キーワードを選択して下さい."
tmux_keys Enter
tmux_wait_for "キーワード入力"
tmux_keys Enter
tmux_wait_row 10 "1: 小説"
tmux_keys Down Enter
tmux_wait_for "キーワード入力"
tmux_keys Right Right Enter
tmux_wait_row 12 "3: 名作"
tmux_wait_row 24 "検索を開始します."
tmux_keys Enter
tmux_wait_row 1 "キーワード検索"
row_is 3 "検索データ [ 小説 and 名作 ]" || tmux_fail "keyword label"
[[ $(tmux_row 1) == *"データ数     2"* ]] || tmux_fail "keyword search count"
[[ $(tmux_row 6) == "     3    猫の本 第3巻"* && $(tmux_row 7) == "    10    猫の本 第10巻"* ]] ||
  tmux_fail "keyword search lines"
escape
tmux_wait_row 24 "キーワードを選択して下さい."
escape
tmux_wait_for "検索メニュー"

# --- Lookup of a discarded book ---------------------------------------------
open_item 5
tmux_wait_row 10 "登録番号を入力して下さい.(0:終了)"
tmux_text "25"
tmux_keys Enter
tmux_wait_row 1 "書籍データ"
[[ $(tmux_row 1) =~ 登録番号\ +25\ +廃棄 ]] || tmux_fail "the discard mark"
[[ $(tmux_row 9) == *"出版年 ****"* ]] || tmux_fail "the discarded year"
tmux_wait_row 24 "何かキーを押して下さい."
tmux_keys Space
tmux_wait_row 10 "登録番号を入力して下さい.(0:終了)"
tmux_text "0"
tmux_keys Enter

# --- Listing from a number ---------------------------------------------------
open_item 6
tmux_wait_row 10 "表示開始番号を入力して下さい.(0:終了)"
tmux_text "1020"
tmux_keys Enter
tmux_wait_row 1 "リスト表示"
row_is 3 "検索データ [ 登録番号 1020 ～ 1030 ]" || tmux_fail "listing label"
[[ $(tmux_row 1) == *"データ数    11"*"page    1/   1" ]] || tmux_fail "listing heading"
[[ $(tmux_row 16) == "  1030    全集 1030"* ]] || tmux_fail "listing lines"
escape
tmux_wait_row 10 "表示開始番号を入力して下さい.(0:終了)"
# A listing of many pages turns them with the page keys too.
tmux_text "1000"
tmux_keys Enter
tmux_wait_row 1 "page    1/   2"
tmux_keys NPage
tmux_wait_row 1 "page    2/   2"
[[ $(tmux_row 6) == "  1017    全集 1017"* ]] || tmux_fail "the listing's second page"
tmux_keys PPage
tmux_wait_row 1 "page    1/   2"
escape
tmux_wait_row 10 "表示開始番号を入力して下さい.(0:終了)"
tmux_text "0"
tmux_keys Enter
leave_program

# --- The case and width options, as TOMEL.ENV sets them ------------------------
# Date, case, width; 1 means off: the search then folds.
for setting in "00 00 00:1" "00 01 00:2" "00 00 01:2" "00 01 01:4"; do
  bytes=${setting%:*} want=${setting#*:}
  printf "\\x${bytes// /\\x}" >"$work/TOMEL.ENV"
  tmux_restart
  tmux_wait_for "メインメニュー"
  tmux_keys Enter
  open_item 1
  tmux_text "abc"
  tmux_keys Enter
  tmux_wait_row 1 "書名検索"
  [[ $(tmux_row 1) == *"データ数     $want"* ]] || tmux_fail "TOMEL.ENV $bytes: not $want books"
  leave_text_search
  leave_program
done

# --- No books at all -----------------------------------------------------------
rm "$work"/BK_*.DAT
tmux_restart
tmux_wait_for "メインメニュー"
tmux_keys Enter
open_item 1
tmux_wait_row 6 "書名検索"
tmux_wait_row 24 "データは登録されていません。何かキーを押して下さい"
tmux_keys Space
leave_program

echo "PASS: searching in the terminal"
