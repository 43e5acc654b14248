#!/bin/sh
# The widget tests that need Windows' own window system (captions, the letters as the system
# draws them) on a virtual X server, in a Wine prefix of their own: the build's prefix was made
# without a display, and Wine then shows no window on any display. Skipped ones count as failed.
#   window_system_tests.sh BUILD_DIR TEST_PROGRAM FILTER
if [ "${1:-}" != "--inner" ]; then
    command -v xvfb-run >/dev/null || { echo "needs xvfb-run"; exit 77; }
    . "$(dirname "$0")/../smoke/x_server.sh"
    on_x_server "$0" "$@"
fi
BUILD=$2
PROGRAM=$3
FILTER=$4
. "$(dirname "$0")/common.sh"
export WINEPREFIX="$WORK/prefix"
trap 'wineserver -k 2>/dev/null; rm -rf "$WORK"' EXIT
QT_QPA_PLATFORM=offscreen "$BUILD/wine-run.sh" "$PROGRAM" --gtest_filter="$FILTER" >"$WORK/out.txt" 2>&1
status=$?
[ $status -eq 0 ] || fail "exit status $status"
grep -q '^\[  PASSED  \]' "$WORK/out.txt" || fail "nothing passed"
! grep -q '^\[  SKIPPED \]' "$WORK/out.txt" || fail "skipped, though a display is there"
finish "$WORK/out.txt"
