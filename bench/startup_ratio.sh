#!/bin/sh
# Start-up against a bare Qt window of the same size, side by side on one virtual X server:
# 15 starts of each (the bare window, the bare window with one line of text, the program), taking
# turns; for each start the time from launch to a visible window and the process's peak memory
# (VmHWM) once the window has stood for a moment, so work deferred until after the window is
# shown counts too. Prints the medians and their ratios. Not a test: it asserts nothing.
# usage: startup_ratio.sh <bin dir> [starts]   (bin dir holds KravixTool, libKravixDLL.so and
#        bare_window, as a build with -DKX_BUILD_BENCHMARKS=ON leaves them)
set -eu
[ $# -ge 1 ] || { echo "usage: $0 <bin dir> [starts]"; exit 2; }
bin=$(cd "$1" && pwd)
starts=${2:-15}
command -v Xvfb > /dev/null || { echo "needs Xvfb (xvfb)"; exit 2; }
work=$(mktemp -d)
# An X server of its own, on a display number it picks itself (-displayfd), so that other
# virtual displays on the machine neither collide with it nor take it down.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3> "$work/display" 2> "$work/xvfb.log" &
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
display=$(cat "$work/display")
export DISPLAY=":$display"
for f in KravixTool libKravixDLL.so bare_window; do
    [ -x "$bin/$f" ] || [ -f "$bin/$f" ] || { echo "no $bin/$f"; exit 2; }
done
command -v xwininfo > /dev/null || { echo "needs xwininfo (x11-utils)"; exit 2; }
# The program runs portable in a folder of its own, on the simulated box, without sound.
cp "$bin/KravixTool" "$bin/libKravixDLL.so" "$work/"
printf '[General]\nLanguage=English\nSound=0\n' > "$work/Kravix_Tool.ini"
export QT_QPA_PLATFORM=xcb

now_us() { echo $(($(date +%s%N) / 1000)); }
# One start: prints "<microseconds to a visible window> <peak kB>".
measure() { # window name, command...
    name=$1
    shift
    start=$(now_us)
    "$@" > "$work/out.txt" 2>&1 &
    pid=$!
    until xwininfo -name "$name" 2> /dev/null | grep -q 'Map State: IsViewable'; do
        if ! kill -0 $pid 2> /dev/null; then
            status=0
            wait $pid || status=$?
            echo "$name ended early (status $status):" >&2
            cat "$work/xvfb.log" >&2
            cat "$work/out.txt" >&2
            exit 1
        fi
    done
    shown=$(now_us)
    sleep 1.5
    peak=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status")
    kill -TERM $pid
    wait $pid 2> /dev/null || true
    echo "$((shown - start)) $peak"
}
median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# The program's window size, for the bare window.
"$work/KravixTool" > /dev/null 2>&1 &
pid=$!
until xwininfo -name "Kravix Tool" 2> /dev/null | grep -q IsViewable; do sleep 0.05; done
size=$(xwininfo -name "Kravix Tool" | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w, h}')
kill -TERM $pid
wait $pid || true
# shellcheck disable=SC2086  # width and height
set -- $size

# The bare window, the same with one line of text (the first text loads fonts, FreeType and
# HarfBuzz, which the bare window never needs), and the program, taking turns.
i=0
while [ $i -lt "$starts" ]; do
    measure "Bare Window" "$bin/bare_window" "$1" "$2" >> "$work/bare.txt"
    measure "Bare Window" "$bin/bare_window" "$1" "$2" text >> "$work/text.txt"
    measure "Kravix Tool" "$work/KravixTool" >> "$work/program.txt"
    i=$((i + 1))
done
printf '%d starts each, window %dx%d, medians\n' "$starts" "$1" "$2"
printf '%-28s %10s %12s %8s %8s\n' "" "to window" "peak memory" "time" "memory"
for run in bare:"bare Qt window" text:"bare window, one text line" program:"Kravix Tool"; do
    file="$work/${run%%:*}.txt"
    ms=$(cut -d' ' -f1 "$file" | median)
    kb=$(cut -d' ' -f2 "$file" | median)
    [ "${run%%:*}" = bare ] && { bare_ms=$ms; bare_kb=$kb; }
    awk -v name="${run#*:}" -v t="$ms" -v m="$kb" -v bt="$bare_ms" -v bm="$bare_kb" 'BEGIN {
        printf "%-28s %8.1f ms %9.1f MB %7.2fx %7.2fx\n", name, t / 1000, m / 1024, t / bt, m / bm
    }'
done
echo "(the ratios are to the bare window; targets for the program: 1.20x time, 1.25x memory)"
