#!/bin/sh
# The installed folder brings every DLL its programs and plug-ins import, except Windows' own:
# packaging/windows/RuntimeFiles.cmake lists them, and this keeps that list true.
#   deployed_dlls.sh BUILD_DIR OBJDUMP WINE_SYSTEM_DLL_DIR
BUILD=$1
OBJDUMP=$2
SYSTEM=$3
. "$(dirname "$0")/common.sh"
app="$WORK/Kravix Tool"
deploy "$app"
ls "$app" | tr A-Z a-z >"$WORK/beside.txt"
ls "$SYSTEM" | tr A-Z a-z >"$WORK/system.txt"
[ -s "$WORK/system.txt" ] || { echo "no Windows system DLLs in $SYSTEM"; exit 1; }
find "$app" -iname '*.exe' -o -iname '*.dll' | sort >"$WORK/binaries.txt"
[ "$(wc -l <"$WORK/binaries.txt")" -gt 5 ] || fail "hardly anything installed"
while read -r binary; do
    for dll in $("$OBJDUMP" -p "$binary" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr A-Z a-z); do
        case $dll in api-ms-win-* | ext-ms-win-*) continue ;; esac  # API sets: Windows resolves them
        grep -qxF "$dll" "$WORK/beside.txt" || grep -qxF "$dll" "$WORK/system.txt" ||
            fail "${binary#"$app"/} imports $dll, which is not in the folder"
    done
done <"$WORK/binaries.txt"
finish
