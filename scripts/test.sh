#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
#   scripts/test.sh          ASan + UBSan in build/ci, the whole suite
#   scripts/test.sh --plain  no sanitizers, as users build it, in build/plain,
#                            benchmarks compiled too; the whole suite
#   scripts/test.sh --tsan   ThreadSanitizer in build/tsan (tests labelled tsan)
# OSTREL_JOBS overrides the parallelism of the build and of ctest (default:
# every core).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

mode=asan
for arg in "$@"; do
  case "$arg" in
    --tsan) mode=tsan ;;
    --plain) mode=plain ;;
    *) echo "usage: $0 [--plain | --tsan]" >&2; exit 2 ;;
  esac
done

now() { date +%s; }
t0=$(now)
bash scripts/install-deps.sh
t1=$(now)

case "$mode" in
  asan) build=build/ci; sanitize=asan; bench=OFF ;;
  tsan) build=build/tsan; sanitize=tsan; bench=OFF ;;
  plain) build=build/plain; sanitize=""; bench=ON ;;
esac
jobs=${OSTREL_JOBS:-$(nproc)}
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ostrel-ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"
# Sources using a precompiled header are cached only with these relaxed checks.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"

# Reports and backtraces need only line tables: full debug info triples the
# objects and slows every compile and link of the suite.
debug_flags=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
             -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")

cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "${debug_flags[@]}" \
  -DOSTREL_SANITIZE="$sanitize" \
  -DOSTREL_BUILD_BENCH="$bench"
t2=$(now)
cmake --build "$build" -j "$jobs"
t3=$(now)

export QT_QPA_PLATFORM=offscreen
source scripts/sanitizer-env.sh

status=0
if [ "$mode" = tsan ]; then
  ctest --test-dir "$build" --output-on-failure -j "$jobs" -L tsan || status=$?
else
  ctest --test-dir "$build" --output-on-failure -j "$jobs" || status=$?
fi
t4=$(now)

echo "timings ($mode, $build, $jobs jobs): deps $((t1 - t0)) s, configure $((t2 - t1)) s," \
     "build $((t3 - t2)) s, test $((t4 - t3)) s, total $((t4 - t0)) s"
# One line for .ci/run to collect.
if [ -n "${OSTREL_TIMINGS_FILE:-}" ]; then
  echo "$mode build $((t3 - t2)) s, test $((t4 - t3)) s" >>"$OSTREL_TIMINGS_FILE"
  # The failed tests' names, so the end of a long log still says which.
  failed="$build/Testing/Temporary/LastTestsFailed.log"
  if [ "$status" -ne 0 ] && [ -s "$failed" ]; then
    echo "$mode-failed $(cut -d: -f2 "$failed" | tr '\n' ' ')" >>"$OSTREL_TIMINGS_FILE"
  fi
fi
exit $status
