#!/usr/bin/env bash
# Real fuzzing with libFuzzer: scripts/fuzz.sh TARGET [SECONDS]
# Builds build/fuzz with clang 14 and runs TARGET over a copy of its seed corpus.
# A crash input found here becomes a seed of the target's checked-in corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
target=${1:?usage: $0 TARGET [SECONDS]}
seconds=${2:-60}
bash scripts/install-deps.sh
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ostrel-ccache}"
# Tests stay on so that every test folder (where the fuzz targets live) is configured.
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DOSTREL_FUZZ=ON -DOSTREL_BUILD_TESTS=ON -DOSTREL_BUILD_BENCH=OFF
cmake --build build/fuzz --target "$target" -j "${OSTREL_JOBS:-$(nproc)}"
bin=$(find build/fuzz -type f -name "$target" -perm -u+x | head -n 1)
work=$(mktemp -d)
seeds=""
if [ -s "build/fuzz/fuzz-corpora/$target" ]; then
  seeds=$(cat "build/fuzz/fuzz-corpora/$target")
  cp -r "$seeds"/. "$work"/ 2>/dev/null || true
fi
# The suite's suppressions: without them a Qt target stops at its first seed
# on a leak inside the font library.
source scripts/sanitizer-env.sh
export QT_QPA_PLATFORM=offscreen
echo "fuzz: $target for $seconds s, corpus in $work${seeds:+ (seeded from $seeds)}"
exec "$bin" -max_total_time="$seconds" "$work"
