#!/usr/bin/env bash
# Release build of bench/ and a run of every benchmark program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ostrel-ccache}"
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DOSTREL_BUILD_TESTS=OFF -DOSTREL_BUILD_BENCH=ON
cmake --build build/bench -j "${OSTREL_JOBS:-$(nproc)}" --target ostrel_benchmarks
status=0
for prog in $(find build/bench/bench -type f -perm -u+x -name 'bench_*' | sort); do
  echo "== $(basename "$prog")"
  "$prog" --benchmark_counters_tabular=true "$@" || status=$?
done
exit $status
