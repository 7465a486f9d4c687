#!/usr/bin/env bash
# A terminal that draws the characters of East Asian ambiguous width (─ │ ○
# ※ → α Д §) two columns wide, as many set up for Japanese do: the program
# finds out at start-up and every screen keeps its columns. The tmux server
# runs under a locale made here whose character widths say so.
# Usage: test_wide_ambiguous.sh path/to/tomel
set -euo pipefail

binary=${1:?usage: test_wide_ambiguous.sh path/to/tomel}
locales=$(mktemp -d "${TMPDIR:-/tmp}/tomel-locale.XXXXXX")
trap 'rm -rf "$locales"' EXIT

# The C library's UTF-8 character map, with every ambiguous character of
# Unicode's East Asian widths given two columns.
python3 - "$locales/UTF-8-WIDE" <<'PY'
import gzip, sys, unicodedata
charmap = gzip.open("/usr/share/i18n/charmaps/UTF-8.gz", "rt").read()
widths, start = [], None
for cp in range(0x110001):
    ambiguous = (cp <= 0x10FFFF and not 0xD800 <= cp <= 0xDFFF
                 and unicodedata.east_asian_width(chr(cp)) == "A"
                 and unicodedata.category(chr(cp)) not in ("Mn", "Me", "Cf", "Co", "Cn"))
    if ambiguous and start is None:
        start = cp
    elif not ambiguous and start is not None:
        name = lambda c: f"<U{c:04X}>" if c < 0x10000 else f"<U{c:08X}>"
        last = cp - 1
        widths.append(f"{name(start)}\t2" if start == last else f"{name(start)}...{name(last)}\t2")
        start = None
charmap = charmap.replace("END WIDTH", "\n".join(widths) + "\nEND WIDTH")
open(sys.argv[1], "w").write(charmap)
PY
# tmux asks for en_US.UTF-8 before the locale of its environment: the
# made locale takes that name in LOCPATH.
localedef -c -i C -f "$locales/UTF-8-WIDE" "$locales/en_US.UTF-8" 2>/dev/null || [[ -e $locales/en_US.UTF-8/LC_CTYPE ]] ||
  { echo "FAIL: localedef could not make the wide locale" >&2; exit 1; }
export LOCPATH=$locales TMUX_LOCALE=en_US.UTF-8
[[ $(LC_ALL=en_US.UTF-8 printf '─α' | LC_ALL=en_US.UTF-8 wc -L) == 4 ]] ||
  { echo "FAIL: the made locale does not draw ambiguous characters wide" >&2; exit 1; }

source "$(dirname "$0")/lib.sh"
tmux_start "$binary"
trap 'tmux_stop; rm -rf "$locales"' EXIT

width() { tmux_row "$1" | LC_ALL=en_US.UTF-8 wc -L; }
rule=$(printf '─%.0s' {1..39})

tmux_wait_for "メインメニュー"
for row in 1 3 23; do
  [[ $(tmux_row $row) == "$rule" && $(width $row) == 78 ]] ||
    tmux_fail "row $row is not the rule of 78 columns"
done
[[ $(tmux_column "書 籍 管 理" 2) == 32 ]] || tmux_fail "title not at column 32"
[[ $(tmux_column "Ver 0.80" 2) == 70 ]] || tmux_fail "version not at column 70"
[[ $(tmux_column "メインメニュー" 6) == 32 ]] || tmux_fail "menu title not at column 32"
[[ $(tmux_column "終  了" 18) == 34 ]] || tmux_fail "last item not at column 34"

# The registration form: its labels at their columns, its rules whole, and
# typed ambiguous characters two columns each.
tmux_keys Down Enter
tmux_wait_row 24 "書名を入力して下さい."
labels=("書　名:3:1" "著　者:5:1" "出版社:9:1" "出版年:9:37" "ＩＳＢＮ:9:53" "キーワード:11:1"
  "備　考:14:1" "登録日:21:11" "[登　録]:23:17" "[中　止]:23:57" "登録番号:1:40")
for entry in "${labels[@]}"; do
  IFS=: read -r label row column <<<"$entry"
  [[ $(tmux_column "$label" "$row") == "$column" ]] ||
    tmux_fail "'$label' is at column $(tmux_column "$label" "$row") of row $row, not $column"
done
for row in 4 8 10 13 22; do
  [[ $(tmux_row $row) == "$rule" ]] || tmux_fail "row $row is not a rule"
done
tmux_text "α→§x"
tmux_wait_row 3 "α→§x"
[[ $(tmux_column "x" 3) == 17 ]] || tmux_fail "x typed behind α→§ is not at column 17"
[[ $(width 4) == 78 ]] || tmux_fail "the rule under the title is not 78 columns"

echo "PASS: wide ambiguous characters"
