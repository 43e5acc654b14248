#!/bin/sh
# Ctrl+C in the console a production run was started from: the console twin KravixToolCli.exe
# under Wine, sent SIGINT (Wine's Ctrl+C), stops the run before the next luminaire with the bus
# off and the driver let go, exit 10, and the report keeps every luminaire written.
#   console_stop.sh BUILD_DIR PROFILE.xml
BUILD=$1
PROFILE=$2
. "$(dirname "$0")/common.sh"
app="$WORK/Kravix Tool"
deploy "$app"
[ -f "$app/KravixToolCli.exe" ] || { fail "KravixToolCli.exe is not installed"; finish; }
cp "$PROFILE" "$WORK/profile.xml"
trace=$WORK/trace.txt
report=$WORK/report.txt
# The simulated line's default: luminaires without end, so only the stop ends the run.
KRAVIX_SIM_TRACE="$trace" KX_WINE_DEPLOYED=1 \
    "$BUILD/wine-run.sh" "$app/KravixToolCli.exe" --production "$WORK/profile.xml" \
    --report "$report" >"$WORK/out.txt" 2>"$WORK/err.txt" &
pid=$!
i=0
until [ -s "$report" ]; do
    i=$((i + 1))
    { [ $i -gt 600 ] || ! kill -0 $pid 2>/dev/null; } && { fail "no luminaire was written"; kill -9 $pid; finish "$WORK/err.txt"; }
    sleep 0.1
done
# SIGINT is what Wine turns into the console's Ctrl+C; it goes to the program's own process, not
# to the start.exe wine started it through.
program=$(pgrep -f 'KravixToolCli.exe --production' | while read -r p; do
    case "$(tr '\0' ' ' <"/proc/$p/cmdline" 2>/dev/null)" in
        *start.exe*) ;;
        *"$report"*) echo "$p" ;;
    esac
done | head -n 1)
[ -n "$program" ] || { fail "the program's process was not found"; kill -9 $pid; finish "$WORK/err.txt"; }
kill -INT "$program"
wait $pid
status=$?
[ $status -eq 10 ] || fail "exit status $status after Ctrl+C, not 10 (interrupted)"
check_trace_ends_with_the_bus_off "$trace"
written=$(grep -c '^KX_SC_WriteEepValues(.*) -> 0' "$trace")
lines=$(grep -c . "$report")
[ "$written" -eq "$lines" ] || fail "$written luminaires written, $lines report lines"
grep -q 'interrupted' "$WORK/err.txt" "$WORK/out.txt" || fail "the run's end does not say interrupted"
finish "$WORK/out.txt" "$WORK/err.txt" "$trace" "$report"
