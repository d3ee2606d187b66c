#!/usr/bin/env bash
# Release build of bench/ and a run of every benchmark program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ostrel-ccache}"
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DOSTREL_BUILD_TESTS=OFF -DOSTREL_BUILD_BENCH=ON
cmake --build build/bench -j "${OSTREL_JOBS:-$(nproc)}" --target ostrel_benchmarks
# Programs that measure full disks run on tmpfs volumes of exact sizes in a
# private mount namespace: never on the machine's own disks.
volumes_for() {
  case "$1" in
    bench_record_cleanup) echo "-v c=3071M -v d=5221M" ;;
  esac
}
status=0
for prog in $(find build/bench/bench -type f -perm -u+x -name 'bench_*' | sort); do
  name=$(basename "$prog")
  echo "== $name"
  volumes=$(volumes_for "$name")
  if [ -z "$volumes" ]; then
    "$prog" --benchmark_counters_tabular=true "$@" || status=$?
    continue
  fi
  base=$(mktemp -d)
  rc=0
  # shellcheck disable=SC2086
  tools/testvolumes/testvolumes.sh -b "$base" $volumes -- "$prog" --benchmark_counters_tabular=true "$@" || rc=$?
  rmdir "$base" 2>/dev/null || true
  if [ "$rc" -eq 77 ]; then
    echo "$name skipped: no private mount namespace for its volumes here"
  elif [ "$rc" -ne 0 ]; then
    status=$rc
  fi
done
exit $status
