#!/usr/bin/env bash
# scripts/unexpected-skips.sh against a made-up list: a skip is let through
# only when a name or pattern of the list covers it.
set -uo pipefail
check="$(cd "$(dirname "$0")/.." && pwd)/unexpected-skips.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%s\n' '# a comment' '' 'ostrel_frmvod_test  needs a GPU' 'cordan_*.Raw*  raw sockets' >"$work/list"
failures=0
expect() {
  local got
  got=$(bash "$check" "$1" "$work/list" | tr '\n' ' ')
  if [ "$got" != "$2" ]; then echo "FAIL skipped [$1]: printed [$got], wanted [$2]"; failures=$((failures + 1)); fi
}
expect "" ""
expect "ostrel_frmvod_test" ""
expect "ostrel_frmvod_test_new_york" "ostrel_frmvod_test_new_york "
expect $'cordan_lan.RawSearch\ncordan_lan.Other' "cordan_lan.Other "
expect $'a\nb' "a b "
# The real list parses and names nothing that skips where all can run.
bash "$check" "any_test" >/dev/null || { echo "FAIL the project's list"; failures=$((failures + 1)); }
[ "$failures" -eq 0 ] && echo "unexpected-skips: all cases passed"
exit "$failures"
