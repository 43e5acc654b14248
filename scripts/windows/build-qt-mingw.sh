#!/bin/bash
# Qt 6.4.2 for Windows (qtbase, qtshadertools, qtmultimedia), cross-built with MinGW-w64 (posix
# threads) from Debian 12's own source packages, with Debian's host Qt tools.
#   build-qt-mingw.sh x86_64|i686 PREFIX
# Environment: WORK (sources and build folders), JOBS. scripts/build-windows.sh calls it on a
# cache miss; about 48 minutes on 2 cores for x86_64.
set -euo pipefail
ARCH=$1
PREFIX=$2
HERE=$(cd "$(dirname "$0")" && pwd)
WORK=${WORK:-${XDG_CACHE_HOME:-$HOME/.cache}/kravix-tool/windows/qt-work}
JOBS=${JOBS:-$(nproc)}
TRIPLE=$ARCH-w64-mingw32
DEPS=$WORK/sqlite-$ARCH
TOOLCHAIN=$HERE/toolchain-mingw.cmake
export KX_MINGW_ARCH=$ARCH
stamp() { echo "=== $(date +%T) Qt for $ARCH: $*"; }
mkdir -p "$WORK/src"

# Sources: Debian's, the version of the host's Qt tools.
for p in qt6-base qt6-shadertools qt6-multimedia sqlite3; do
    if ! ls -d "$WORK/src/$p"-[0-9]*/ >/dev/null 2>&1; then
        stamp "apt-get source $p"
        (cd "$WORK/src" && apt-get source -qq "$p")
    fi
done
src() { ls -d "$WORK/src/$1"-[0-9]*/ | head -1; }

# SQLite: Debian strips the bundled copy from qtbase (+dfsg): its amalgamation from Debian's
# sqlite3 source, linked statically into Qt's driver with the options Qt uses for its own copy.
if [ ! -f "$DEPS/lib/libsqlite3.a" ]; then
    stamp "SQLite"
    mkdir -p "$WORK/sqlite-amalgamation" "$DEPS/include" "$DEPS/lib"
    if [ ! -f "$WORK/sqlite-amalgamation/sqlite3.c" ]; then
        (cd "$WORK/sqlite-amalgamation" && "$(src sqlite3)configure" --disable-tcl >/dev/null &&
            make -j"$JOBS" sqlite3.c sqlite3.h >/dev/null)
    fi
    $TRIPLE-gcc-posix -O2 -c "$WORK/sqlite-amalgamation/sqlite3.c" -o "$DEPS/sqlite3.o" \
        -DSQLITE_ENABLE_COLUMN_METADATA -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_OMIT_COMPLETE \
        -DSQLITE_ENABLE_FTS3 -DSQLITE_ENABLE_FTS3_PARENTHESIS -DSQLITE_ENABLE_FTS5 \
        -DSQLITE_ENABLE_RTREE -DSQLITE_THREADSAFE=1 -DSQLITE_DEFAULT_FOREIGN_KEYS=1 -DSQLITE_OS_WIN=1
    $TRIPLE-ar rcs "$DEPS/lib/libsqlite3.a" "$DEPS/sqlite3.o"
    cp "$WORK/sqlite-amalgamation/sqlite3.h" "$WORK/sqlite-amalgamation/sqlite3ext.h" "$DEPS/include/"
fi

