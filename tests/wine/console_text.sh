#!/bin/sh
# The console twin in a real console (Wine makes one of a terminal): its lines reach the console
# as the user reads them, "Jürgen" with its ü whatever the console's code page, and its exit
# status is the command line's.
#   console_text.sh BUILD_DIR
BUILD=$1
command -v script >/dev/null || { echo "needs script (util-linux)"; exit 77; }
. "$(dirname "$0")/common.sh"
app="$WORK/Kravix Tool"
deploy "$app"
missing="$WORK/Jürgen/Profil für Halle.xml"
# script gives the program a terminal; Wine's console writes it in the terminal's UTF-8.
LANG=C.UTF-8 script -qec "KX_WINE_DEPLOYED=1 '$BUILD/wine-run.sh' '$app/KravixToolCli.exe' --write '$missing'" \
    /dev/null >"$WORK/console.txt" 2>&1
status=$?
[ $status -eq 3 ] || fail "exit status $status, not 3 (file error)"
grep -qF "KravixTool: $missing: no such file" "$WORK/console.txt" ||
    fail "the console does not show \"$missing\" as it is"
finish "$WORK/console.txt"
