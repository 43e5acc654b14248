#!/bin/sh
# Builds the Debian packages (Release) and tries them the way a user meets them: checks them with
# lintian, checks their contents and declared dependencies, installs both with apt-get (without
# recommended packages, so the declared dependencies alone must do), starts the installed program
# from its desktop entry headless (as an unprivileged user without a runtime folder, and as root)
# until it has loaded the simulated box and read the box's battery, closes it, checks that
# defaults in /etc/xdg reach it under the user's own values, opens a profile file the way a desktop
# does (xdg-open on an X server) and writes it, then purges both packages, and whatever
# apt brought in for them, and checks nothing of them is left. Run as root (or with sudo) on
# Debian 12.
# usage: test_package.sh [build dir]
set -eu
cd "$(dirname "$0")/.."
build=${1:-build-package}
id=example.tarnel.KravixTool
sizes="16 22 24 32 48 64 128 256"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo

scripts/deps.sh dpkg-dev help2man lintian libglib2.0-bin shared-mime-info
# The installed-layout prefix /usr at configure time gives Debian's multiarch library folder.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DKX_BUILD_TESTS=OFF -DKX_BUILD_BENCHMARKS=OFF -DKX_BUILD_DOCS=ON -DKX_BUILD_SIMULATOR=ON
cmake --build "$build"
rm -f "$build"/kravix-tool*.deb
(cd "$build" && cpack -G DEB)

