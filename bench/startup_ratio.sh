#!/bin/sh
# Start-up against a bare Qt window of the same size showing one line of text, side by side on
# one virtual X server: 15 starts of each (the bare window with one line of text, the program,
# and for comparison the bare window without text), taking turns. Each start is timed by
# start_to_visible on the X server's own events: from launch to the VisibilityNotify of the
# window; the process's peak memory (VmHWM) is read once the window has stood for 1.5 s, so work
# deferred until after the window is shown counts too. Prints the medians and their ratios to the
# window with one line of text. Not a test: it asserts nothing.
# usage: startup_ratio.sh <bin dir> [starts] [core]   (bin dir holds KravixTool, libKravixDLL.so,
#        bare_window and start_to_visible, as a build with -DKX_BUILD_BENCHMARKS=ON leaves them;
#        core: every start is pinned to this processor core, the X server to the next)
set -eu
[ $# -ge 1 ] || { echo "usage: $0 <bin dir> [starts] [core]"; exit 2; }
bin=$(cd "$1" && pwd)
starts=${2:-15}
core=${3:-}
command -v Xvfb > /dev/null || { echo "needs Xvfb (xvfb)"; exit 2; }
command -v xwininfo > /dev/null || { echo "needs xwininfo (x11-utils)"; exit 2; }
for f in KravixTool libKravixDLL.so bare_window start_to_visible; do
    [ -f "$bin/$f" ] || { echo "no $bin/$f"; exit 2; }
done
pin=""
xpin=""
if [ -n "$core" ] && command -v taskset > /dev/null; then
    pin="taskset -c $core"
    xpin="taskset -c $(((core + 1) % $(nproc)))"
fi
work=$(mktemp -d)
# An X server of its own, on a display number it picks itself (-displayfd), so that other
# virtual displays on the machine neither collide with it nor take it down.
# shellcheck disable=SC2086  # the pinning command, if any
$xpin Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3> "$work/display" 2> "$work/xvfb.log" &
xvfb=$!
trap 'kill $xvfb 2> /dev/null; rm -rf "$work"' EXIT
i=0
until [ -s "$work/display" ]; do
    i=$((i + 1))
    if [ $i -gt 100 ] || ! kill -0 $xvfb 2> /dev/null; then
        echo "Xvfb did not start:" >&2
        cat "$work/xvfb.log" >&2
        exit 1
    fi
    sleep 0.1
done
export DISPLAY=":$(cat "$work/display")"
# The program runs portable in a folder of its own, on the simulated box, without sound.
cp "$bin/KravixTool" "$bin/libKravixDLL.so" "$work/"
printf '[General]\nLanguage=English\nSound=0\n' > "$work/Kravix_Tool.ini"
export QT_QPA_PLATFORM=xcb
# A runtime folder of its own, as a desktop session has one.
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"

# One start: "<microseconds to the visible window> <peak kB>".
measure() { # window name, command...
    name=$1
    shift
    # shellcheck disable=SC2086  # the pinning command, if any
    $pin "$bin/start_to_visible" "$name" 1500 "$@"
}
median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# The program's window size, for the bare window (read once, not timed).
"$work/KravixTool" > /dev/null 2>&1 &
pid=$!
until xwininfo -name "Kravix Tool" 2> /dev/null | grep -q IsViewable; do sleep 0.05; done
size=$(xwininfo -name "Kravix Tool" | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w, h}')
kill -TERM $pid
wait $pid || true
# shellcheck disable=SC2086  # width and height
set -- $size

i=0
while [ $i -lt "$starts" ]; do
    measure "Bare Window" "$bin/bare_window" "$1" "$2" text >> "$work/text.txt"
    measure "Kravix Tool" "$work/KravixTool" >> "$work/program.txt"
    measure "Bare Window" "$bin/bare_window" "$1" "$2" >> "$work/bare.txt"
    i=$((i + 1))
done
printf '%d starts each, window %dx%d, medians%s; load average %s\n' "$starts" "$1" "$2" \
    "${core:+, pinned to core $core}" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-28s %10s %12s %8s %8s\n' "" "to visible" "peak memory" "time" "memory"
for run in text:"bare window, one text line" program:"Kravix Tool" bare:"bare window, empty"; do
    file="$work/${run%%:*}.txt"
    ms=$(cut -d' ' -f1 "$file" | median)
    kb=$(cut -d' ' -f2 "$file" | median)
    [ "${run%%:*}" = text ] && { text_ms=$ms; text_kb=$kb; }
    awk -v name="${run#*:}" -v t="$ms" -v m="$kb" -v bt="$text_ms" -v bm="$text_kb" 'BEGIN {
        printf "%-28s %8.1f ms %9.1f MB %7.2fx %7.2fx\n", name, t / 1000, m / 1024, t / bt, m / bm
    }'
done
echo "(the ratios are to the window with one line of text; targets for the program: 1.15x time, 1.20x memory)"
