#!/usr/bin/env bash
# Sets up, builds and starts Tomel. The catalogue lives beside the program
# file: build/tomel keeps its files in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target tomel
exec build/tomel
