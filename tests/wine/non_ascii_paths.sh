#!/bin/sh
# Every file the command line reads or writes under names with letters beyond ASCII: the program
# installed in "Prüfplatz", the user's files in "Jürgen" (a profile "Profil für Halle 3.xml",
# the values read back, a production report), its history database beside it (portable).
#   non_ascii_paths.sh BUILD_DIR PROFILE.xml
BUILD=$1
PROFILE=$2
. "$(dirname "$0")/common.sh"
app="$WORK/Prüfplatz/Kravix Tool"
deploy "$app"
user="$WORK/Jürgen"
mkdir -p "$user"
profile="$user/Profil für Halle 3.xml"
cp "$PROFILE" "$profile"
trace=$WORK/trace.txt
run() { KRAVIX_SIM_TRACE="$trace" run_deployed "$app" "$@" >>"$WORK/out.txt" 2>&1; }
run --write "$profile" || fail "--write of \"$profile\": exit status $?"
grep -q '^KX_SC_WriteEepValues(.*) -> 0' "$trace" || fail "the profile was not written"
run --read "$user/gelesen äöü.xml" || fail "--read: exit status $?"
grep -q '<AT90PWM316_DataSet' "$user/gelesen äöü.xml" 2>/dev/null || fail "the values read were not saved"
run --production "$profile" --report "$user/Bericht März.txt" --max-luminaires 2 ||
    fail "--production: exit status $?"
[ "$(grep -c . "$user/Bericht März.txt" 2>/dev/null)" = 2 ] || fail "the report lacks its two lines"
[ -s "$app/KravixHistory.db" ] || fail "no history database beside the program in $app"
# The program's messages name such a file as it is.
run --write "$user/fehlt ß.xml"
grep -q 'fehlt ß.xml' "$WORK/out.txt" || fail "the message does not name \"fehlt ß.xml\""
finish "$WORK/out.txt" "$trace"
