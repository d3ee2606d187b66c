#!/usr/bin/env bash
# scripts/check-translations.sh on the project's own catalogues and on small
# made-up ones: each case writes a source and a catalogue, runs the check and
# compares its verdict and what it printed.
set -uo pipefail
check="$(cd "$(dirname "$0")/.." && pwd)/check-translations.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# expect NAME STATUS TEXT ARGS...: runs the check with ARGS, wants exit STATUS
# and TEXT somewhere in the output (empty: anything).
expect() {
  local name=$1 want=$2 text=$3 out status
  shift 3
  out=$(bash "$check" "$@" 2>&1); status=$?
  if [ "$status" -ne "$want" ] || { [ -n "$text" ] && ! grep -qF -- "$text" <<<"$out"; }; then
    echo "FAIL $name: status $status (wanted $want), output:"; echo "$out"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

catalogue() {  # catalogue FILE [SOURCE TRANSLATION [TYPE]]...
  local file=$1; shift
  mkdir -p "$(dirname "$file")"
  {
    echo '<?xml version="1.0" encoding="utf-8"?>'
    echo '<!DOCTYPE TS>'
    echo '<TS version="2.1" language="zh_CN">'
    echo '<context>'
    echo '    <name>Screen</name>'
    while [ $# -ge 2 ]; do
      echo '    <message>'
      echo "        <source>$1</source>"
      if [ "${3:-}" = unfinished ]; then
        echo "        <translation type=\"unfinished\">$2</translation>"; shift
      else
        echo "        <translation>$2</translation>"
      fi
      echo '    </message>'
      shift 2
    done
    echo '</context>'
    echo '</TS>'
  } >"$file"
}

screen() {  # screen FILE TEXT...: a widget showing each text through tr()
  local file=$1; shift
  mkdir -p "$(dirname "$file")"
  {
    echo '#include <QLabel>'
    echo 'class Screen : public QLabel {'
    echo '    Q_OBJECT'
    echo 'public:'
    echo '    void fill() {'
    for text in "$@"; do echo "        setText(tr(\"$text\"));"; done
    echo '    }'
    echo '};'
  } >"$file"
}

# The catalogues the programs ship.
expect shipped 0 "every text has its Chinese entry"

screen "$work/done/screen.cpp" "Save" "Delete"
catalogue "$work/done/zh_CN.ts" "Save" "保存" "Delete" "删除"
expect done 0 "every text has its Chinese entry" "$work/done/zh_CN.ts" "$work/done/screen.cpp"

# A text added to the sources without an entry.
screen "$work/added/screen.cpp" "Save" "Rename Group"
catalogue "$work/added/zh_CN.ts" "Save" "保存"
expect added 1 "untranslated [Screen] Rename Group" "$work/added/zh_CN.ts" "$work/added/screen.cpp"

# An entry left unfinished or empty in the catalogue.
screen "$work/unfinished/screen.cpp" "Save" "Delete"
catalogue "$work/unfinished/zh_CN.ts" "Save" "保存" unfinished "Delete" ""
expect unfinished 1 "untranslated [Screen] Save" "$work/unfinished/zh_CN.ts" "$work/unfinished/screen.cpp"
expect empty 1 "untranslated [Screen] Delete" "$work/unfinished/zh_CN.ts" "$work/unfinished/screen.cpp"

# A catalogue that is not there.
expect missing 1 "no catalogue" "$work/missing/zh_CN.ts" "$work/done/screen.cpp"

if [ "$failures" -ne 0 ]; then
  echo "$failures case(s) failed"
  exit 1
fi
