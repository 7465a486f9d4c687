#!/usr/bin/env bash
# Installs what building and testing Tomel needs on a fresh Debian machine.
set -euo pipefail

packages=(g++ cmake make libncurses-dev libgtest-dev libbenchmark-dev tmux clang libclang-rt-14-dev locales python3)
# ncurses-term: the descriptions of mlterm and the other terminals the tmux tests name.
packages+=(ncurses-term)
missing=()
# sqlite3: the yardstick of the command-line tools' benchmark.
packages+=(sqlite3)
# chromium, poppler-utils (pdftotext, pdfinfo, pdftoppm) and a Japanese font:
# the browser tests of tomel export --format html.
packages+=(chromium poppler-utils fonts-noto-cjk)
# stress-ng: the load beside the suite in scripts/loaded_test.sh.
packages+=(stress-ng)
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi
