#!/usr/bin/env bash
# Lists every text of the programs that has no finished Chinese entry and
# fails when there is one. The catalogue is brought up to date from the
# sources first (on a copy), so a tr() text added without an entry counts.
#
#   check-translations.sh                    the client's, the toolkit's and the watchdog's catalogues
#   check-translations.sh TS SOURCE...       one catalogue against the given files and folders
#
# LUPDATE names the lupdate program (default: the first one found).
set -uo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
lupdate="${LUPDATE:-}"
if [ -z "$lupdate" ]; then
  for candidate in lupdate /usr/lib/qt5/bin/lupdate /usr/lib/x86_64-linux-gnu/qt5/bin/lupdate; do
    if command -v "$candidate" >/dev/null 2>&1; then lupdate=$candidate; break; fi
  done
fi
if [ -z "$lupdate" ]; then
  echo "check-translations: lupdate not found (Debian package qttools5-dev-tools)"
  exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# check TS SOURCE...: prints "<ts>: untranslated [<context>] <source>" per
# entry; returns the number of them (capped by the shell at 255).
check() {
  local ts=$1; shift
  if [ ! -f "$ts" ]; then
    echo "check-translations: no catalogue $ts"
    return 1
  fi
  local copy="$work/$(basename "$ts")"
  cp "$ts" "$copy"
  if ! "$lupdate" -silent -no-obsolete -locations none "$@" -ts "$copy" >"$work/lupdate.log" 2>&1; then
    echo "check-translations: lupdate failed on $ts:"
    cat "$work/lupdate.log"
    return 1
  fi
  # An entry is unfinished when lupdate marks it so or its translation is
  # empty. Sources and translations are one line each in lupdate's layout.
  local listed
  listed=$(awk -v ts="$ts" '
    /<name>/        { ctx = $0; sub(/.*<name>/, "", ctx); sub(/<\/name>.*/, "", ctx) }
    /<source>/      { src = $0; sub(/.*<source>/, "", src); sub(/<\/source>.*/, "", src) }
    /<translation/  {
      if ($0 ~ /type="unfinished"/ || $0 ~ /<translation><\/translation>/ || $0 ~ /<translation\/>/)
        printf "%s: untranslated [%s] %s\n", ts, ctx, src
    }' "$copy")
  if [ -n "$listed" ]; then
    echo "$listed"
    return "$(wc -l <<<"$listed")"
  fi
  return 0
}

if [ $# -gt 0 ]; then
  check "$@"
  status=$?
else
  status=0
  cd "$root" || exit 2
  varnel_sources=()
  for path in libvarnel/*; do
    case "$path" in libvarnel/tests|libvarnel/translations) continue ;; esac
    varnel_sources+=("$path")
  done
  check ostrel/resources/translations/zh_CN.ts ostrel/app ostrel/db ostrel/ipc ostrel/ui ostrel/utils ostrel/main.cpp
  status=$((status + $?))
  check libvarnel/translations/varnel_zh_CN.ts "${varnel_sources[@]}"
  status=$((status + $?))
  check ostreltray/translations/ostrel_tray_zh_CN.ts ostreltray/app ostreltray/main.cpp
  status=$((status + $?))
fi

if [ "$status" -ne 0 ]; then
  echo "check-translations: entries without a Chinese text (add them to the catalogue named)"
  exit 1
fi
echo "check-translations: every text has its Chinese entry"
