#!/usr/bin/env bash
# Installs what is missing, builds a Release tree and starts the system.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ostrel-ccache}"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DOSTREL_BUILD_TESTS=OFF -DOSTREL_BUILD_BENCH=OFF
cmake --build build/release -j "$(nproc)"

# The deployment's accounts (no value is built into the programs): made once,
# with fresh values, in a file only this user may read.
settings="${OSTREL_SETTINGS_FILE:-${XDG_CONFIG_HOME:-$HOME/.config}/ostrel/settings.conf}"
if [ ! -e "$settings" ]; then
  mkdir -p "$(dirname "$settings")"
  random_text() { LC_ALL=C tr -dc "$1" </dev/urandom | head -c "$2"; }
  (umask 077; printf 'default_device_password = %s\nfactory_test_user = %s\nfactory_test_password = %s\n' \
    "$(random_text 0-9 6)" "$(random_text A-Za-z0-9 8)" "$(random_text A-Za-z0-9 16)" >"$settings")
  echo "run: wrote new account settings (sign in as admin with default_device_password) to $settings"
fi
export OSTREL_SETTINGS_FILE="$settings"
echo "run: settings file $settings"

daemon=$(find build/release -type f -name OstrelDaemon -perm -u+x 2>/dev/null | head -n 1)
if [ -n "$daemon" ]; then
  exec "$daemon" "$@"
fi
echo "run: built the libraries and tools in build/release; the desktop client and its watchdog are not built yet, so there is nothing to start."
