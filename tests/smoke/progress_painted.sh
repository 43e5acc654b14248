#!/bin/sh
# The real window on a virtual X server while the box works: with every ECG call taking 2 s on
# the simulated bus, "write parameter" is clicked and the window's pixels are grabbed during the
# GTIN reading and during the write. Status panel 7 must show each step's text by then, painted
# while the call runs, and the two pictures must differ there.
# usage: progress_painted.sh <bin dir>
set -u
. "$(dirname "$0")/x_server.sh"
if [ "${1:-}" != "--inner" ]; then
    for tool in xvfb-run xdotool import convert; do
        command -v $tool > /dev/null || { echo "needs $tool"; exit 77; }
    done
    on_x_server "$0" "$1"
fi
bin_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$bin_dir/KravixTool" "$bin_dir/libKravixDLL.so" "$work/"
printf '[General]\nLanguage=English\nSound=0\n' > "$work/Kravix_Tool.ini"
printf '[Sim]\nTrace=trace.txt\nEcgCallMilliseconds=2000\n' > "$work/KravixSim.ini"
trace="$work/trace.txt"

QT_QPA_PLATFORM=xcb KRAVIX_SIM_SCENARIO="$work/KravixSim.ini" "$work/KravixTool" \
    > "$work/out.txt" 2>&1 &
pid=$!
# Panel 7's text as dark pixels: the panel lies right of panels 0 to 6 (595 pixels) in the
# status bar, the bottom 19 pixels of the window.
panel_ink() {
    height=$(convert "$1" -format '%h' info:)
    convert "$1" -crop "130x15+598+$((height - 17))" +repage -colorspace Gray -threshold 50% \
        -format '%[fx:int(w*h*(1-mean))]' info:
}
wait_for 'KX_GetBatteryVoltage'
sleep 1
window=$(xdotool search --onlyvisible --name '^Kravix Tool$' | head -n 1)
[ -n "$window" ] || fail "main window not found"
import -window "$window" "$work/before.png" || fail "no picture before the click"
# The button lies at (369, 624) in the client area, 173 x 25, below the menu bar.
xdotool mousemove --window "$window" 455 660 click 1
# The GTIN reading has begun when the bus is on; it takes 2 s, the write after it 2 s more.
wait_for 'KX_SwitchStepUpConverter(1)'
sleep 1
import -window "$window" "$work/gtin.png" || fail "no picture during the GTIN reading"
grep -qF 'KX_SC_ReadGTIN' "$trace" && fail "the GTIN reading ended before the picture"
wait_for 'KX_SC_ReadGTIN'
sleep 1
import -window "$window" "$work/write.png" || fail "no picture during the write"
grep -qF 'KX_SC_WriteEepValues' "$trace" && fail "the write ended before the picture"
wait_for 'KX_SC_WriteEepValues'

before=$(panel_ink "$work/before.png")
gtin=$(panel_ink "$work/gtin.png")
write=$(panel_ink "$work/write.png")
differ=$(compare -metric AE -crop "130x15+598+$(($(convert "$work/gtin.png" -format '%h' info:) - 17))" \
    "$work/gtin.png" "$work/write.png" null: 2>&1 | cut -d' ' -f1)
status=0
[ "$before" -lt 5 ] || { echo "panel 7 not empty before the click ($before dark pixels)"; status=1; }
[ "$gtin" -ge 20 ] || { echo "no progress text painted during the GTIN reading ($gtin)"; status=1; }
[ "$write" -ge 20 ] || { echo "no progress text painted during the write ($write)"; status=1; }
[ "${differ%%.*}" -ge 20 ] 2>/dev/null ||
    { echo "panel 7 did not change between the steps ($differ)"; status=1; }
kill -TERM $pid
i=0
while kill -0 $pid 2>/dev/null; do
    i=$((i + 1))
    [ $i -gt 100 ] && fail "program did not close"
    sleep 0.1
done
wait $pid
tail -n 1 "$trace" | grep -q '^KX_DllFinish' || { echo "driver not released last"; status=1; }
[ $status -eq 0 ] || fail "panel 7: before $before, GTIN $gtin, write $write, differing $differ"
exit 0
