#!/bin/sh
# Retakes the pictures of the user guides: starts the program of a build beside the simulated
# service box under Xvfb, selects the timer mode, sets the four times and captures the window, then
# opens File > Whole year… at London and captures that window, once in English and once in German.
# usage: docs/take_screenshots.sh [build dir]      (needs xvfb, xauth, x11-utils, xdotool, imagemagick)
set -e
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
for tool in xvfb-run xdpyinfo xwininfo xdotool import; do
    command -v $tool >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build/bin/KravixTool" "$build/bin/libKravixDLL.so" "$work/"

cat > "$work/capture.sh" <<'INNER'
#!/bin/sh
# Runs inside xvfb-run: $1 and $2 are the pictures to write (main window, whole year). No window
# manager, so no title bar.
cd "$(dirname "$0")"
for i in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.2; done
./KravixTool &
pid=$!
for i in $(seq 1 50); do xwininfo -name "Kravix Tool" >/dev/null 2>&1 && break; sleep 0.2; done
sleep 2
# The window is centred on the screen: positions below are relative to its top-left corner.
wid=$(xdotool search --name "^Kravix Tool$" | head -n 1)
xdotool mousemove --window "$wid" 72 371 click 1   # Reduction by Timer
sleep 1
drag() {
    xdotool mousemove --window "$wid" 103 "$1" mousedown 1; sleep 0.2
    xdotool mousemove --window "$wid" "$2" "$1"; sleep 0.2; xdotool mouseup 1; sleep 0.5
}
drag 461 174   # reduction 1 start
drag 526 245   # reduction 1 end
drag 589 146   # reduction 2 start
drag 653 188   # reduction 2 end
sleep 1
import -window "Kravix Tool" -strip "$1"
# File > Whole year…: the fourth entry of the first menu.
xdotool mousemove --window "$wid" 18 10 click 1; sleep 0.5
xdotool key Down Down Down Down Return; sleep 2
year=$(xdotool search --name "^(Whole year|Ganzes Jahr)$" | head -n 1)
# Point at a night in December for its times.
xdotool mousemove --window "$year" 985 300; sleep 1
import -window "$year" -strip "$2"
kill $pid
wait $pid || true
INNER
chmod +x "$work/capture.sh"

for language in English Deutsch; do
    printf '[General]\nLanguage=%s\nYearPlace=London\nYearLatitude=51.5083\nYearLongitude=-0.1253\nYearTimeZone=Europe/London\n' \
        "$language" > "$work/Kravix_Tool.ini"
    name=main_window.png year=year_view.png
    [ "$language" = Deutsch ] && name=main_window_ger.png year=year_view_ger.png
    xvfb-run -a -s "-screen 0 1280x1024x24" "$work/capture.sh" "$here/images/$name" \
        "$here/images/$year"
    echo "$here/images/$name $here/images/$year"
done
