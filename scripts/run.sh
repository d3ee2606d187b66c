#!/usr/bin/env bash
# Installs what is missing, builds the Release tree and starts the system:
# the watchdog OstrelDaemon from build/release/app/, which starts the client
# (and the client its agent). With --demo, the demo tool first starts three
# test cameras and stores them for the local user admin; it stops them when
# the watchdog ends.
#   scripts/run.sh [--demo]
set -euo pipefail
cd "$(dirname "$0")/.."

demo=0
for arg in "$@"; do
  case "$arg" in
    --demo) demo=1 ;;
    *) echo "usage: scripts/run.sh [--demo]" >&2; exit 2 ;;
  esac
done

bash scripts/install-deps.sh
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ostrel-ccache}"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DOSTREL_BUILD_TESTS=OFF -DOSTREL_BUILD_BENCH=OFF
cmake --build build/release -j "${OSTREL_JOBS:-$(nproc)}"

app=build/release/app
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); built $app, nothing started" >&2
  exit 1
fi

# The deployment's accounts (no value is built into the programs): made once,
# with fresh values, in a file only this user may read.
settings="${OSTREL_SETTINGS_FILE:-${XDG_CONFIG_HOME:-$HOME/.config}/ostrel/settings.conf}"
if [ ! -e "$settings" ]; then
  mkdir -p "$(dirname "$settings")"
  random_text() { LC_ALL=C tr -dc "$1" </dev/urandom | head -c "$2" || true; }
  (umask 077; printf 'default_device_password = %s\nfactory_test_user = %s\nfactory_test_password = %s\n' \
    "$(random_text 0-9 6)" "$(random_text A-Za-z0-9 8)" "$(random_text A-Za-z0-9 16)" >"$settings")
  echo "run: wrote new account settings (sign in as admin with default_device_password) to $settings"
fi
if [ "$demo" -eq 1 ] && ! grep -Eq '^[[:space:]]*onvif_rtsp_port[[:space:]]*=' "$settings"; then
  # ONVIF cameras are read at the RTSP port 554, where only root may listen:
  # for a demo run the tool's ONVIF camera and the client use 8554 instead,
  # through a copy of the settings beside them (the user's file stays as it is).
  demo_settings="$(dirname "$settings")/demo-settings.conf"
  (umask 077; { cat "$settings"; printf '\nonvif_rtsp_port = 8554\n'; } >"$demo_settings")
  settings="$demo_settings"
fi
export OSTREL_SETTINGS_FILE="$settings"
echo "run: settings file $settings"

mkdir -p "$app/log"
echo "run: logs in $(pwd)/$app/log/"

if [ "$demo" -eq 1 ]; then
  # The tool's parent is this shell, which exec turns into the watchdog:
  # when the watchdog ends, the tool stops its cameras.
  demo_log="$app/log/demo.log"
  build/release/tools/demo/ostrel_demo --app-dir "$app" >"$demo_log" 2>&1 &
  demo_pid=$!
  until grep -q '^demo: ready' "$demo_log"; do
    if ! kill -0 "$demo_pid" 2>/dev/null; then
      echo "run: the demo cameras did not start:" >&2
      cat "$demo_log" >&2
      exit 1
    fi
    sleep 0.2
  done
  echo "run: demo cameras running ($demo_log)"
fi

exec "$app/OstrelDaemon"
