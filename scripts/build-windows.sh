#!/bin/bash
# Builds Kravix Tool for Windows on Debian 12: MinGW-w64 cross compilers, Qt for Windows, the
# program, its sound module, the simulated box as KravixDLL.dll, the tests; optionally runs the
# tests and the end-to-end checks under Wine and makes the installer and the portable ZIP.
#
#   scripts/build-windows.sh [x86_64|i686|all] [--test] [--package]
#
#   --test      ctest under Wine (unit and widget tests, the real program end to end, the deployed
#               folder, with --package also the installer's silent install and uninstall)
#   --package   the NSIS installer and the ZIP (cpack) into build-win-ARCH/
#
# Build folders: build-win-x86_64, build-win-i686 (KX_WIN_BUILD_PREFIX instead of build-win-,
# or KX_WIN_BUILD_DIR for one arch); each has its own Wine prefix, wine-prefix (removed after the
# tests with KX_WIN_DROP_PREFIX=1).
# Qt for Windows comes from ../shared/windows/qt6.4.2-mingw-ARCH.tar.zst beside the clone (or
# KX_QT_ARCHIVE_DIR) when it is there, else it is built from Debian's source packages (about
# 22 minutes for x86_64 on 2 cores). Both, and libnova and GoogleTest for MinGW, are kept in
# ${XDG_CACHE_HOME:-~/.cache}/kravix-tool/windows/ (KX_WIN_CACHE), keyed by their inputs.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
archs=()
test=""
package=""
for arg in "$@"; do
    case $arg in
        x86_64 | i686) archs+=("$arg") ;;
        all) archs+=(x86_64 i686) ;;
        --test) test=1 ;;
        --package) package=1 ;;
        *) echo "usage: $0 [x86_64|i686|all] [--test] [--package]" >&2; exit 2 ;;
    esac
