#!/bin/sh
# The NSIS installer under Wine, silently as an administrator's deployment runs it: it installs
# into Program Files (the 32-bit program into Program Files (x86)) with a Start-menu entry, an
# Add/Remove Programs entry and "Open with" for profile files, leaves the simulated box out
# unless picked; the installed program writes through a KravixDLL.dll put into its folder, as an
# administrator puts the real one, and keeps its INI and history in the user's folder; a silent
# uninstall removes every file it installed and keeps the user's.
#   installer.sh BUILD_DIR PROFILE.xml win64|win32 VERSION
BUILD=$1
PROFILE=$2
BITS=$3
VERSION=$4
installer=$BUILD/kravix-tool-$VERSION-$BITS.exe
[ -f "$installer" ] || { echo "no installer: made by scripts/build-windows.sh --package (cpack)"; exit 77; }
. "$(dirname "$0")/common.sh"
# A prefix of its own, made afresh: nothing left from an earlier installation.
export WINEPREFIX="$WORK/prefix"
trap 'wineserver -k 2>/dev/null; rm -rf "$WORK"' EXIT
wine() { "$BUILD/wine-run.sh" "$@"; }
wine "$installer" /S >"$WORK/install.txt" 2>&1 || fail "the installer's exit status is $?"
wineserver -w
if [ "$BITS" = win64 ]; then programs="Program Files"; else programs="Program Files (x86)"; fi
dir="$WINEPREFIX/drive_c/$programs/Kravix Tool"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
[ "$BITS" = win64 ] && key='HKLM\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall'
[ -f "$dir/KravixTool.exe" ] || { fail "KravixTool.exe not installed in $programs"; finish "$WORK/install.txt"; }
(cd "$dir" && find . -type f | sort) >"$WORK/installed.txt"
for f in KravixTool.exe Uninstall.exe KravixTool_en.pdf KravixTool_ger.pdf Qt6Core.dll platforms/qwindows.dll; do
    grep -qxF "./$f" "$WORK/installed.txt" || fail "$f not installed"
done
grep -qix './KravixDLL.dll' "$WORK/installed.txt" && fail "the simulated box was installed without being picked"
find "$WINEPREFIX/drive_c" -path '*Start Menu*' -name 'Kravix Tool.lnk' | grep -q . || fail "no Start-menu entry"
wine reg query "$key" /s 2>/dev/null | tr -d '\r' | grep -q 'UninstallString.*Uninstall.exe' ||
    fail "no Add/Remove Programs entry"
wine reg query 'HKLM\Software\Classes\Applications\KravixTool.exe\shell\open\command' 2>/dev/null | tr -d '\r' |
    grep -q 'KravixTool.exe" "%1"' || fail "no \"Open with\" entry for profile files"

# The place for the maker's KravixDLL.dll: the program's folder.
cp "$BUILD/bin/KravixDLL.dll" "$dir/"
cp "$PROFILE" "$WORK/profile.xml"
trace=$WORK/trace.txt
KRAVIX_SIM_TRACE="$trace" KX_WINE_DEPLOYED=1 wine "$dir/KravixTool.exe" --write "$WORK/profile.xml" >"$WORK/write.txt" 2>&1 ||
    fail "the installed program's --write exit status is $?"
grep -q '^KX_SC_WriteEepValues(.*) -> 0' "$trace" 2>/dev/null || fail "the installed program wrote nothing through the box"
check_trace_ends_with_the_bus_off "$trace"
user_files=$(find "$WINEPREFIX/drive_c/users" -path '*AppData/Local/kravix-tool/*' -type f | sort)
[ -n "$user_files" ] || fail "the installed program kept nothing in %LOCALAPPDATA%\\kravix-tool"
wineserver -w
(cd "$dir" && find . -type f | sort) | grep -vxF -f "$WORK/installed.txt" | grep -vix './KravixDLL.dll' >"$WORK/new.txt"
[ -s "$WORK/new.txt" ] && fail "the installed program wrote into its own folder: $(cat "$WORK/new.txt")"

wine "$dir/Uninstall.exe" /S >"$WORK/uninstall.txt" 2>&1 || fail "the uninstaller's exit status is $?"
wineserver -w
left=$( (cd "$dir" 2>/dev/null && find . -type f) | grep -vix './KravixDLL.dll')
[ -z "$left" ] || fail "left after uninstalling: $left"
find "$WINEPREFIX/drive_c" -path '*Start Menu*' -name 'Kravix Tool*' | grep -q . && fail "Start-menu entry left"
wine reg query 'HKLM\Software\Classes\Applications\KravixTool.exe' >/dev/null 2>&1 && fail "\"Open with\" entry left"
wine reg query "$key" /s 2>/dev/null | tr -d '\r' | grep -q 'Kravix Tool' && fail "Add/Remove Programs entry left"
for f in $user_files; do [ -f "$f" ] || fail "the user's $f was removed"; done
finish "$WORK/install.txt" "$WORK/write.txt" "$WORK/uninstall.txt" "$trace"
