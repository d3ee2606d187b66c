#!/usr/bin/env bash
# Installs what is missing, builds under sanitizers and runs every test.
#   scripts/test.sh          ASan + UBSan in build/ci
#   scripts/test.sh --tsan   ThreadSanitizer in build/tsan (tests labelled tsan)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

mode=asan
for arg in "$@"; do
  case "$arg" in
    --tsan) mode=tsan ;;
    *) echo "usage: $0 [--tsan]" >&2; exit 2 ;;
  esac
done

now() { date +%s; }
t0=$(now)
bash scripts/install-deps.sh
t1=$(now)

if [ "$mode" = tsan ]; then build=build/tsan; else build=build/ci; fi
jobs=$(nproc)
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ostrel-ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"

cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DOSTREL_SANITIZE="$mode" \
  -DOSTREL_BUILD_BENCH=OFF
t2=$(now)
cmake --build "$build" -j "$jobs"
t3=$(now)

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="fast_unwind_on_malloc=0:detect_leaks=1:abort_on_error=0"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="suppressions=$root/scripts/tsan.supp:halt_on_error=1:second_deadlock_stack=1"

status=0
if [ "$mode" = tsan ]; then
  ctest --test-dir "$build" --output-on-failure -j "$jobs" -L tsan || status=$?
else
  ctest --test-dir "$build" --output-on-failure -j "$jobs" || status=$?
fi
t4=$(now)

echo "timings: deps $((t1 - t0)) s, configure $((t2 - t1)) s, build $((t3 - t2)) s, test $((t4 - t3)) s"
exit $status
