#!/usr/bin/env bash
# scripts/check-layers.sh on small made-up trees: each case builds a tree,
# runs the check and compares its verdict and what it printed.
set -uo pipefail
check="$(cd "$(dirname "$0")/.." && pwd)/check-layers.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

put() { mkdir -p "$(dirname "$1")"; printf '%s\n' "${@:2}" >"$1"; }

# expect NAME STATUS TEXT: runs the check on $work/NAME, wants exit STATUS and
# TEXT somewhere in the output (empty: anything).
expect() {
  local out status
  out=$(bash "$check" "$work/$1" 2>&1); status=$?
  if [ "$status" -ne "$2" ] || { [ -n "$3" ] && ! grep -qF -- "$3" <<<"$out"; }; then
    echo "FAIL $1: status $status (wanted $2), output:"; echo "$out"
    failures=$((failures + 1))
  else
    echo "ok   $1"
  fi
}

# A layered library: the LAN folder builds on the base, never the other way.
layered() {
  put "$work/$1/libcordan/core_base/device.h" '#pragma once'
  put "$work/$1/libcordan/core_base/device.cpp" '#include "core_base/device.h"'
  put "$work/$1/libcordan/core_lan/lan.h" '#include "core_base/device.h"'
  put "$work/$1/libcordan/core_lan/lan.cpp" '#include "lan.h"'
  put "$work/$1/libcordan/tests/lan_test.cpp" '#include "core_lan/lan.h"' '#include "core_base/device.h"'
}

layered clean
expect clean 0 "no folder include cycle"

layered base_includes_lan
put "$work/base_includes_lan/libcordan/core_base/device.cpp" '#include "core_base/device.h"' '#include "core_lan/lan.h"'
expect base_includes_lan 1 'libcordan: folder include cycle: core_base -> core_lan -> core_base'
expect base_includes_lan 1 'libcordan/core_base/device.cpp includes "core_lan/lan.h"'

# Sub-folders belong to their top-level folder in the libraries...
layered subfolder
put "$work/subfolder/libcordan/core_lan/search/search.h" '#include "core_lan/lan.h"'
put "$work/subfolder/libcordan/core_lan/lan.h" '#include "core_base/device.h"' '#include "core_lan/search/search.h"'
expect subfolder 0 ""

# ...and a root file is a unit of its own.
layered rootfile
put "$work/rootfile/libcordan/cordan.h" '#include "core_lan/lan.h"'
put "$work/rootfile/libcordan/core_base/device.h" '#include "cordan.h"'
expect rootfile 1 'libcordan: folder include cycle: cordan -> core_lan -> core_base -> cordan'

# In the agent each folder is a package: a parent and its sub-folder may not
# include each other, while reaching into a lower sub-folder is fine.
put "$work/agent/pellwin/rpc/packets/header.h" '#pragma once'
put "$work/agent/pellwin/mq/control.cpp" '#include "rpc/packets/header.h"'
put "$work/agent/pellwin/rpc/callbacks.h" '#include "mq/control.h"'
put "$work/agent/pellwin/mq/control.h" '#pragma once'
expect agent 0 ""
put "$work/agent/pellwin/rpc/packets/header.h" '#include "rpc/callbacks.h"'
expect agent 1 'pellwin: folder include cycle: mq -> rpc/packets -> rpc -> mq'

# Includes that lead outside the library (or nowhere) are not edges.
layered outside
put "$work/outside/libcordan/core_base/device.h" '#include "core_lan/missing.h"' '#include <vector>'
expect outside 0 ""

[ "$failures" -eq 0 ] || { echo "$failures case(s) failed"; exit 1; }
