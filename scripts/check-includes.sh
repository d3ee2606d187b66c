#!/usr/bin/env bash
# Fails when a source compiled behind one of the Qt precompiled headers
# (ostrel_qt_pch: the client, libmeltra, libcordan, libvarnel) does not
# include what it uses. GCC builds read the precompiled header first, so a
# missing include there shows only in a build without it, such as clang's
# fuzz tree. Each such source is checked with clang's syntax pass alone, with
# the flags of the tree's compile_commands.json less the precompiled header.
#   scripts/check-includes.sh [tree]   (default: build/plain, built)
# OSTREL_JOBS sets how many checks run at once (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
tree=${1:-build/plain}
if [ ! -f "$tree/compile_commands.json" ]; then
  echo "check-includes: no $tree/compile_commands.json; configure and build $tree first" >&2
  exit 1
fi
exec /usr/bin/python3 - "$tree/compile_commands.json" "${OSTREL_JOBS:-$(nproc)}" <<'PY'
import json, os, shlex, subprocess, sys, time
from concurrent.futures import ThreadPoolExecutor

commands, jobs = sys.argv[1], int(sys.argv[2])
CLANG = "clang++-14"
# GCC's flags of the precompiled header and of dependency files; the rest is
# kept as the tree compiles it.
DROP = {"-Winvalid-pch", "-fpch-preprocess", "-MD", "-MMD"}
DROP_WITH_VALUE = {"-o", "-MT", "-MF", "-MQ"}

def checked(entry):
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    out, pch, i = [CLANG], False, 1
    while i < len(args):
        a = args[i]
        if a == "-include" and i + 1 < len(args) and args[i + 1].endswith("cmake_pch.hxx"):
            # The test programs' GoogleTest header is not one of these.
            pch = "ostrel_test_pch" not in args[i + 1]
            i += 2
            continue
        if a in DROP_WITH_VALUE:
            i += 2
            continue
        if a not in DROP and a != "-c" and a != entry["file"]:
            out.append(a)
        i += 1
    if not pch:
        return None
    # GCC-only warning names are no error; unused linker flags neither.
    return out + ["-fsyntax-only", "-Wno-unknown-warning-option", "-Qunused-arguments", entry["file"]]

def run(job):
    entry, cmd = job
    r = subprocess.run(cmd, cwd=entry["directory"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return entry["file"], r.returncode, r.stdout

with open(commands) as f:
    entries = json.load(f)
jobs_list, seen = [], set()
for e in entries:
    # Only our own sources: moc's and rcc's output is made whole by them.
    if "_autogen" + os.sep in e["file"]:
        continue
    cmd = checked(e)
    if cmd is not None and e["file"] not in seen:
        seen.add(e["file"])
        jobs_list.append((e, cmd))
if not jobs_list:
    print("check-includes: no source behind a Qt precompiled header in " + commands, file=sys.stderr)
    sys.exit(1)

start = time.monotonic()
failed = []
with ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
    for path, rc, text in pool.map(run, jobs_list):
        if rc != 0:
            failed.append(path)
            errors = [l for l in text.splitlines() if "error:" in l]
            print("check-includes: " + path, file=sys.stderr)
            for l in errors[:5]:
                print("  " + l, file=sys.stderr)
took = time.monotonic() - start
print("check-includes: %d sources, %d failed, %.0f s" % (len(jobs_list), len(failed), took))
sys.exit(1 if failed else 0)
PY
