#!/bin/sh
# Installs the packages that test_package.sh built on a fresh Debian 12: a minimal system made by
# debootstrap from Debian's archive in a temporary folder, where apt-get has to bring everything the
# program needs. Starts the program there from its desktop entry, as an unprivileged user, on an X
# server of this machine (Xvfb, its socket shared into the new system), so Qt's window-system
# plug-in is tried too. The system leaves out /usr/share/doc, as minimal and container images do,
# and has the desktop's opener (xdg-utils) but no PDF viewer: Help > operating instructions must
# then say in a box that the guide, found all the same, cannot be shown. Closes the program;
# purges both packages with what apt brought for them and checks the system is back to its fresh
# package set with nothing of ours left.
# Needs root (debootstrap, chroot, mounts) and the archive. The downloaded packages are kept in
# .cache/fresh-debian/ (or $KX_FRESH_CACHE) for the next run, which then only fetches the package
# lists and what changed.
# usage: test_package_fresh.sh [build dir]
set -eu
cd "$(dirname "$0")/.."
build=${1:-build-package}
mirror=${KX_DEBIAN_MIRROR:-http://deb.debian.org/debian}
id=example.tarnel.KravixTool
[ "$(id -u)" -eq 0 ] || { echo "run as root"; exit 1; }
set -- "$build"/kravix-tool_*.deb "$build"/kravix-tool-simulator_*.deb
[ $# -eq 2 ] && [ -f "$1" ] && [ -f "$2" ] || { echo "build the packages first (test_package.sh)"; exit 1; }
program_deb=$1 simulator_deb=$2

scripts/deps.sh debootstrap xdotool x11-utils
work=$(mktemp -d /var/tmp/kravix-fresh.XXXXXX)
root=$work/root
cache=${KX_FRESH_CACHE:-$PWD/.cache/fresh-debian}
mkdir -p "$cache/debootstrap" "$cache/apt"
xvfb=""
cleanup() {
    if [ -n "$xvfb" ]; then kill "$xvfb" 2> /dev/null || true; fi
    for m in "$root/tmp/.X11-unix" "$root/var/cache/apt/archives" "$root/proc"; do
        if mountpoint -q "$m" 2> /dev/null; then umount "$m" || true; fi
    done
    # Never delete through a mount that is still there (the X socket folder is this machine's).
    if grep -qF " $root/" /proc/mounts; then
        echo "still mounted below $root: left in place"
    else
        rm -rf "$work"
    fi
}
trap cleanup EXIT
fail=0
problem() { echo "FAIL: $*"; fail=1; }
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }

echo "=== a fresh Debian 12"
debootstrap --variant=minbase --cache-dir="$cache/debootstrap" bookworm "$root" "$mirror" \
    > "$work/debootstrap.txt" 2>&1 || { tail -20 "$work/debootstrap.txt"; exit 1; }
mount -t proc proc "$root/proc"
# apt keeps what it downloads in its archive folder: that folder is the cache.
mount --bind "$cache/apt" "$root/var/cache/apt/archives"

before=$work/packages-fresh.txt
in_root dpkg-query -W -f '${Package}\n' | sort > "$before"

echo "=== apt-get install ./$(basename "$program_deb") ./$(basename "$simulator_deb") xdg-utils"
# As minimal images do: no documentation folder.
echo 'path-exclude=/usr/share/doc/*' > "$root/etc/dpkg/dpkg.cfg.d/excludes"
cp "$program_deb" "$simulator_deb" "$root/tmp/"
in_root apt-get update -qq
in_root sh -c "cd /tmp && apt-get install -y -qq --no-install-recommends \
    ./$(basename "$program_deb") ./$(basename "$simulator_deb") xdg-utils" > "$work/install.txt" 2>&1 ||
    { tail -30 "$work/install.txt"; exit 1; }
[ -e "$root/usr/share/doc/kravix-tool/copyright" ] && problem "the documentation was not left out"
[ -s "$root/usr/share/kravix-tool/KravixTool_en.pdf" ] || problem "no guide in /usr/share/kravix-tool"
echo "apt installed $(grep -c '^Setting up' "$work/install.txt") packages"

echo "=== start from the desktop entry"
n=90
while [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ]; do n=$((n + 1)); done
Xvfb :$n -nolisten tcp -screen 0 1280x1024x24 > /dev/null 2>&1 &
xvfb=$!
i=0
until [ -S /tmp/.X11-unix/X$n ]; do
    i=$((i + 1))
    [ $i -gt 100 ] && { echo "Xvfb did not start"; exit 1; }
    sleep 0.1
done
mkdir -p "$root/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
home=/tmp/home
mkdir -p "$root$home"
chown 65534:65534 "$root$home"
# As a launcher does without a file: the field code %f drops out.
exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/$id.desktop" | sed 's/ %[fFuU]//')
chroot --userspec=65534:65534 "$root" env -i PATH=/usr/bin:/bin HOME=$home DISPLAY=:$n \
    KRAVIX_SIM_TRACE=$home/trace.txt sh -c "cd && exec $exec_line" > "$work/out.txt" 2>&1 &
pid=$!
i=0
until grep -q '^KX_GetBatteryVoltage' "$root$home/trace.txt" 2> /dev/null; do
    i=$((i + 1))
    if [ $i -gt 300 ] || ! kill -0 $pid 2> /dev/null; then
        problem "the program did not reach the battery reading"
        break
    fi
    sleep 0.1
done
if DISPLAY=:$n xwininfo -name "Kravix Tool" > "$work/window.txt" 2>&1; then
    echo "window: $(grep -E 'Width|Height' "$work/window.txt" | tr -s ' \n' ' ')"
else
    problem "no window named Kravix Tool"
fi

echo "=== Help > operating instructions without a PDF viewer"
window=$(DISPLAY=:$n xdotool search --onlyvisible --name '^Kravix Tool$' | head -n 1)
# Without a window manager the keys go to the window under the pointer: Alt opens the menu bar,
# the third menu is Help, its first item the guide.
# On a loaded machine a key can come before the menu bar is ready: the sequence is tried again,
# with the menu closed first, until the box shows.
box=""
attempt=0
while [ -z "$box" ] && [ $attempt -lt 3 ]; do
    attempt=$((attempt + 1))
    DISPLAY=:$n xdotool mousemove --window "$window" 200 300
    DISPLAY=:$n xdotool windowfocus "$window" 2> /dev/null || true
    sleep 1
    DISPLAY=:$n xdotool key alt
    sleep 1
    DISPLAY=:$n xdotool key Right Right Down
    sleep 1
    DISPLAY=:$n xdotool key Return
    i=0
    until [ -n "$box" ] || [ $i -gt 100 ]; do
        box=$(DISPLAY=:$n xdotool search --onlyvisible --name '^Kravix Tool$' | grep -vx "$window" | head -n 1)
        i=$((i + 1))
        sleep 0.1
    done
    [ -n "$box" ] || DISPLAY=:$n xdotool key Escape Escape
done
if [ -z "$box" ]; then
    problem "no message box when the guide cannot be shown"
else
    DISPLAY=:$n xwininfo -id "$box" | grep -E 'Width|Height' | tr -s ' \n' ' '; echo
    DISPLAY=:$n xdotool mousemove --window "$box" 10 10 key Return
fi
# The opener was asked for the installed guide and found no program for it.
grep -F '/usr/share/kravix-tool/KravixTool_en.pdf' "$work/out.txt" ||
    problem "the opener was not asked for /usr/share/kravix-tool/KravixTool_en.pdf"
kill -TERM $pid 2> /dev/null || true
status=0
wait $pid || status=$?
[ $status -eq 0 ] || problem "exit status $status"
tail -n 1 "$root$home/trace.txt" 2> /dev/null | grep -q '^KX_DllFinish' ||
    problem "the driver was not released at close"
[ -d "$root$home/.config/kravix-tool" ] || problem "no configuration folder for the user"
[ ! -e "$root$home/.config/kravix-tool/Kravix_Tool.ini" ] ||
    problem "the configuration was written though nothing changed"
grep -F 'KX_SetPort2' "$root$home/trace.txt" 2> /dev/null | sed 's/^/trace: /'
if [ $fail -ne 0 ]; then
    echo "--- output"; cat "$work/out.txt"
    echo "--- trace"; cat "$root$home/trace.txt" 2> /dev/null
fi

echo "=== purge"
{ in_root apt-get purge -y -qq kravix-tool-simulator kravix-tool xdg-utils &&
    in_root apt-get autoremove --purge -y -qq; } > "$work/purge.txt" 2>&1 ||
    { cat "$work/purge.txt"; problem "purge failed"; }
in_root dpkg-query -W -f '${Package}\n' | sort > "$work/after.txt"
diff "$before" "$work/after.txt" > "$work/diff.txt" ||
    { cat "$work/diff.txt"; problem "the package set is not the fresh one again"; }
left=$(find "$root/usr" "$root/etc" "$root/var/lib/dpkg/info" -iname '*kravix*' 2> /dev/null)
[ -z "$left" ] || problem "left after purge: $left"

[ $fail -eq 0 ] && echo "fresh Debian 12 package test passed"
exit $fail
