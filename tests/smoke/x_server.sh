# Sourced by the smoke tests that drive the real window on a virtual X server.

# on_x_server SCRIPT ARGS...: runs "SCRIPT --inner ARGS..." under xvfb-run and exits with its
# status. Two servers started at once may pick the same display: it tries again.
on_x_server() {
    script=$1
    shift
    for attempt in 1 2 3; do
        out=$(xvfb-run -a -s "-screen 0 1280x1024x24" sh "$script" --inner "$@" 2>&1)
        status=$?
        case "$out" in *"Xvfb failed to start"*) continue ;; esac
        break
    done
    echo "$out"
    exit $status
}

# With $trace, $work and $pid set: fail TEXT ends the test, showing the trace and the output;
# wait_for LINE waits up to 15 s for a line of the trace.
fail() {
    echo "$1"; echo "--- trace"; cat "$trace" 2>/dev/null; echo "--- output"; cat "$work/out.txt"
    kill -9 $pid 2>/dev/null; exit 1
}
wait_for() {
    i=0
    until grep -qF "$1" "$trace" 2>/dev/null; do
        i=$((i + 1))
        if [ $i -gt 300 ] || ! kill -0 $pid 2>/dev/null; then fail "no $1 in the trace"; fi
        sleep 0.05
    done
}
