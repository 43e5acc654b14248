#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in their own build folder and runs each for a bounded
# time. Usage: fuzz/run_fuzzers.sh [seconds per fuzzer, default 60]
# Exits non-zero when a fuzzer found a crash, a leak, a timeout or a broken property; the input
# that did it is kept in the build folder's fuzz-artifacts/.
set -euo pipefail

seconds="${1:-60}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
build="${KX_FUZZ_BUILD_DIR:-$root/build-fuzz}"

mkdir -p "$build"
cmake -G Ninja -S "$root" -B "$build" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ \
    -DKX_FUZZ=ON \
    -DKX_BUILD_TESTS=OFF -DKX_BUILD_BENCHMARKS=OFF -DKX_BUILD_DOCS=OFF -DKX_BUILD_SIMULATOR=OFF \
    >"$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 2; }
ninja -C "$build" fuzz_settings_file fuzz_ini_file

# Seeds too large to keep in the repository: a settings file nested 30,000 levels deep (210 kB,
# within the size limit) and one just over the reader's size limit (256 KiB), so that both
# refusals are reached from the start.
generated="$build/fuzz-seeds/settings"
mkdir -p "$generated"
awk 'BEGIN {
    printf "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    for (i = 0; i < 30000; i++) printf "<a>"
    for (i = 0; i < 30000; i++) printf "</a>"
}' >"$generated/deep.xml"
awk 'BEGIN {
    printf "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<AT90PWM316_DataSet>\n"
    for (i = 0; i < 3700; i++)
        print "<EEPROMValue><ByteAddress>1</ByteAddress><Value>FE</Value></EEPROMValue>"
    print "</AT90PWM316_DataSet>"
}' >"$generated/large.xml"

# name  seed corpus  dictionary  largest input
# The settings files' limit lets a file through that is larger than the reader accepts; an INI
# file has no limit of its own and is kept to a size that keeps the runs many.
fuzzers=(
    "fuzz_settings_file settings settings.dict 300000"
    "fuzz_ini_file ini ini.dict 65536"
)

failed=0
for entry in "${fuzzers[@]}"; do
    read -r name seeds dict max_len <<<"$entry"
    # The committed seeds stay as they are; what the fuzzer finds grows in the build folder.
    corpus="$build/fuzz-corpus/$name"
    artifacts="$build/fuzz-artifacts/$name/"
    mkdir -p "$corpus" "$artifacts"
    log="$build/fuzz-$name.log"
    echo "== $name: ${seconds}s"
    status=0
    extra=()
    if [ -d "$build/fuzz-seeds/$seeds" ]; then extra=("$build/fuzz-seeds/$seeds"); fi
    "$build/bin/$name" "$corpus" "$here/corpus/$seeds" "${extra[@]}" \
        -dict="$here/$dict" \
        -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=5 -max_len="$max_len" \
        -artifact_prefix="$artifacts" -print_final_stats=1 >"$log" 2>&1 || status=$?
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
    echo "   executions: ${runs:-unknown}, corpus: $(ls "$corpus" | wc -l) files, exit status: $status"
    if [ "$status" -ne 0 ]; then
        failed=1
        echo "   FAILED, last lines of $log:"
        tail -n 40 "$log" | sed 's/^/   | /'
        ls "$artifacts" | sed 's/^/   artifact: /'
    fi
done
exit "$failed"
