#!/bin/sh
# Runs the real program beside the simulated box on a virtual X server with its own session and
# accessibility bus, and reads it as a screen reader does (screen_reader.py).
# usage: screen_reader.sh <bin dir>
set -u
here=$(dirname "$0")
if [ "${1:-}" != "--inner" ]; then
    command -v xvfb-run > /dev/null && command -v dbus-run-session > /dev/null &&
        /usr/bin/python3 -c "import pyatspi" 2> /dev/null ||
        { echo "needs xvfb-run, dbus-run-session and python3-pyatspi"; exit 77; }
    for attempt in 1 2 3; do
        out=$(xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- sh "$0" --inner "$1" 2>&1)
        status=$?
        case "$out" in *"Xvfb failed to start"*) continue ;; esac
        break
    done
    echo "$out" | grep -v '^dbus-daemon\|SpiRegistry'
    exit $status
fi
bin_dir=$2
work=$(mktemp -d)
cp "$bin_dir/KravixTool" "$bin_dir/libKravixDLL.so" "$work/"
printf '[General]\nLanguage=English\nSound=0\n' > "$work/Kravix_Tool.ini"
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb "$work/KravixTool" > "$work/out.txt" 2>&1 &
pid=$!
# Without a window manager nothing gives the window the keyboard: given as a click would.
if command -v xdotool > /dev/null; then
    i=0
    until window=$(xdotool search --onlyvisible --name '^Kravix Tool$' 2> /dev/null | head -n 1) &&
        [ -n "$window" ] || [ $i -gt 100 ]; do i=$((i + 1)); sleep 0.1; done
    [ -n "$window" ] && xdotool windowfocus --sync "$window" 2> /dev/null
fi
/usr/bin/python3 "$here/screen_reader.py"
status=$?
kill -TERM $pid 2> /dev/null
i=0
while kill -0 $pid 2> /dev/null && [ $i -lt 100 ]; do i=$((i + 1)); sleep 0.1; done
kill -9 $pid 2> /dev/null
[ $status -eq 0 ] || { echo "--- program output"; cat "$work/out.txt"; }
rm -rf "$work"
exit $status
