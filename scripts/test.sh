#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
#   scripts/test.sh          ASan + UBSan in build/ci, the whole suite
#   scripts/test.sh --plain  no sanitizers, as users build it, in build/plain,
#                            the whole suite; the benchmarks are compiled
#                            (not run) while it runs
#   scripts/test.sh --tsan   ThreadSanitizer in build/tsan (tests labelled tsan)
#   scripts/test.sh --stress the ASan/UBSan suite of build/ci with ctest at
#                            twice the cores while one busy process per core
#                            runs: a check that no test depends on an idle
#                            machine
#   --build-only / --test-only  only the build, or only the tests of a tree
#                            built before (.ci/run overlaps one tree's build
#                            with the other's tests)
# OSTREL_JOBS overrides the parallelism of the build and of ctest (default:
# every core). A test that skips itself is listed at the end; run as root,
# where every test can run, a skip fails the run unless scripts/may-skip.txt
# names the test with its reason.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

mode=asan
stress=0
build_step=1
test_step=1
for arg in "$@"; do
  case "$arg" in
    --tsan) mode=tsan ;;
    --plain) mode=plain ;;
    --stress) stress=1 ;;
    --build-only) test_step=0 ;;
    --test-only) build_step=0 ;;
    *) echo "usage: $0 [--plain | --tsan | --stress] [--build-only | --test-only]" >&2; exit 2 ;;
  esac
done
if [ "$build_step" -eq 0 ] && [ "$test_step" -eq 0 ]; then
  echo "$0: --build-only and --test-only exclude each other" >&2; exit 2
fi

now() { date +%s; }
t0=$(now)
if [ "$build_step" -eq 1 ]; then bash scripts/install-deps.sh; fi
t1=$(now)

# The sanitizer builds link the internal libraries as shared ones: every
# test program then holds only its own code (a few MB instead of tens), which
# saves most of the disk and of the link time. The plain build links them
# statically, as the programs users run are linked.
case "$mode" in
  asan) build=build/ci; sanitize=asan; bench=OFF; shared=ON ;;
  tsan) build=build/tsan; sanitize=tsan; bench=OFF; shared=ON ;;
  plain) build=build/plain; sanitize=""; bench=ON; shared=OFF ;;
esac
jobs=${OSTREL_JOBS:-$(nproc)}
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ostrel-ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"
# Sources using a precompiled header are cached only with these relaxed checks.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"

# Reports and backtraces need only line tables: full debug info triples the
# objects and slows every compile and link of the suite. The sanitizer builds
# optimise at -O1, as the sanitizers advise: the agent's template-heavy
# sources compile in about half the time of -O2, and the suite runs as well.
opt=-O2
if [ "$mode" != plain ]; then opt=-O1; fi
debug_flags=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="$opt -g1 -DNDEBUG"
             -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$opt -g1 -DNDEBUG")

if [ "$build_step" -eq 1 ]; then
  cmake -S . -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "${debug_flags[@]}" \
    -DOSTREL_SANITIZE="$sanitize" \
    -DOSTREL_BUILD_BENCH="$bench" \
    -DOSTREL_SHARED_INTERNALS="$shared"
fi
t2=$(now)
if [ "$build_step" -eq 1 ]; then cmake --build "$build" -j "$jobs"; fi
t3=$(now)
if [ "$test_step" -eq 0 ]; then
  echo "timings ($mode, $build, $jobs jobs): deps $((t1 - t0)) s, configure $((t2 - t1)) s, build $((t3 - t2)) s"
  if [ -n "${OSTREL_TIMINGS_FILE:-}" ]; then
    echo "$mode-build $((t3 - t2))" >>"$OSTREL_TIMINGS_FILE"
  fi
  exit 0
fi
if [ ! -f "$build/CTestTestfile.cmake" ]; then
  echo "$0: $build is not built (run without --test-only first)" >&2; exit 2
fi

