#!/usr/bin/env bash
# Fails when the folders of a library include each other in a cycle, and
# prints each cycle. A folder is a layer: it may include the folders below it,
# never one that (through others) includes it back.
#   scripts/check-layers.sh [tree]   (default: this checkout)
# In the camera and video libraries a unit is a top-level folder with all
# beneath it (core_base, core_lan, ...: those are the layers); in the agent it
# is each folder on its own, as each is a package of its own. A file at a
# library's root is a unit by itself (header and source together). Tests are
# left out: they sit above everything they test.
set -euo pipefail
tree=${1:-$(cd "$(dirname "$0")/.." && pwd)}
exec /usr/bin/python3 - "$tree" <<'PY'
import os, re, sys

tree = sys.argv[1]
LIBRARIES = {"libcordan": "top", "libmeltra": "top", "pellwin": "folder"}
SOURCE = (".h", ".hpp", ".cpp", ".cc", ".c")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)

def files_of(root):
    for top, dirs, names in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d != "tests")
        for name in sorted(names):
            if name.endswith(SOURCE):
                yield os.path.join(top, name)

def unit_of(root, path, kind):
    rel = os.path.relpath(path, root)
    folder = os.path.dirname(rel)
    if not folder:
        return os.path.splitext(rel)[0]
    return folder if kind == "folder" else folder.split(os.sep)[0]

def resolve(root, path, name):
    # The including file's folder first, then the library root: the two ways
    # the libraries spell their includes.
    for base in (os.path.dirname(path), root):
        candidate = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(candidate) and candidate.startswith(root + os.sep):
            return candidate
    return None

def graph_of(root, kind):
    edges = {}
    for path in files_of(root):
        mine = unit_of(root, path, kind)
        edges.setdefault(mine, {})
        with open(path, encoding="utf-8", errors="replace") as handle:
            text = handle.read()
        for name in INCLUDE.findall(text):
            target = resolve(root, path, name)
            if target is None or "/tests/" in target:
                continue
            theirs = unit_of(root, target, kind)
            if theirs != mine:
                edges[mine].setdefault(theirs, (os.path.relpath(path, tree), name))
    return edges

def cycles_of(edges):
    # Tarjan's strongly connected components; each component of more than one
    # unit holds at least one cycle, and one is printed with its includes.
    index, low, stack, on, found = {}, {}, [], set(), []
    counter = [0]
    def visit(v):
        index[v] = low[v] = counter[0]; counter[0] += 1
        stack.append(v); on.add(v)
        for w in sorted(edges.get(v, {})):
            if w not in index:
                visit(w); low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            component = []
            while True:
                w = stack.pop(); on.discard(w); component.append(w)
                if w == v:
                    break
            if len(component) > 1:
                found.append(sorted(component))
    sys.setrecursionlimit(10000)
    for v in sorted(edges):
        if v not in index:
            visit(v)
    return found

def one_cycle(edges, component):
    members = set(component)
    start = component[0]
    # Shortest way back to the start inside the component.
    previous = {start: None}
    queue = [start]
    while queue:
        v = queue.pop(0)
        for w in sorted(edges.get(v, {})):
            if w not in members:
                continue
            if w == start:
                path = [v]
                while previous[path[-1]] is not None:
                    path.append(previous[path[-1]])
                path.reverse()
                return path + [start]
            if w not in previous:
                previous[w] = v
                queue.append(w)
    return component

failed = False
for library, kind in LIBRARIES.items():
    root = os.path.normpath(os.path.join(tree, library))
    if not os.path.isdir(root):
        continue
    edges = graph_of(root, kind)
    for component in cycles_of(edges):
        failed = True
        cycle = one_cycle(edges, component)
        print(f"{library}: folder include cycle: {' -> '.join(cycle)}")
        for a, b in zip(cycle, cycle[1:]):
            where, name = edges[a][b]
            print(f"  {where} includes \"{name}\"")
        if len(component) > len(cycle) - 1:
            print(f"  (the cycle's component holds: {', '.join(component)})")
if failed:
    sys.exit(1)
print("layers: no folder include cycle in " + ", ".join(LIBRARIES))
PY
