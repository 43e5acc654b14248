#!/bin/sh
# Starts the real program headless beside the simulated box, waits until start-up has read the
# box's battery, asks it to close like a logout would, and checks the close ran in order.
# usage: smoke_test.sh <bin dir>
set -u
bin_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$bin_dir/KravixTool" "$bin_dir/libKravixDLL.so" "$work/"
printf '; written by the smoke test\n[General]\nLanguage=English\nSound=0\n' > "$work/Kravix_Tool.ini"
trace="$work/trace.txt"

QT_QPA_PLATFORM=offscreen KRAVIX_SIM_TRACE="$trace" "$work/KravixTool" > "$work/out.txt" 2>&1 &
pid=$!
i=0
until grep -q 'KX_GetBatteryVoltage' "$trace" 2>/dev/null; do
    i=$((i + 1))
    if [ $i -gt 200 ] || ! kill -0 $pid 2>/dev/null; then
        echo "program did not reach the battery reading"; cat "$work/out.txt"; cat "$trace" 2>/dev/null
        kill -9 $pid 2>/dev/null; exit 1
    fi
    sleep 0.1
done
sleep 0.5
# The audio libraries load with the signal sound's module at the first play, not at start-up;
# the program's pictures are read as PNG, so no image-format plug-in is loaded to identify them.
audio_at_start=$(grep -c 'libQt6Multimedia' "/proc/$pid/maps")
image_plugins_at_start=$(grep -c '/imageformats/' "/proc/$pid/maps")
kill -TERM $pid
i=0
while kill -0 $pid 2>/dev/null; do
    i=$((i + 1))
    if [ $i -gt 100 ]; then echo "program did not close"; kill -9 $pid; exit 1; fi
    sleep 0.1
done
wait $pid
status=$?
fail=0
[ $status -eq 0 ] || { echo "exit status $status"; fail=1; }
[ "$audio_at_start" -eq 0 ] || { echo "Qt Multimedia was loaded at start-up"; fail=1; }
[ "$image_plugins_at_start" -eq 0 ] || { echo "image-format plug-ins were loaded at start-up"; fail=1; }
for call in 'KX_SetPort2(1, 1) -> 0' 'KX_WIFI_Ping_Form(5000)' 'KX_WIFI_Connect_Form(1000)' \
            'KX_ReadTypeOfHW()' 'KX_ReadVersionFW()' 'KX_ReadSnr()' 'KX_GetBatteryVoltage()'; do
    grep -qF "$call" "$trace" || { echo "missing call: $call"; fail=1; }
done
tail -n 1 "$trace" | grep -q '^KX_DllFinish' || { echo "driver not released last"; fail=1; }
[ "$(grep -c '^KX_DllFinish' "$trace")" -eq 1 ] || { echo "driver released more than once"; fail=1; }
grep -q '^; written by the smoke test' "$work/Kravix_Tool.ini" || { echo "comment lost"; fail=1; }
grep -q '^Language=English' "$work/Kravix_Tool.ini" || { echo "language not stored"; fail=1; }
if [ $fail -ne 0 ]; then echo "--- trace"; cat "$trace"; echo "--- output"; cat "$work/out.txt"; fi
exit $fail
