#!/bin/sh
# Installs the build into a temporary prefix (`cmake --install`, every component), checks what a
# desktop finds there (desktop entry, metainfo, icons, guides, MIME type, manual page) with the
# desktop's own validators, registers the entry the way the README tells for a prefix outside
# /usr, then starts the installed program headless and checks that it loaded the simulated box
# from the installed driver folder, kept its configuration in the user's folder and wrote nothing
# into the installation. A second installation without the simulated box names both folders it
# searched for a driver library.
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
        [ -s "$prefix/share/kravix-tool/$g" ] || problem "no guide share/kravix-tool/$g"
    done
fi
desktop=$prefix/share/applications/$id.desktop
metainfo=$prefix/share/metainfo/$id.metainfo.xml
desktop-file-validate "$desktop" || problem "desktop entry invalid"
appstreamcli validate --no-net "$metainfo" > "$work/appstream.txt" 2>&1 ||
    { cat "$work/appstream.txt"; problem "metainfo invalid"; }
grep -qx "Icon=$id" "$desktop" || problem "desktop entry names another icon"
# Outside /usr the desktop's PATH does not hold the program: the entry names it with its folder.
grep -qx "Exec=$prefix/bin/KravixTool %f" "$desktop" || problem "desktop entry starts another program"
grep -qx "TryExec=$prefix/bin/KravixTool" "$desktop" || problem "desktop entry tries another program"
grep -qx "MimeType=application/x-kravix-profile+xml;" "$desktop" ||
    problem "desktop entry does not take profile files"
mime=$prefix/share/mime/packages/$id.xml
grep -q 'localName="AT90PWM316_DataSet"' "$mime" 2>/dev/null || problem "no MIME type for profiles"
zcat "$prefix/share/man/man1/KravixTool.1.gz" 2>/dev/null | grep -q 'production' ||
    problem "no manual page with the options"
[ -s "$prefix/share/doc/kravix-tool/copyright" ] || problem "no copyright file"
# The README's way to register an entry installed outside /usr (here for one user).
if command -v xdg-desktop-menu > /dev/null && command -v update-mime-database > /dev/null; then
    registered=$work/registered
    mkdir -p "$registered"
    export XDG_DATA_HOME="$registered" XDG_UTILS_INSTALL_MODE=user
    xdg-desktop-menu install --novendor "$desktop" && xdg-mime install --novendor "$mime" ||
        problem "registering the desktop entry failed"
    for s in "$@"; do
        xdg-icon-resource install --novendor --size "$s" \
            "$prefix/share/icons/hicolor/${s}x${s}/apps/$id.png" || problem "icon $s not registered"
    done
    printf '<?xml version="1.0"?>\n<AT90PWM316_DataSet>\n</AT90PWM316_DataSet>\n' > "$work/Night.xml"
    [ "$(xdg-mime query filetype "$work/Night.xml")" = application/x-kravix-profile+xml ] ||
        problem "a profile file is $(xdg-mime query filetype "$work/Night.xml")"
    [ "$(xdg-mime query default application/x-kravix-profile+xml)" = "$id.desktop" ] ||
        problem "profile files open with '$(xdg-mime query default application/x-kravix-profile+xml)'"
    unset XDG_DATA_HOME XDG_UTILS_INSTALL_MODE
else
    echo "xdg-utils missing: the registration is not tried"
fi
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
# As a launcher does without a file: the field code %f drops out.
exec_line=$(sed -n 's/^Exec=//p' "$desktop" | sed 's/ %[fFuU]//')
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
# Nothing was changed, so nothing is written; the user's configuration folder is where it goes.
[ -d "$home/config/kravix-tool" ] || problem "the user's configuration folder was not made"
[ ! -e "$home/config/kravix-tool/Kravix_Tool.ini" ] ||
    problem "the configuration was written though nothing changed"
find "$prefix" | sort > "$work/after.txt"
diff "$work/before.txt" "$work/after.txt" > "$work/diff.txt" ||
    { cat "$work/diff.txt"; problem "the program wrote into its installation"; }

if [ $fail -ne 0 ]; then
    echo "--- output"; cat "$work/out.txt"
    echo "--- trace"; cat "$trace" 2>/dev/null
fi

# Without the simulated box: the message names the installed driver folder, then the program's.
bare=$work/bare
cmake --install "$build" --prefix "$bare" --component program > "$work/install-bare.txt" 2>&1 ||
    { cat "$work/install-bare.txt"; problem "cmake --install --component program failed"; }
driver_dir=$(dirname "${driver#"$prefix"}")
(cd "$home" && HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data \
    "$bare/bin/KravixTool" --read "$work/read.xml") > "$work/bare.txt" 2>&1
expected="driver library libKravixDLL.so not found in $bare$driver_dir, $bare/bin"
grep -qF "$expected" "$work/bare.txt" ||
    { cat "$work/bare.txt"; problem "the driver message is not: $expected"; }
exit $fail
