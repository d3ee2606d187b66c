#!/usr/bin/env bash
# Real fuzzing with libFuzzer in build/fuzz (clang 14).
#   scripts/fuzz.sh --build                      configure and build every fuzz target once
#   scripts/fuzz.sh TARGET SECONDS [TARGET SECONDS ...]
#                                                run the targets side by side on the built tree
# Runs never touch cmake or ninja, so several can go at once (in one call or in
# several). Each run works on its own temporary copy of the target's seed
# corpus and keeps its log and any crash input there. A crash input found here
# becomes a seed of the target's checked-in corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
tree=build/fuzz
usage="usage: $0 --build | $0 TARGET SECONDS [TARGET SECONDS ...]"

if [ "${1:-}" = --build ]; then
  [ $# -eq 1 ] || { echo "$usage" >&2; exit 2; }
  bash scripts/install-deps.sh
  export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ostrel-ccache}"
  # Tests stay on so that every test folder (where the fuzz targets live) is configured.
  cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DOSTREL_FUZZ=ON -DOSTREL_BUILD_TESTS=ON -DOSTREL_BUILD_BENCH=OFF
  mapfile -t targets < <(ls "$tree/fuzz-corpora")
  # Ninja goes on past a target that fails, so one run shows every failure.
  cmake --build "$tree" -j "${OSTREL_JOBS:-$(nproc)}" --target "${targets[@]}" -- -k 0
  echo "fuzz: built ${#targets[@]} targets in $tree"
  exit 0
fi

[ $# -gt 0 ] && [ $(($# % 2)) -eq 0 ] || { echo "$usage" >&2; exit 2; }
if [ ! -f "$tree/build.ninja" ] || [ ! -d "$tree/fuzz-corpora" ]; then
  echo "fuzz: $tree is not built; run $0 --build first" >&2
  exit 1
fi

# Checks every pair before anything starts, so a typo costs no half-run campaign.
names=(); bins=(); secs=()
while [ $# -gt 0 ]; do
  target=$1 seconds=$2
  shift 2
  if [ ! -f "$tree/fuzz-corpora/$target" ]; then
    echo "fuzz: no fuzz target named $target (see $tree/fuzz-corpora/)" >&2
    exit 1
  fi
  case "$seconds" in
    ''|*[!0-9]*) echo "fuzz: $target: SECONDS must be a whole number, not '$seconds'" >&2; exit 2 ;;
  esac
  bin=$(find "$tree" -type f -name "$target" -perm -u+x -not -path "$tree/fuzz-corpora/*" | head -n 1)
  if [ -z "$bin" ]; then
    echo "fuzz: $target is not built; run $0 --build first" >&2
    exit 1
  fi
  names+=("$target"); bins+=("$bin"); secs+=("$seconds")
done

# The suite's suppressions, plus the one library fault only clang's UBSan
# reports (see ubsan.supp). Leak suppressions that name Qt frames need full
# allocation traces, which only programs on Qt pay for.
source scripts/sanitizer-env.sh
export UBSAN_OPTIONS="$UBSAN_OPTIONS:suppressions=$root/scripts/ubsan.supp"
export QT_QPA_PLATFORM=offscreen

pids=(); works=()
for i in "${!names[@]}"; do
  target=${names[$i]} bin=${bins[$i]} seconds=${secs[$i]}
  work=$(mktemp -d "${TMPDIR:-/tmp}/fuzz-$target.XXXXXX")
  mkdir -p "$work/corpus" "$work/artifacts"
  seeds=$(cat "$tree/fuzz-corpora/$target")
  if [ -n "$seeds" ] && [ -d "$seeds" ]; then
    cp -r "$seeds"/. "$work/corpus"/
  fi
  asan=$ASAN_OPTIONS
  if ldd "$bin" | grep -q 'libQt5Core'; then
    asan="$asan:fast_unwind_on_malloc=0"
  fi
  echo "fuzz: $target for $seconds s in $work${seeds:+ (seeded from $seeds)}"
  ASAN_OPTIONS=$asan "$bin" -max_total_time="$seconds" -artifact_prefix="$work/artifacts/" \
    "$work/corpus" >"$work/log" 2>&1 &
  pids+=($!); works+=("$work")
done

status=0
for i in "${!names[@]}"; do
  rc=0
  wait "${pids[$i]}" || rc=$?
  work=${works[$i]}
  runs=$(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$work/log" | tail -n 1 || true)
  found=$(ls "$work/artifacts")
  if [ "$rc" -eq 0 ] && [ -z "$found" ]; then
    echo "fuzz: ${names[$i]}: ${runs:-finished}, nothing found (log $work/log)"
  else
    status=1
    echo "fuzz: ${names[$i]}: stopped with status $rc${found:+, inputs in $work/artifacts: $found} (log $work/log)"
    grep -m 1 -E 'ERROR: |runtime error: ' "$work/log" || tail -n 5 "$work/log"
  fi
done
exit $status
