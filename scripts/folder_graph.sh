#!/bin/sh
# Prints the folder libraries and what each links: the build's own view of the folder rule.
# usage: scripts/folder_graph.sh [scratch build dir]
set -e
cd "$(dirname "$0")/.."
dir=${1:-build-graph}
cmake -S . -B "$dir" -G Ninja -DKX_BUILD_TESTS=OFF -DKX_BUILD_BENCHMARKS=OFF -DKX_BUILD_DOCS=OFF \
    --graphviz="$dir/targets.dot" >/dev/null
python3 - "$dir/targets.dot" <<'PY'
import re, sys
dot = open(sys.argv[1]).read()
names = dict(re.findall(r'"(node\d+)" \[ label = "([^"]+)"', dot))
links = {}
for a, b in re.findall(r'"(node\d+)" -> "(node\d+)"', dot):
    if names[a].startswith("kx_") and re.fullmatch(r"kx_[a-z]+", names[b]):
        links.setdefault(names[a], set()).add(names[b])
for target in sorted(links):
    print(f"{target} -> {' '.join(sorted(links[target]))}")
PY
