#!/bin/sh
# Installs the packages that test_package.sh built on a fresh Debian 12: a minimal system made by
# debootstrap from Debian's archive in a temporary folder, where apt-get has to bring everything the
# program needs. Starts the program there from its desktop entry, as an unprivileged user, on an X
# server of this machine (Xvfb, its socket shared into the new system), so Qt's window-system
# plug-in is tried too; closes it; purges both packages with what apt brought for them and checks
# the system is back to its fresh package set with nothing of ours left.
# Needs root (debootstrap, chroot, mounts) and the archive; about 7 minutes, mostly downloading.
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

scripts/deps.sh debootstrap
work=$(mktemp -d /var/tmp/kravix-fresh.XXXXXX)
root=$work/root
xvfb=""
cleanup() {
    if [ -n "$xvfb" ]; then kill "$xvfb" 2> /dev/null || true; fi
    for m in "$root/tmp/.X11-unix" "$root/proc"; do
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
debootstrap --variant=minbase bookworm "$root" "$mirror" > "$work/debootstrap.txt" 2>&1 ||
    { tail -20 "$work/debootstrap.txt"; exit 1; }
mount -t proc proc "$root/proc"
before=$work/packages-fresh.txt
in_root dpkg-query -W -f '${Package}\n' | sort > "$before"

echo "=== apt-get install ./$(basename "$program_deb") ./$(basename "$simulator_deb")"
cp "$program_deb" "$simulator_deb" "$root/tmp/"
in_root apt-get update -qq
in_root sh -c "cd /tmp && apt-get install -y -qq --no-install-recommends \
    ./$(basename "$program_deb") ./$(basename "$simulator_deb")" > "$work/install.txt" 2>&1 ||
    { tail -30 "$work/install.txt"; exit 1; }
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
exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/$id.desktop")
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
kill -TERM $pid 2> /dev/null || true
status=0
wait $pid || status=$?
[ $status -eq 0 ] || problem "exit status $status"
tail -n 1 "$root$home/trace.txt" 2> /dev/null | grep -q '^KX_DllFinish' ||
    problem "the driver was not released at close"
grep -q '^Language=English' "$root$home/.config/kravix-tool/Kravix_Tool.ini" 2> /dev/null ||
    problem "no configuration in the user's folder"
grep -F 'KX_SetPort2' "$root$home/trace.txt" 2> /dev/null | sed 's/^/trace: /'
if [ $fail -ne 0 ]; then
    echo "--- output"; cat "$work/out.txt"
    echo "--- trace"; cat "$root$home/trace.txt" 2> /dev/null
fi

echo "=== purge"
{ in_root apt-get purge -y -qq kravix-tool-simulator kravix-tool &&
    in_root apt-get autoremove --purge -y -qq; } > "$work/purge.txt" 2>&1 ||
    { cat "$work/purge.txt"; problem "purge failed"; }
in_root dpkg-query -W -f '${Package}\n' | sort > "$work/after.txt"
diff "$before" "$work/after.txt" > "$work/diff.txt" ||
    { cat "$work/diff.txt"; problem "the package set is not the fresh one again"; }
left=$(find "$root/usr" "$root/etc" "$root/var/lib/dpkg/info" -iname '*kravix*' 2> /dev/null)
[ -z "$left" ] || problem "left after purge: $left"

[ $fail -eq 0 ] && echo "fresh Debian 12 package test passed"
exit $fail