# qtbase.
#  -no-feature-tabletevent: Debian strips wintab (licence), mingw-w64 has no wintab.h.
#  -no-zstd: Debian's patch wants a shared libzstd; there is none for MinGW.
#  Concurrent stays: Qt Multimedia's Windows plug-in needs it.
B=$WORK/build-qtbase-$ARCH
rm -rf "$B"
mkdir -p "$B"
stamp "configure qtbase"
(cd "$B" && "$(src qt6-base)configure" \
    -prefix "$PREFIX" -release -shared -qt-host-path /usr \
    -nomake examples -nomake tests \
    -qt-zlib -qt-libpng -qt-libjpeg -qt-pcre -qt-freetype -qt-harfbuzz -qt-doubleconversion \
    -no-zstd -no-openssl -no-dbus -no-icu -no-feature-vulkan -no-feature-tabletevent \
    -no-feature-printsupport \
    -sql-sqlite -system-sqlite -no-sql-odbc -no-sql-psql -no-sql-mysql -no-sql-ibase -no-sql-oci \
    -no-sql-db2 \
    -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DKX_MINGW_ARCH="$ARCH" \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DSQLite3_INCLUDE_DIR="$DEPS/include" -DSQLite3_LIBRARY="$DEPS/lib/libsqlite3.a" \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF) >"$B/configure.log" 2>&1 ||
    { tail -60 "$B/configure.log"; exit 1; }
stamp "build qtbase"
cmake --build "$B" --parallel "$JOBS" >"$B/build.log" 2>&1 || { grep -m5 -A10 'error' "$B/build.log"; exit 1; }
cmake --install "$B" --strip >"$B/install.log" 2>&1

# Qt Multimedia needs Qt Shader Tools built for the target (its CMake functions) besides the host's.
S=$WORK/build-qtshadertools-$ARCH
rm -rf "$S"
mkdir -p "$S"
stamp "qtshadertools"
(cd "$S" && "$PREFIX/bin/qt-configure-module" "$(src qt6-shadertools)" -- -G Ninja \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF) >"$S/configure.log" 2>&1 ||
    { tail -60 "$S/configure.log"; exit 1; }
cmake --build "$S" --parallel "$JOBS" >"$S/build.log" 2>&1 || { grep -m5 -A10 'error' "$S/build.log"; exit 1; }
cmake --install "$S" --strip >"$S/install.log" 2>&1

# Qt Multimedia. FindWMF asks for Mf, Mfplat, ... with capitals and the Windows sources include
# seven headers so: MinGW's are lower case, which a case-sensitive file system does not find.
M=$WORK/build-qtmultimedia-$ARCH
rm -rf "$M"
mkdir -p "$M/case-include"
for h in Dbt.h Functiondiscoverykeys_devpkey.h InitGuid.h Mferror.h Mfidl.h Mfreadwrite.h Wmcodecdsp.h; do
    ln -sf "/usr/$TRIPLE/include/$(echo $h | tr A-Z a-z)" "$M/case-include/$h"
done
ln -sf "$PREFIX/include/QtCore/qurl.h" "$M/case-include/QUrl.h"
L=/usr/$TRIPLE/lib
# i686: the bundled resonance-audio's SSE code needs -msse2, which i686 GCC does not assume.
SSE=""
[ "$ARCH" = i686 ] && SSE=-msse2
stamp "qtmultimedia"
(cd "$M" && "$PREFIX/bin/qt-configure-module" "$(src qt6-multimedia)" -- -G Ninja \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DWMF_MF_LIBRARY=$L/libmf.a -DWMF_MFUUID_LIBRARY=$L/libmfuuid.a \
    -DWMF_MFPLAT_LIBRARY=$L/libmfplat.a -DWMF_MFCORE_LIBRARY=$L/libmfcore.a \
    -DWMF_PROPSYS_LIBRARY=$L/libpropsys.a \
    -DCMAKE_CXX_FLAGS="-isystem $M/case-include $SSE" -DCMAKE_C_FLAGS="$SSE" \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF) >"$M/configure.log" 2>&1 ||
    { tail -60 "$M/configure.log"; exit 1; }
cmake --build "$M" --parallel "$JOBS" >"$M/build.log" 2>&1 || { grep -m5 -A10 'error' "$M/build.log"; exit 1; }
cmake --install "$M" --strip >"$M/install.log" 2>&1
stamp "done: $(du -sh "$PREFIX" | cut -f1)"
