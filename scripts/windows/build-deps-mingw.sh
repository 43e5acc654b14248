#!/bin/bash
# libnova (Debian's source) and GoogleTest (/usr/src/googletest) as static libraries for MinGW-w64.
#   build-deps-mingw.sh x86_64|i686 PREFIX
# Environment: WORK (sources and build folders), JOBS.
set -euo pipefail
ARCH=$1
PREFIX=$2
HERE=$(cd "$(dirname "$0")" && pwd)
WORK=${WORK:-${XDG_CACHE_HOME:-$HOME/.cache}/kravix-tool/windows/deps-work}
JOBS=${JOBS:-$(nproc)}
TRIPLE=$ARCH-w64-mingw32
stamp() { echo "=== $(date +%T) libraries for $ARCH: $*"; }
mkdir -p "$WORK/src" "$PREFIX/lib" "$PREFIX/include/libnova"

# libnova: its own CMake file does not cross-build (no config.h; julian_day.c forces a 32-bit
# time_t on MinGW, which a 64-bit mingw-w64 refuses), so its sources are compiled directly.
if ! ls -d "$WORK/src/libnova-"[0-9]*/ >/dev/null 2>&1; then
    stamp "apt-get source libnova"
    (cd "$WORK/src" && apt-get source -qq libnova)
fi
SRC=$(ls -d "$WORK/src/libnova-"[0-9]*/ | head -1)src
OBJ=$WORK/build-nova-$ARCH
rm -rf "$OBJ"
mkdir -p "$OBJ/gen"
printf '#define HAVE_%s 1\n' ROUND COSL SINL ACOSL ASINL ATAN2L CBRTL >"$OBJ/gen/config.h"
sed '/^#if defined(__MINGW__) || defined(__MINGW32__)/,/^#endif/d' "$SRC/julian_day.c" >"$OBJ/gen/julian_day.c"
stamp "libnova"
for f in "$SRC"/*.c; do
    [ "$(basename "$f")" = julian_day.c ] && f=$OBJ/gen/julian_day.c
    echo "$f"
done | xargs -P "$JOBS" -I{} sh -c \
    "$TRIPLE-gcc-posix -O2 -D_USE_MATH_DEFINES -I'$SRC' -I'$OBJ/gen' -c {} -o '$OBJ'/\$(basename {} .c).o"
rm -f "$PREFIX/lib/libnova.a"
$TRIPLE-ar rcs "$PREFIX/lib/libnova.a" "$OBJ"/*.o
cp "$SRC"/libnova/*.h "$PREFIX/include/libnova/"

# GoogleTest and GoogleMock from Debian's googletest package.
G=$WORK/build-googletest-$ARCH
rm -rf "$G"
stamp "GoogleTest"
cmake -S /usr/src/googletest -B "$G" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$HERE/toolchain-mingw.cmake" -DKX_MINGW_ARCH="$ARCH" \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -Dgtest_disable_pthreads=OFF >"$WORK/googletest-$ARCH.log" 2>&1 ||
    { tail -30 "$WORK/googletest-$ARCH.log"; exit 1; }
cmake --build "$G" --parallel "$JOBS" >>"$WORK/googletest-$ARCH.log" 2>&1 ||
    { tail -30 "$WORK/googletest-$ARCH.log"; exit 1; }
cmake --install "$G" >>"$WORK/googletest-$ARCH.log" 2>&1
stamp "done"