done
[ ${#archs[@]} -gt 0 ] || archs=(x86_64)
CACHE=${KX_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kravix-tool/windows}
JOBS=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
stamp() { echo "=== $(date +%T) $*"; }
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo

# --- Packages ------------------------------------------------------------------------------------
# 32-bit Windows programs (the i686 build, NSIS installers) need Wine's 32-bit half.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
    $SUDO apt-get update -qq
fi
scripts/deps.sh g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix \
    g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix wine wine64 wine32:i386 nsis zstd \
    googletest dpkg-dev
# Debian's source packages (libnova, and Qt on a cache miss) need a deb-src entry.
need_sources() {
    if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
        $SUDO tee /etc/apt/sources.list.d/deb-src-bookworm.sources >/dev/null <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
        $SUDO apt-get update -qq
    fi
}
key_of() { cat "$@" | sha256sum | cut -c1-12; }

# Where the prepared Qt archives lie: ../shared/windows beside the clone (for a worktree: beside
# the main clone).
qt_archive_dir() {
    if [ -n "${KX_QT_ARCHIVE_DIR:-}" ]; then echo "$KX_QT_ARCHIVE_DIR"; return; fi
    local common
    common=$(git rev-parse --path-format=absolute --git-common-dir 2>/dev/null || true)
    for dir in "$ROOT/../shared/windows" "${common:+$common/../../shared/windows}"; do
        [ -n "$dir" ] && [ -d "$dir" ] && { cd "$dir" && pwd; return; }
    done
    return 0
}

# --- Qt for Windows ------------------------------------------------------------------------------
get_qt() {
    local arch=$1 archive dir key
    dir=$(qt_archive_dir)
    archive=${dir:+$dir/qt6.4.2-mingw-$arch.tar.zst}
    if [ -n "$archive" ] && [ -f "$archive" ]; then
        key=archive-$(stat -c %s-%Y "$archive")
        QT=$CACHE/qt6.4.2-$arch-$key/qt6.4.2-mingw-$arch
        if [ ! -f "$QT/lib/cmake/Qt6/qt.toolchain.cmake" ]; then
            stamp "Qt for $arch from $archive"
            rm -rf "$CACHE/qt6.4.2-$arch-$key"
            mkdir -p "$CACHE/qt6.4.2-$arch-$key"
            tar --zstd -xf "$archive" -C "$CACHE/qt6.4.2-$arch-$key"
        fi
    else
        key=source-$(key_of scripts/windows/build-qt-mingw.sh scripts/windows/toolchain-mingw.cmake)
        QT=$CACHE/qt6.4.2-$arch-$key/qt6.4.2-mingw-$arch
        if [ ! -f "$QT/lib/cmake/Qt6/qt.toolchain.cmake" ]; then
            stamp "Qt for $arch from Debian's sources into $QT (no archive in ${dir:-../shared/windows})"
            need_sources
            # Debian's host Qt tools, Shader Tools' qsb among them.
            scripts/deps.sh qt6-base-dev-tools qt6-shadertools-dev perl python3 tcl
            rm -rf "$CACHE/qt6.4.2-$arch-$key"
            WORK=$CACHE/qt-work JOBS=$JOBS scripts/windows/build-qt-mingw.sh "$arch" "$QT.partial"
            mv "$QT.partial" "$QT"
        fi
    fi
}

# --- libnova and GoogleTest ----------------------------------------------------------------------
get_deps() {
    local arch=$1 key
    key=$(key_of scripts/windows/build-deps-mingw.sh scripts/windows/toolchain-mingw.cmake \
        <(dpkg-query -W -f='${Version}' googletest))
    DEPS=$CACHE/deps-$arch-$key
    if [ ! -f "$DEPS/.complete" ]; then
        need_sources
        rm -rf "$DEPS"
        WORK=$CACHE/deps-work JOBS=$JOBS scripts/windows/build-deps-mingw.sh "$arch" "$DEPS"
        touch "$DEPS/.complete"
    fi
}

for arch in "${archs[@]}"; do
    build=${KX_WIN_BUILD_DIR:-${KX_WIN_BUILD_PREFIX:-build-win-}$arch}
    get_qt "$arch"
    get_deps "$arch"
    stamp "configure $build"
    # pkg-config would find the host's libraries (xcb) otherwise.
    PKG_CONFIG_LIBDIR=/usr/$arch-w64-mingw32/lib/pkgconfig cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$QT/lib/cmake/Qt6/qt.toolchain.cmake" \
        -DQT_CHAINLOAD_TOOLCHAIN_FILE="$ROOT/scripts/windows/toolchain-mingw.cmake" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DKX_MINGW_ARCH="$arch" -DKX_MINGW_DEPS="$DEPS" \
        -DGTest_DIR="$DEPS/lib/cmake/GTest" \
        -DKX_NOVA_INCLUDE_DIR="$DEPS/include" -DKX_NOVA_LIBRARY="$DEPS/lib/libnova.a" \
        -DKX_BUILD_BENCHMARKS=OFF
    stamp "build $build"
    cmake --build "$build" --parallel "$JOBS"
    if [ -n "$package" ]; then
        stamp "installer and ZIP in $build"
        (cd "$build" && cpack -G "NSIS;ZIP")
    fi
    if [ -n "$test" ]; then
        stamp "tests under Wine in $build"
        prefix=$(cd "$build" && pwd)/wine-prefix
        # One Wine server for the whole run: tests that start while it starts or stops time out.
        "$build/wine-run.sh" cmd /c exit  # (makes the prefix when it is missing)
        WINEPREFIX=$prefix wineserver -w
        WINEPREFIX=$prefix wineserver -p
        # The first program of a server starts Wine's services; the first test would pay for it.
        "$build/wine-run.sh" "$build/bin/KravixTool.exe" --version >/dev/null 2>&1 || true
        status=0
        # Now and then a test program under Wine does not end (about once a run, never the same
        # test): one that timed out runs once more.
        ctest --test-dir "$build" --output-on-failure -j"${KX_WIN_TEST_JOBS:-2}" --timeout 300 \
            --repeat after-timeout:2 || status=$?
        for p in "$prefix" "$prefix-de"; do  # (-de: the German-locale tests' own)
            WINEPREFIX=$p wineserver -k 2>/dev/null || true
            [ -z "${KX_WIN_DROP_PREFIX:-}" ] || rm -rf "$p" "$p.lock"  # 1.3 GB, made in a minute
        done
        echo "Skipped on Windows, and why:"
        awk '/^[0-9]+\/[0-9]+ Testing: / { name = $3 }
             /is not built for Windows: / { print "  " name ": " $0 }
             /: Skipped$/ { getline reason; print "  " name ": " reason }' \
            "$build/Testing/Temporary/LastTest.log"
        # The other architecture is still built and tested; the run fails at the end.
        [ $status -eq 0 ] || failed="${failed:-} $arch"
    fi
done
if [ -n "${failed:-}" ]; then
    stamp "tests failed for:$failed"
    exit 1
fi
stamp "done"
