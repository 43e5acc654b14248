# Shared by the end-to-end checks under Wine: sourced with BUILD (the build folder) set.
#   deploy DIR            install the program with its simulated box into DIR, as a user gets it
#   run_deployed DIR ...  run DIR/KravixTool.exe under Wine with no DLL path of the build's
#   check_trace_ends_with_the_bus_off TRACE
set -u
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}
deploy() {
    cmake --install "$BUILD" --prefix "$1" >"$WORK/install.log" 2>&1 || { cat "$WORK/install.log"; exit 1; }
    printf '[General]\nLanguage=English\nSound=0\n' >"$1/Kravix_Tool.ini"
}
# No WINEPATH: the deployed folder must bring every DLL it needs.
run_deployed() {
    dir=$1
    shift
    KX_WINE_DEPLOYED=1 "$BUILD/wine-run.sh" "$dir/KravixTool.exe" "$@"
}
check_trace_ends_with_the_bus_off() {
    # The last call before the driver is let go switches the bus off; KX_DllFinish comes last, once.
    calls=$(grep -v '^#' "$1")
    echo "$calls" | tail -n 1 | grep -q '^KX_DllFinish' || fail "the trace does not end with KX_DllFinish"
    [ "$(echo "$calls" | grep -c '^KX_DllFinish')" -eq 1 ] || fail "KX_DllFinish not called exactly once"
    last=$(echo "$calls" | grep '^KX_SwitchStepUpConverter' | tail -n 1)
    [ -z "$last" ] || echo "$last" | grep -q '^KX_SwitchStepUpConverter(0)' ||
        fail "the bus is left on: $last"
}
finish() {
    if [ $failures -ne 0 ]; then
        for f in "$@"; do [ -f "$f" ] && { echo "--- $f"; cat "$f"; }; done
        exit 1
    fi
    exit 0
}
