#!/bin/sh
# The real KravixTool.exe under Wine on a virtual X server (Qt's windows platform, as on Windows),
# from an installed folder beside the simulated KravixDLL.dll: it connects, shows its main window,
# and closed as Windows closes a window (WM_CLOSE) it ends with the bus off and the driver let go.
#   window.sh BUILD_DIR
if [ "${1:-}" != "--inner" ]; then
    command -v xvfb-run >/dev/null && command -v xdotool >/dev/null ||
        { echo "needs xvfb-run and xdotool"; exit 77; }
    . "$(dirname "$0")/../smoke/x_server.sh"
    on_x_server "$0" "$1"
fi
BUILD=$2
. "$(dirname "$0")/common.sh"
# A prefix of its own, made on this display: Wine's desktop process of a prefix whose first
# program ran without a display (the offscreen tests) shows no window on any display later.
export WINEPREFIX="$WORK/prefix"
trap 'wineserver -k 2>/dev/null; rm -rf "$WORK"' EXIT
app="$WORK/Kravix Tool"
deploy "$app"
trace=$WORK/trace.txt
unset QT_QPA_PLATFORM
KRAVIX_SIM_TRACE="$trace" run_deployed "$app" >"$WORK/out.txt" 2>&1 &
pid=$!
give_up() {
    fail "$1"
    kill -9 $pid 2>/dev/null
    finish "$WORK/out.txt" "$trace"
}
i=0
until grep -q '^KX_GetBatteryVoltage' "$trace" 2>/dev/null; do
    i=$((i + 1))
    { [ $i -gt 600 ] || ! kill -0 $pid 2>/dev/null; } && give_up "the program did not read the battery"
    sleep 0.1
done
i=0
until window=$(xdotool search --onlyvisible --name '^Kravix Tool$' 2>/dev/null | head -n 1) && [ -n "$window" ]; do
    i=$((i + 1))
    { [ $i -gt 300 ] || ! kill -0 $pid 2>/dev/null; } && give_up "the main window did not show"
    sleep 0.1
done
sleep 1
[ -n "${KX_WINDOW_SHOT:-}" ] && import -window "$window" "$KX_WINDOW_SHOT"
# Closed as a user closes it: Alt+F4 into the focused window (Wine makes it WM_CLOSE).
xdotool mousemove --window "$window" 300 500 windowfocus --sync "$window" key alt+F4
i=0
while kill -0 $pid 2>/dev/null; do
    i=$((i + 1))
    [ $i -gt 300 ] && give_up "the program did not close"
    sleep 0.1
done
wait $pid
status=$?
[ $status -eq 0 ] || fail "exit status $status"
check_trace_ends_with_the_bus_off "$trace"
finish "$WORK/out.txt" "$trace"
