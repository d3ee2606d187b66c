#!/usr/bin/env bash
# Real fuzzing with libFuzzer: scripts/fuzz.sh TARGET SECONDS
# Builds build/fuzz with clang 14 and runs TARGET over its seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:?usage: $0 TARGET SECONDS}
seconds=${2:-60}
bash scripts/install-deps.sh
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DOSTREL_FUZZ=ON -DOSTREL_BUILD_TESTS=OFF -DOSTREL_BUILD_BENCH=OFF
cmake --build build/fuzz --target "$target" -j "$(nproc)"
bin=$(find build/fuzz -type f -name "$target" -perm -u+x | head -n 1)
corpus=$(mktemp -d)
seeds=$(find . -path ./build -prune -o -type d -path "*corpus*" -print | grep -F "/${target%_fuzz}" | head -n 1 || true)
exec "$bin" -max_total_time="$seconds" "$corpus" ${seeds:+"$seeds"}
