#!/bin/sh
# Runs the real program beside the simulated box on a virtual X server, clicks "write parameter",
# confirms the message box, closes the program, and reads the row the write left in the default
# history database beside the INI file.
# usage: history_write.sh <bin dir>
set -u
. "$(dirname "$0")/x_server.sh"
if [ "${1:-}" != "--inner" ]; then
    command -v xvfb-run > /dev/null && command -v xdotool > /dev/null && command -v python3 > /dev/null ||
        { echo "needs xvfb-run, xdotool and python3"; exit 77; }
    on_x_server "$0" "$1"
fi
bin_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$bin_dir/KravixTool" "$bin_dir/libKravixDLL.so" "$work/"
printf '[General]\nLanguage=English\nSound=0\nStation=Smoke line\n' > "$work/Kravix_Tool.ini"
trace="$work/trace.txt"

QT_QPA_PLATFORM=xcb KRAVIX_SIM_TRACE="$trace" "$work/KravixTool" > "$work/out.txt" 2>&1 &
pid=$!
wait_for 'KX_GetBatteryVoltage'
sleep 1
window=$(xdotool search --onlyvisible --name '^Kravix Tool$' | head -n 1)
[ -n "$window" ] || fail "main window not found"
# The button lies at (369, 624) in the client area, 173 x 25, below the menu bar.
xdotool mousemove --window "$window" 455 660 click 1
wait_for 'KX_SC_WriteEepValues'
sleep 1
# The message box "ECG succesfully parameterized!" waits for its OK; without a window manager the
# keys go to the window under the pointer.
box=$(xdotool search --onlyvisible --name '^Kravix Tool$' | grep -v "^$window\$" | head -n 1)
[ -n "$box" ] || fail "message box not found"
xdotool mousemove --window "$box" 10 10 key Return
wait_for 'KX_Parametrisation_Blink_Success'
sleep 0.5
kill -TERM $pid
i=0
while kill -0 $pid 2>/dev/null; do
    i=$((i + 1))
    [ $i -gt 100 ] && fail "program did not close"
    sleep 0.1
done
wait $pid

python3 - "$work/KravixHistory.db" << 'PY' || fail "history row wrong"
import sqlite3, sys
rows = sqlite3.connect(sys.argv[1]).execute(
    "SELECT operation, station, gtin, serial, eeprom, result, message, verified FROM history"
).fetchall()
expected = [("write", "Smoke line", 4012345000016, None, "FE 7F 3F 00 00 00 00 00 40", 0,
             "ECG succesfully parameterized!", None)]
if rows != expected:
    print("rows:", rows)
    sys.exit(1)
PY