# The benchmarks are compiled, never run, in the plain stage: built at low
# priority while the suite runs, so they stay out of its critical path.
bench_pid=""
bench_log="$build/benchmarks-build.log"
if [ "$bench" = ON ]; then
  nice -n 19 cmake --build "$build" -j "$jobs" --target ostrel_benchmarks >"$bench_log" 2>&1 &
  bench_pid=$!
fi

export QT_QPA_PLATFORM=offscreen
source scripts/sanitizer-env.sh

test_jobs=$jobs
hogs=()
stop_hogs() { if [ ${#hogs[@]} -gt 0 ]; then kill "${hogs[@]}" 2>/dev/null || true; wait "${hogs[@]}" 2>/dev/null || true; fi; hogs=(); }
if [ "$stress" -eq 1 ]; then
  test_jobs=$((2 * jobs))
  trap stop_hogs EXIT
  for _ in $(seq "$(nproc)"); do
    bash -c 'while :; do :; done' &
    hogs+=($!)
  done
  echo "stress: ctest at $test_jobs jobs beside ${#hogs[@]} busy processes"
fi

labels=()
if [ "$mode" = tsan ]; then labels=(-L tsan); fi
ctest_log="$build/Testing/ctest-output.log"
mkdir -p "$build/Testing"
status=0
ctest --test-dir "$build" --output-on-failure -j "$test_jobs" "${labels[@]}" 2>&1 | tee "$ctest_log" \
  || status=$?
stop_hogs
if [ -n "$bench_pid" ]; then
  if wait "$bench_pid"; then
    echo "benchmarks: built"
  else
    tail -n 60 "$bench_log" >&2
    echo "benchmarks: the build failed (all of it in $bench_log)" >&2
    [ "$status" -eq 0 ] && status=1
  fi
fi
t4=$(now)

# The tests that skipped themselves, from ctest's list of those that did not
# run; where all can run (root on the CI machines), each needs a listed reason.
skipped=$(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p' "$ctest_log" | sort)
skip_count=$(printf '%s' "$skipped" | grep -c . || true)
echo "skipped ($mode): $skip_count${skipped:+: $(echo $skipped)}"
unexpected=$(bash scripts/unexpected-skips.sh "$skipped")
if [ -n "$unexpected" ] && [ "$(id -u)" -eq 0 ]; then
  echo "skipped although every test can run here (root), with no reason in scripts/may-skip.txt: $(echo $unexpected)" >&2
  [ "$status" -eq 0 ] && status=1
fi

echo "timings ($mode, $build, $jobs jobs): deps $((t1 - t0)) s, configure $((t2 - t1)) s," \
     "build $((t3 - t2)) s, test $((t4 - t3)) s, total $((t4 - t0)) s"
# One line for .ci/run to collect.
if [ -n "${OSTREL_TIMINGS_FILE:-}" ]; then
  if [ "$build_step" -eq 0 ]; then
    # Several build steps (.ci/run's overlapped build and its catch-up): each.
    built=$(sed -n "s/^$mode-build //p" "$OSTREL_TIMINGS_FILE" | paste -sd+)
    echo "$mode build ${built:-?} s, test $((t4 - t3)) s" >>"$OSTREL_TIMINGS_FILE"
  else
    echo "$mode build $((t3 - t2)) s, test $((t4 - t3)) s" >>"$OSTREL_TIMINGS_FILE"
  fi
  echo "$mode-skipped $skip_count${skipped:+: $(echo $skipped)}" >>"$OSTREL_TIMINGS_FILE"
  # The failed tests' names, so the end of a long log still says which.
  failed="$build/Testing/Temporary/LastTestsFailed.log"
  if [ "$status" -ne 0 ] && [ -s "$failed" ]; then
    echo "$mode-failed $(cut -d: -f2 "$failed" | tr '\n' ' ')" >>"$OSTREL_TIMINGS_FILE"
  fi
fi
exit $status
