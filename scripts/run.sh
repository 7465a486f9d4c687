#!/usr/bin/env bash
# Sets up, builds and starts Tomel on the catalogue in
# ${XDG_DATA_HOME:-$HOME/.local/share}/tomel (made on the first run), outside
# the build tree, so that cleaning the build never touches the books.
# Arguments go to tomel: scripts/run.sh ~/other-books opens that catalogue.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target tomel
if (($# == 0)); then
  # The installed program's rule: a data home that is no absolute path does
  # not count.
  data_home=${XDG_DATA_HOME:-}
  [[ $data_home == /* ]] || data_home=$HOME/.local/share
  catalogue=$data_home/tomel
  echo "Tomel: the catalogue is in $catalogue"
  exec build/tomel "$catalogue"
fi
exec build/tomel "$@"
