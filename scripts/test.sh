#!/usr/bin/env bash
# Sets up, builds and runs every test: units, whole sessions and the tmux
# runs of the real program. Extra arguments go to cmake (for instance
# -DTOMEL_SANITIZE=ON); BUILD_DIR chooses the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build_dir=${BUILD_DIR:-build}
cmake -S . -B "$build_dir" "$@" >/dev/null
cmake --build "$build_dir" -j"$(nproc)"
cd "$build_dir"
ctest --output-on-failure -j"$(nproc)"
