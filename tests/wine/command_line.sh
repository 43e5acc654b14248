#!/bin/sh
# The real KravixTool.exe under Wine, from a folder installed as a user gets it (no build paths):
# --version, then --write of a profile through the simulated KravixDLL.dll, whose trace must show
# the write, the bus switched off and the driver let go.
#   command_line.sh BUILD_DIR PROFILE.xml VERSION
BUILD=$1
PROFILE=$2
VERSION=$3
. "$(dirname "$0")/common.sh"
app="$WORK/Kravix Tool"
deploy "$app"
run_deployed "$app" --version >"$WORK/version.txt" 2>&1 || fail "--version exit status $?"
head -n 1 "$WORK/version.txt" | tr -d '\r' | grep -qx "KravixTool $VERSION" ||
    fail "--version does not say KravixTool $VERSION"
cp "$PROFILE" "$WORK/profile.xml"
trace=$WORK/trace.txt
KRAVIX_SIM_TRACE="$trace" run_deployed "$app" --write "$WORK/profile.xml" >"$WORK/write.txt" 2>&1
status=$?
[ $status -eq 0 ] || fail "--write exit status $status"
grep -q '^KX_SC_WriteEepValues(.*) -> 0' "$trace" || fail "no successful KX_SC_WriteEepValues in the trace"
grep -q '^KX_Parametrisation_Blink_Success' "$trace" || fail "the success is not blinked"
check_trace_ends_with_the_bus_off "$trace"
finish "$WORK/version.txt" "$WORK/write.txt" "$trace"
