#!/usr/bin/env bash
# Installs what is missing, builds a Release tree and starts the system.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ostrel-ccache}"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DOSTREL_BUILD_TESTS=OFF -DOSTREL_BUILD_BENCH=OFF
cmake --build build/release -j "$(nproc)"

daemon=$(find build/release -type f -name OstrelDaemon -perm -u+x 2>/dev/null | head -n 1)
if [ -n "$daemon" ]; then
  exec "$daemon" "$@"
fi
echo "run: built the libraries and tools in build/release; the desktop client and its watchdog are not built yet, so there is nothing to start."
