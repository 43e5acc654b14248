#!/bin/sh
# Logging off under Windows with the program open: the real KravixTool.exe on a virtual X server,
# installed in a folder named "Prüfplatz", after "read parameter" (which leaves the bus powered),
# or while the production mode runs. Wine's end of the session (wineboot --end-session:
# WM_QUERYENDSESSION, then WM_ENDSESSION to every window) must end it with the bus off, the
# driver let go once and its language saved beside it.
#   session_end.sh BUILD_DIR read|production
if [ "${1:-}" != "--inner" ]; then
    command -v xvfb-run >/dev/null && command -v xdotool >/dev/null ||
        { echo "needs xvfb-run and xdotool"; exit 77; }
    . "$(dirname "$0")/../smoke/x_server.sh"
    on_x_server "$0" "$1" "$2"
fi
BUILD=$2
MODE=$3
. "$(dirname "$0")/common.sh"
export WINEPREFIX="$WORK/prefix"
trap 'wineserver -k 2>/dev/null; rm -rf "$WORK"' EXIT
app="$WORK/Prüfplatz/Kravix Tool"
deploy "$app"
printf '[General]\nLanguage=Deutsch\nSound=0\n' >"$app/Kravix_Tool.ini"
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
until window=$(xdotool search --onlyvisible --name '^Kravix Tool$' 2>/dev/null | head -n 1) && [ -n "$window" ]; do
    i=$((i + 1))
    { [ $i -gt 600 ] || ! kill -0 $pid 2>/dev/null; } && give_up "the main window did not show"
    sleep 0.1
done
sleep 1
if [ "$MODE" = read ]; then
    # "Parameter lesen" (read parameter) at its place below the menu bar: the bus stays on.
    xdotool mousemove --window "$window" 455 691 click 1
    done_when='^KX_SC_GetParamValue(8'
else
    # "Dauerparametrierung Start" (permanent parametrisation start): the run goes on until
    # stopped, luminaire after luminaire.
    xdotool mousemove --window "$window" 666 655 click 1
    done_when='^KX_SC_WriteEepValues'
fi
i=0
until grep -q "$done_when" "$trace" 2>/dev/null; do
    i=$((i + 1))
    [ $i -gt 300 ] && give_up "$MODE did not run"
    sleep 0.1
done
sleep 1
# The bus is on now; the user logs off.
grep '^KX_SwitchStepUpConverter' "$trace" | tail -n 1 | grep -q '(1)' ||
    fail "the bus is not on, so the test shows nothing"
wineboot --end-session >"$WORK/wineboot.txt" 2>&1 &
i=0
while kill -0 $pid 2>/dev/null; do
    i=$((i + 1))
    [ $i -gt 300 ] && give_up "the program did not end with the session"
    sleep 0.1
done
check_trace_ends_with_the_bus_off "$trace"
grep -q '^Language=Deutsch' "$app/Kravix_Tool.ini" || fail "the language was not saved at the end"
finish "$WORK/out.txt" "$trace" "$WORK/wineboot.txt"
