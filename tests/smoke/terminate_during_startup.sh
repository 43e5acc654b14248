#!/bin/sh
# Sends the terminate signal a logout sends while the real program is still starting up (held
# inside its first driver call), on an X server, and checks that the program ends as soon as
# start-up is done: driver released once and last, language stored, and no window ever mapped.
# usage: terminate_during_startup.sh <bin dir>
# Exit 77 (skipped) when the X tools are missing.
set -u
bin_dir=$1
for tool in xvfb-run xev mkfifo; do
    command -v $tool >/dev/null 2>&1 || { echo "skipped: $tool not found"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$bin_dir/KravixTool" "$bin_dir/libKravixDLL.so" "$work/"
printf '[General]\nLanguage=English\nSound=0\n' > "$work/Kravix_Tool.ini"

cat > "$work/run.sh" <<'EOF'
#!/bin/sh
# Runs inside xvfb-run, in the work folder.
set -u
cd "$(dirname "$0")"
xev -root -event substructure > xev.txt 2>&1 &
xev_pid=$!
sleep 0.5

# The simulated box writes its trace into a pipe that is already full, so the program's first
# driver call blocks until the pipe is read: start-up is held there for as long as needed.
mkfifo trace.fifo
exec 3<>trace.fifo
timeout 5 sh -c "yes '#' | head -c 65536" >&3  # a pipe may hold less: full is full

QT_QPA_PLATFORM=xcb KRAVIX_SIM_TRACE="$PWD/trace.fifo" ./KravixTool > out.txt 2>&1 &
pid=$!
i=0
until ls -l /proc/$pid/fd 2>/dev/null | grep -q trace.fifo; do
    i=$((i + 1))
    if [ $i -gt 300 ] || ! kill -0 $pid 2>/dev/null; then
        echo "program did not reach its first driver call"; kill -9 $pid 2>/dev/null; exit 1
    fi
    sleep 0.1
done
sleep 0.3
kill -TERM $pid
sleep 0.3
cat trace.fifo > trace.txt 3<&- &
exec 3<&-
i=0
while kill -0 $pid 2>/dev/null; do
    i=$((i + 1))
    if [ $i -gt 150 ]; then echo "program did not end"; kill -9 $pid; exit 1; fi
    sleep 0.1
done
wait $pid
echo $? > status.txt
sleep 0.3
kill $xev_pid 2>/dev/null
wait
EOF
chmod +x "$work/run.sh"
# Two servers started at once may pick the same display, and a server that lost that race can
# leave xvfb-run waiting: bound each attempt and try again.
for attempt in 1 2 3; do
    rm -f "$work/status.txt" "$work/trace.fifo" "$work/xev.txt"
    printf '[General]\nLanguage=English\nSound=0\n' > "$work/Kravix_Tool.ini"
    timeout -k 5 60 xvfb-run -a -s "-screen 0 1280x1024x24" "$work/run.sh" > "$work/xvfb.txt" 2>&1
    status=$?
    [ $status -eq 124 ] || [ $status -eq 137 ] && { echo "attempt $attempt: no end within 60 s"; continue; }
    grep -q "Xvfb failed to start" "$work/xvfb.txt" && { echo "attempt $attempt: no X server"; continue; }
    break
done
cat "$work/xvfb.txt"
[ $status -eq 0 ] || { cat "$work/out.txt" 2>/dev/null; exit 1; }

trace="$work/trace.txt"
calls=$(grep -v '^#' "$trace")
fail=0
[ "$(cat "$work/status.txt")" = 0 ] || { echo "exit status $(cat "$work/status.txt")"; fail=1; }
grep -q 'KX_GetBatteryVoltage() -> 7200' "$trace" || { echo "start-up did not run to its end"; fail=1; }
[ "$(echo "$calls" | tail -n 1)" = 'KX_DllFinish() -> 0' ] || { echo "driver not released last"; fail=1; }
[ "$(echo "$calls" | grep -c '^KX_DllFinish')" -eq 1 ] || { echo "driver not released once"; fail=1; }
echo "$calls" | grep -q 'KX_SwitchStepUpConverter' && { echo "the bus was touched"; fail=1; }
echo "$calls" | grep -q -- '-> -6$' && { echo "calls after the driver was released"; fail=1; }
grep -q '^Language=English' "$work/Kravix_Tool.ini" || { echo "language not stored"; fail=1; }
# The listener saw the program's windows being created, but none was ever shown.
grep -q 'CreateNotify' "$work/xev.txt" || { echo "window listener saw nothing"; fail=1; }
if grep -q 'MapNotify' "$work/xev.txt"; then echo "a window was shown"; fail=1; fi
if [ $fail -ne 0 ]; then
    echo "--- trace"; echo "$calls"; echo "--- output"; cat "$work/out.txt"
    echo "--- windows"; grep -A1 -E 'CreateNotify|MapNotify' "$work/xev.txt"
fi
exit $fail
