#!/bin/sh
# A KravixDLL.dll of the other bitness beside the program (the simulated box built for the other
# architecture): the command line ends with exit 4 and says which is which and what to install;
# the library is never loaded, so its trace stays empty.
#   library_bitness.sh BUILD_DIR OTHER_KRAVIXDLL PROFILE.xml LIBRARY_BITS PROGRAM_BITS
BUILD=$1
OTHER=$2
PROFILE=$3
LIBRARY_BITS=$4
PROGRAM_BITS=$5
[ -f "$OTHER" ] || { echo "no $LIBRARY_BITS-bit KravixDLL.dll at $OTHER: build the other architecture first"; exit 77; }
. "$(dirname "$0")/common.sh"
app="$WORK/Kravix Tool"
deploy "$app"
cp "$OTHER" "$app/KravixDLL.dll"
cp "$PROFILE" "$WORK/profile.xml"
trace=$WORK/trace.txt
KRAVIX_SIM_TRACE="$trace" run_deployed "$app" --write "$WORK/profile.xml" >"$WORK/out.txt" 2>&1
status=$?
[ $status -eq 4 ] || fail "exit status $status, not 4 (no box)"
expected="KravixDLL.dll is a $LIBRARY_BITS-bit library; this Kravix Tool is $PROGRAM_BITS-bit: install the $LIBRARY_BITS-bit Kravix Tool"
grep -qF "$expected" "$WORK/out.txt" || fail "the message is not: $expected"
[ ! -s "$trace" ] || fail "the library of the other bitness was loaded and called"
finish "$WORK/out.txt"
