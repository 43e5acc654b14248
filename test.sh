#!/bin/sh
# Builds Kravix Tool with its tests and runs them all.
# usage: test.sh [build dir] [extra cmake options...]
set -e
cd "$(dirname "$0")"
scripts/deps.sh
build=${1:-build-test}
[ $# -gt 0 ] && shift
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug "$@"
cmake --build "$build"
QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure -j2 --timeout 300
