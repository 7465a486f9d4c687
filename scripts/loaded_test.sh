#!/usr/bin/env bash
# Runs the whole suite RUNS times (default 10) with every core kept busy by
# stress-ng beside it, as on a loaded CI machine, and says how many runs
# passed. Builds first like scripts/test.sh; BUILD_DIR chooses the build
# folder, JOBS the ctest parallelism (default 8), STRESS_CPUS the number of
# busy workers (default 0: one for each core).
# Usage: scripts/loaded_test.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
runs=${1:-10}
build_dir=${BUILD_DIR:-build}
cmake -S . -B "$build_dir" >/dev/null
cmake --build "$build_dir" -j"$(nproc)"
stress-ng --cpu "${STRESS_CPUS:-0}" --quiet &
load=$!
trap 'kill "$load" 2>/dev/null || true; wait "$load" 2>/dev/null || true' EXIT
passed=0
for ((run = 1; run <= runs; run++)); do
  if (cd "$build_dir" && ctest -j"${JOBS:-8}" --output-on-failure >"ctest-loaded-$run.log" 2>&1); then
    passed=$((passed + 1))
    echo "run $run: passed"
  else
    echo "run $run: FAILED (see $build_dir/ctest-loaded-$run.log)"
  fi
done
echo "$passed of $runs loaded runs passed"
((passed == runs))