fail=0
problem() { echo "FAIL: $*"; fail=1; }
work=$(mktemp -d)
installed=0
xvfb=""
# Purges the two packages and whatever apt newly installed for them (not what it upgraded).
remove_packages() {
    # shellcheck disable=SC2046  # one word per package
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get purge -y -qq $(cat "$work/brought.txt")
}
cleanup() {
    if [ -n "$xvfb" ]; then kill "$xvfb" 2> /dev/null || true; fi
    $SUDO rm -rf /etc/xdg/kravix-tool
    if [ $installed -eq 1 ]; then remove_packages > /dev/null 2>&1 || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

set -- "$build"/kravix-tool_*.deb
[ $# -eq 1 ] && [ -f "$1" ] || { echo "expected one kravix-tool_*.deb in $build"; exit 1; }
program_deb=$1
set -- "$build"/kravix-tool-simulator_*.deb
[ $# -eq 1 ] && [ -f "$1" ] || { echo "expected one kravix-tool-simulator_*.deb in $build"; exit 1; }
simulator_deb=$1
echo "=== packages"
ls -l "$program_deb" "$simulator_deb"

echo "=== lintian"
# No error, no warning, and none of the informational hardening tags.
lintian --pedantic --info "$program_deb" "$simulator_deb" > "$work/lintian.txt" 2>&1 || true
cat "$work/lintian.txt"
if grep -E '^(E|W): |hardening' "$work/lintian.txt" > /dev/null; then
    problem "lintian reports errors, warnings or missing hardening"
fi

echo "=== contents"
dpkg-deb -c "$program_deb" | awk '{print $NF}' | sed 's|^\./|/|' > "$work/program.txt"
dpkg-deb -c "$simulator_deb" | awk '{print $NF}' | sed 's|^\./|/|' > "$work/simulator.txt"
cat "$work/program.txt" "$work/simulator.txt" | grep -v '/$'
expect() { # list file...
    list=$1
    shift
    for f in "$@"; do grep -qx "$f" "$work/$list.txt" || problem "$list package lacks $f"; done
}
# The guides lie outside /usr/share/doc, which minimal systems leave out.
expect program /usr/bin/KravixTool /usr/share/applications/$id.desktop \
    /usr/share/metainfo/$id.metainfo.xml /usr/share/icons/hicolor/scalable/apps/$id.svg \
    /usr/share/kravix-tool/KravixTool_en.pdf /usr/share/kravix-tool/KravixTool_ger.pdf \
    /usr/share/mime/packages/$id.xml /usr/share/man/man1/KravixTool.1.gz \
    /usr/share/doc/kravix-tool/copyright /usr/share/doc/kravix-tool/changelog.Debian.gz \
    /usr/share/doc-base/kravix-tool.kravix-tool-en /usr/share/doc-base/kravix-tool.kravix-tool-de
for s in $sizes; do expect program "/usr/share/icons/hicolor/${s}x${s}/apps/$id.png"; done
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
expect simulator "/usr/lib/$multiarch/kravix-tool/libKravixDLL.so"
# The signal sound's player, loaded at the first play.
expect program "/usr/lib/$multiarch/kravix-tool/libkravix-sound.so"
if grep -q 'libKravixDLL' "$work/program.txt"; then
    problem "the program package holds the simulated box"
fi
expect simulator /usr/share/doc/kravix-tool-simulator/copyright \
    /usr/share/lintian/overrides/kravix-tool-simulator \
    /usr/share/doc/kravix-tool-simulator/changelog.Debian.gz
[ "$(grep -vc '/$' "$work/simulator.txt")" -eq 4 ] ||
    problem "the simulator package holds more than its library and its documentation"

echo "=== control fields"
dpkg-deb -f "$program_deb" Package Version Architecture Depends Recommends Suggests
dpkg-deb -f "$simulator_deb" Package Version Architecture Depends
depends=$(dpkg-deb -f "$program_deb" Depends)
for p in libqt6core6 libqt6gui6 libqt6widgets6 libqt6multimedia6 qt6-qpa-plugins libc6 \
    fonts-liberation qt6-translations-l10n; do
    echo "$depends" | grep -q "\b$p\b" || problem "kravix-tool does not depend on $p"
done
dpkg-deb -f "$program_deb" Recommends | grep -q '\bpdf-viewer\b' ||
    problem "kravix-tool does not recommend a pdf-viewer"
[ "$(dpkg-deb -f "$program_deb" Description | head -n 1)" != \
    "$(dpkg-deb -f "$simulator_deb" Description | head -n 1)" ] ||
    problem "the two packages have the same summary"
dpkg-deb -f "$program_deb" Description | grep -q 'kravix-tool-simulator brings' ||
    problem "the program's description is cut short"
version=$(dpkg-deb -f "$program_deb" Version)
dpkg-deb -f "$simulator_deb" Depends | grep -qF "kravix-tool (= $version)" ||
    problem "kravix-tool-simulator does not depend on kravix-tool (= $version)"

echo "=== install"
if dpkg-query -W kravix-tool kravix-tool-simulator > /dev/null 2>&1; then
    echo "removing a kravix-tool installed before this test"
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get purge -y -qq kravix-tool-simulator kravix-tool
fi
# Without the recommended packages: what the package depends on must be enough to start it.
apt_install() { # -s to simulate
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "$@" \
        "./$program_deb" "./$simulator_deb"
}
apt_install -s > /dev/null 2>&1 || $SUDO apt-get update -qq
# What apt will newly install ("Inst name (...)"; an upgrade names the old version in brackets).
apt_install -s | awk '/^Inst / && $3 !~ /^\[/ {print $2}' > "$work/brought.txt"
echo "apt installs: $(tr '\n' ' ' < "$work/brought.txt")"
installed=1
apt_install
dpkg-query -W kravix-tool kravix-tool-simulator
dpkg -L kravix-tool kravix-tool-simulator | sort -u > "$work/installed.txt"
desktop=/usr/share/applications/$id.desktop
desktop-file-validate "$desktop" || problem "installed desktop entry invalid"
appstreamcli validate --no-net "/usr/share/metainfo/$id.metainfo.xml" || problem "metainfo invalid"

# Starts the program the way the desktop entry says, as the given user with a home of its own,
# until the simulated box (found in the installed driver folder) has answered the battery
# reading; then closes it like a logout does.
start_from_desktop_entry() { # user
    user=$1
    home=$work/home-$user
    mkdir -p "$home"
    chown "$user" "$home"
    chmod 755 "$work"
    trace=$home/trace.txt
    # No XDG_RUNTIME_DIR, as after su or ssh: the temporary folder must stay empty.
    mkdir -p "$home/tmp"
    chown "$user" "$home/tmp"
    # As a launcher does without a file: the field code %f drops out.
    exec_line=$(sed -n 's/^Exec=//p' "$desktop" | sed 's/ %[fFuU]//')
    (cd "$home" && exec $SUDO setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups \
        env -i PATH=/usr/bin:/bin HOME="$home" TMPDIR="$home/tmp" QT_QPA_PLATFORM=offscreen \
        KRAVIX_SIM_TRACE="$trace" sh -c "exec $exec_line") > "$work/out-$user.txt" 2>&1 &
    pid=$!
    i=0
    until grep -q '^KX_GetBatteryVoltage' "$trace" 2>/dev/null; do
        i=$((i + 1))
        if [ $i -gt 300 ] || ! kill -0 $pid 2>/dev/null; then
            problem "as $user: the program did not reach the battery reading"
            break
        fi
        sleep 0.1
    done
    sleep 0.5
    $SUDO kill -TERM $pid 2>/dev/null || true
    i=0
    while kill -0 $pid 2>/dev/null; do
        i=$((i + 1))
        [ $i -gt 100 ] && { problem "as $user: the program did not close"; $SUDO kill -9 $pid; break; }
        sleep 0.1
    done
    status=0
    wait $pid || status=$?
    [ $status -eq 0 ] || problem "as $user: exit status $status"
    echo "--- as $user: trace"
    cat "$trace" 2>/dev/null
    grep -qF 'KX_SetPort2(1, 1) -> 0' "$trace" 2>/dev/null ||
        problem "as $user: the simulated box was not loaded"
    tail -n 1 "$trace" 2>/dev/null | grep -q '^KX_DllFinish' ||
        problem "as $user: the driver was not released at close"
    # Nothing was changed, so no configuration is written; its folder is the user's.
    [ -d "$home/.config/kravix-tool" ] || problem "as $user: no configuration folder for the user"
    [ ! -e "$home/.config/kravix-tool/Kravix_Tool.ini" ] ||
        problem "as $user: the configuration was written though nothing changed"
    ls "$home/tmp" | grep -q kravix && problem "as $user: a folder was left in the temporary folder"
    if [ $fail -ne 0 ]; then echo "--- as $user: output"; cat "$work/out-$user.txt"; fi
}
echo "=== start"
start_from_desktop_entry nobody
start_from_desktop_entry root

# A settings file of the program's with a power-on level of C8 (the start-up profile has FE).
profile=$work/Night.xml
{
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<AT90PWM316_DataSet>\n'
    for pair in 1:C8 419:64 420:32 426:00 427:00 428:00 429:00 439:00 440:40; do
        printf '  <EEPROMValue>\n    <ByteAddress>%s</ByteAddress>\n    <Value>%s</Value>\n  </EEPROMValue>\n' \
            "${pair%%:*}" "${pair#*:}"
    done
    printf '</AT90PWM316_DataSet>\n'
} > "$profile"
chmod 644 "$profile"

echo "=== defaults in /etc/xdg"
# An administrator's default, overridden by the user's own file key by key; the command line
# reads the same configuration as the window.
xdg_defaults=/etc/xdg/kravix-tool/Kravix_Tool.ini
$SUDO mkdir -p /etc/xdg/kravix-tool
printf '[General]\nVerifyAfterWrite=1\nStation=Line 4\n' | $SUDO tee "$xdg_defaults" > /dev/null
cli_home=$work/home-cli
mkdir -p "$cli_home/.config/kravix-tool"
chown -R nobody "$cli_home"
cli_write() {
    $SUDO setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups env -i PATH=/usr/bin:/bin \
        HOME="$cli_home" TMPDIR="$cli_home" KravixTool --write "$profile" --json 2> "$work/cli-err.txt"
}
cli_write > "$work/cli1.txt" || true
grep -q '"verified":true' "$work/cli1.txt" ||
    { cat "$work/cli1.txt" "$work/cli-err.txt"; problem "the default VerifyAfterWrite=1 was not read"; }
printf '[General]\nVerifyAfterWrite=0\n' > "$cli_home/.config/kravix-tool/Kravix_Tool.ini"
cli_write > "$work/cli2.txt" || true
grep -q '"verified":null' "$work/cli2.txt" ||
    { cat "$work/cli2.txt" "$work/cli-err.txt"; problem "the user's VerifyAfterWrite=0 did not win"; }
[ "$(cat "$xdg_defaults")" = "$(printf '[General]\nVerifyAfterWrite=1\nStation=Line 4')" ] ||
    problem "the program changed $xdg_defaults"
[ "$(cat "$cli_home/.config/kravix-tool/Kravix_Tool.ini")" = "$(printf '[General]\nVerifyAfterWrite=0')" ] ||
    problem "the command line changed the user's file"
$SUDO rm -rf /etc/xdg/kravix-tool

echo "=== a profile opened like a double-click"
# What a desktop does with a file: its type from shared-mime-info (by its content: GIO goes by
# the name's ending alone and sees XML), the program from the desktop entry's MimeType, started
# with the file by xdg-open on an X server.
type=$(XDG_DATA_DIRS=/usr/share xdg-mime query filetype "$profile" 2> /dev/null || true)
echo "xdg-mime: $type"
[ "$type" = application/x-kravix-profile+xml ] || problem "a profile file is of type '$type'"
handler=$(XDG_DATA_DIRS=/usr/share xdg-mime query default application/x-kravix-profile+xml)
[ "$handler" = "$id.desktop" ] || problem "profile files open with '$handler'"
n=90
while [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ]; do n=$((n + 1)); done
Xvfb :$n -nolisten tcp -screen 0 1280x1024x24 > /dev/null 2>&1 &
xvfb=$!
i=0
until [ -S /tmp/.X11-unix/X$n ] || [ $i -gt 100 ]; do i=$((i + 1)); sleep 0.1; done
gio_home=$work/home-gio
mkdir -p "$gio_home"
chown nobody "$gio_home"
trace=$gio_home/trace.txt
# xdg-open stays until the program it started ends.
$SUDO setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups env -i PATH=/usr/bin:/bin \
    HOME="$gio_home" DISPLAY=:$n KRAVIX_SIM_TRACE="$trace" xdg-open "$profile" \
    > "$work/gio.txt" 2>&1 &
i=0
window=""
until [ -n "$window" ] || [ $i -gt 300 ]; do
    window=$(DISPLAY=:$n xdotool search --onlyvisible --name '^Kravix Tool$' 2> /dev/null | head -n 1)
    i=$((i + 1))
    sleep 0.1
done
if [ -z "$window" ]; then
    cat "$work/gio.txt"
    problem "xdg-open showed no window"
else
    pid=$(DISPLAY=:$n xdotool getwindowpid "$window")
    tr '\0' ' ' < "/proc/$pid/cmdline"; echo
    # The dock links the window to its entry through the window's class.
    class=$(DISPLAY=:$n xprop -id "$window" WM_CLASS | sed 's/.*", "//; s/"$//')
    grep -qx "StartupWMClass=$class" "$desktop" || problem "WM_CLASS '$class' is not the entry's"
    sleep 1
    # "write parameter" at (369, 624) in the client area, below the menu bar.
    DISPLAY=:$n xdotool mousemove --window "$window" 455 660 click 1
    i=0
    until grep -q '^KX_SC_WriteEepValues' "$trace" 2> /dev/null || [ $i -gt 100 ]; do
        i=$((i + 1)); sleep 0.1
    done
    grep '^KX_SC_WriteEepValues' "$trace" | head -n 1
    # Address and value pairs: the power-on level (address 1) is the file's C8.
    grep '^KX_SC_WriteEepValues' "$trace" | head -n 1 | grep -q ' 00 01 C8 ' ||
        problem "the window did not write the profile it was opened with"
    # The success message waits for its OK before the program may close.
    sleep 1
    box=$(DISPLAY=:$n xdotool search --onlyvisible --name '^Kravix Tool$' | grep -vx "$window" | head -n 1)
    [ -n "$box" ] && DISPLAY=:$n xdotool mousemove --window "$box" 10 10 key Return
    sleep 0.5
    $SUDO kill -TERM "$pid" 2> /dev/null || true
    i=0
    while kill -0 "$pid" 2> /dev/null && [ $i -lt 100 ]; do i=$((i + 1)); sleep 0.1; done
    kill -0 "$pid" 2> /dev/null && { $SUDO kill -9 "$pid"; problem "the opened program did not close"; }
fi
kill "$xvfb" 2> /dev/null || true
# Whatever lies in the installed folders now and came from no package, the program wrote there.
{ find /usr/bin -maxdepth 1 -iname '*kravix*'; find /usr/lib/"$multiarch"/kravix-tool \
    /usr/share/doc/kravix-tool /usr/bin -maxdepth 1 -name '.kravix*'; } 2> /dev/null |
    grep -vxF -f "$work/installed.txt" > "$work/written.txt" || true
if [ -s "$work/written.txt" ]; then
    cat "$work/written.txt"
    problem "the program wrote into its installation"
fi

echo "=== remove"
remove_packages
installed=0
while read -r p; do
    status=$(dpkg-query -W -f '${Status}' "$p" 2> /dev/null || true)
    case $status in
        "" | *not-installed) ;;
        *) problem "left after purge: package $p ($status)" ;;
    esac
done < "$work/brought.txt"
while read -r f; do
    if [ -f "$f" ] || [ -L "$f" ]; then problem "left after purge: $f"; fi
done < "$work/installed.txt"
left=$(find /usr /etc /var/lib/dpkg/info -iname '*kravix*' 2> /dev/null)
if [ -n "$left" ]; then problem "left after purge: $left"; fi

if [ $fail -eq 0 ]; then
    echo "package test passed: $(basename "$program_deb") $(basename "$simulator_deb")"
fi
exit $fail
