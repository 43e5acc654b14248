#!/bin/sh
# Installs the Debian 12 packages the build needs, when any is missing.
# usage: deps.sh [extra packages...]
set -e
packages="cmake ninja-build g++ pkg-config qt6-base-dev qt6-multimedia-dev libgtest-dev
libgmock-dev libbenchmark-dev xvfb xauth x11-utils imagemagick fonts-dejavu-core fonts-liberation
desktop-file-utils appstream postgresql libqt6sql6-sqlite libqt6sql6-psql xdotool python3
libnova-dev xdg-utils libfile-mimeinfo-perl help2man qt6-translations-l10n
qt6-gtk-platformtheme python3-pyatspi at-spi2-core dbus libpq-dev $*"
missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing="$missing $p"
done
if [ -n "$missing" ]; then
    echo "Installing:$missing"
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO=sudo
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
fi
