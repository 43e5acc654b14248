#!/bin/sh
# Builds Kravix Tool and starts it beside the simulated service box.
set -e
cd "$(dirname "$0")"
scripts/deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKX_BUILD_TESTS=OFF \
    -DKX_BUILD_BENCHMARKS=OFF
cmake --build build-release
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: starting under xvfb-run (screen 1280x1024)."
    exec xvfb-run -a -s "-screen 0 1280x1024x24" build-release/bin/KravixTool
fi
exec build-release/bin/KravixTool
