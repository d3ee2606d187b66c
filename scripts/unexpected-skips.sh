#!/usr/bin/env bash
# Prints, one a line, the skipped tests (the names in $1, one a line) that
# the list ($2, default scripts/may-skip.txt) does not allow to skip. A line
# there is a ctest name (or a shell pattern of names), then the reason.
set -euo pipefail
list=${2:-"$(dirname "$0")/may-skip.txt"}
allowed=()
while read -r name _; do
  case "$name" in ''|'#'*) continue ;; esac
  allowed+=("$name")
done <"$list"
while read -r test; do
  [ -n "$test" ] || continue
  ok=0
  for pattern in "${allowed[@]+"${allowed[@]}"}"; do
    # shellcheck disable=SC2053  # the pattern is meant to match
    if [[ "$test" == $pattern ]]; then ok=1; break; fi
  done
  [ "$ok" -eq 1 ] || echo "$test"
done <<<"${1:-}"
