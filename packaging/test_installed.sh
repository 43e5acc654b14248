#!/bin/sh
# Installs the build into a temporary prefix (`cmake --install`, every component), checks what a
# desktop finds there (desktop entry, metainfo, icons, guides) with the desktop's own validators,
# then starts the installed program headless and checks that it loaded the simulated box from the
# installed driver folder, kept its configuration in the user's folder and wrote nothing into the
# installation.
# usage: test_installed.sh <build dir> <application id> guides|no-guides <icon size>...
set -u
build=$1 id=$2 guides=$3
shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail=0
problem() { echo "FAIL: $*"; fail=1; }

cmake --install "$build" --prefix "$prefix" > "$work/install.txt" 2>&1 ||
    { cat "$work/install.txt"; echo "cmake --install failed"; exit 1; }

program=$prefix/bin/KravixTool
driver=$(find "$prefix/lib" -path '*/kravix-tool/libKravixDLL.so')
[ -x "$program" ] || problem "no program at bin/KravixTool"
[ -n "$driver" ] || problem "no simulated box under lib/*/kravix-tool"
[ -e "$prefix/bin/libKravixDLL.so" ] && problem "the simulated box lies beside the installed program"
if [ "$guides" = guides ]; then
    for g in KravixTool_en.pdf KravixTool_ger.pdf; do
        [ -s "$prefix/share/doc/kravix-tool/$g" ] || problem "no guide share/doc/kravix-tool/$g"
    done
fi
desktop=$prefix/share/applications/$id.desktop
metainfo=$prefix/share/metainfo/$id.metainfo.xml
desktop-file-validate "$desktop" || problem "desktop entry invalid"
appstreamcli validate --no-net "$metainfo" > "$work/appstream.txt" 2>&1 ||
    { cat "$work/appstream.txt"; problem "metainfo invalid"; }
grep -qx "Icon=$id" "$desktop" || problem "desktop entry names another icon"
grep -qx "Exec=KravixTool" "$desktop" || problem "desktop entry starts another program"
for size in "$@"; do
    png=$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png
    # Width and height are the big-endian words at bytes 16 and 20 of a PNG.
    dims=$(od -An -tu1 -j16 -N8 "$png" 2>/dev/null | awk '{print $3*256+$4 "x" $7*256+$8}')
    [ "$dims" = "${size}x${size}" ] || problem "icon $png is '$dims', not ${size}x${size}"
done
grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/$id.svg" || problem "no scalable icon"

# Start it the way the desktop entry does, as root: a writable /usr/bin must not become the
# program's configuration folder.
find "$prefix" | sort > "$work/before.txt"
home=$work/home
mkdir -p "$home"
trace=$work/trace.txt
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
(cd "$home" && HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data \
    PATH="$prefix/bin:$PATH" QT_QPA_PLATFORM=offscreen KRAVIX_SIM_TRACE=$trace \
    exec $exec_line) > "$work/out.txt" 2>&1 &
pid=$!
i=0
until grep -q '^KX_GetBatteryVoltage' "$trace" 2>/dev/null; do
    i=$((i + 1))
    if [ $i -gt 300 ] || ! kill -0 $pid 2>/dev/null; then
        problem "the installed program did not reach the box's battery reading"
        break
    fi
    sleep 0.1
done
kill -TERM $pid 2>/dev/null
i=0
while kill -0 $pid 2>/dev/null; do
    i=$((i + 1))
    [ $i -gt 100 ] && { problem "the installed program did not close"; kill -9 $pid; break; }
    sleep 0.1
done
wait $pid || problem "exit status $?"
grep -qF 'KX_SetPort2(1, 1) -> 0' "$trace" 2>/dev/null ||
    problem "the simulated box was not loaded from the installed driver folder"
grep -q '^Language=English' "$home/config/kravix-tool/Kravix_Tool.ini" 2>/dev/null ||
    problem "the configuration was not written to the user's folder"
find "$prefix" | sort > "$work/after.txt"
diff "$work/before.txt" "$work/after.txt" > "$work/diff.txt" ||
    { cat "$work/diff.txt"; problem "the program wrote into its installation"; }

if [ $fail -ne 0 ]; then
    echo "--- output"; cat "$work/out.txt"
    echo "--- trace"; cat "$trace" 2>/dev/null
fi
exit $fail
