#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in their own build folder and runs each for a bounded
# time. Usage: fuzz/run_fuzzers.sh [most seconds per fuzzer, default 300]
# Each fuzzer runs twice: first on small inputs (a small -max_len, thousands of runs a second)
# until it has made KX_FUZZ_RUNS executions (default 300000) or used all but the last part of its
# time, then for a fixed part of its time from seeds near the reader's size limit. Exits non-zero
# when a fuzzer found a crash, a leak, a timeout or a broken property; the input that did it is
# kept in the build folder's fuzz-artifacts/.
set -euo pipefail

seconds="${1:-300}"
goal="${KX_FUZZ_RUNS:-300000}"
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
ninja -C "$build" fuzz_settings_file fuzz_ini_file fuzz_scenario fuzz_history_address

# Seeds too large to keep in the repository, among them inputs that once found a fault.
generated="$build/fuzz-seeds"
sh "$here/generate_seeds.sh" "$generated"

large_seconds=$((seconds / 10 > 20 ? 20 : seconds / 10))
small_seconds=$((seconds - large_seconds))

# name  dictionary  small max_len  largest input
# A settings file may be larger than the reader accepts; an INI file and a scenario have no
# limit of their own and are kept to a size that keeps the runs many; an address is one INI line.
fuzzers=(
    "settings_file settings.dict 4096 300000"
    "ini_file ini.dict 1024 65536"
    "scenario scenario.dict 1024 65536"
    "history_address history_address.dict 512 4096"
)

# One run; prints its executions and speed, and fails with the fuzzer.
run() {
    local name="$1" phase="$2" time="$3" max_len="$4" dict="$5" runs_limit="$6"
    shift 6
    local corpus="$build/fuzz-corpus/$name-$phase"
    local artifacts="$build/fuzz-artifacts/$name/"
    local log="$build/fuzz-$name-$phase.log"
    mkdir -p "$corpus" "$artifacts"
    local status=0 started
    started=$(date +%s)
    # The committed seeds stay as they are; what the fuzzer finds grows in the build folder.
    "$build/bin/fuzz_$name" "$corpus" "$@" -dict="$here/$dict" \
        -max_total_time="$time" -runs="$runs_limit" -rss_limit_mb=2048 -timeout=5 -max_len="$max_len" \
        -artifact_prefix="$artifacts" -print_final_stats=1 >"$log" 2>&1 || status=$?
    local runs rss took
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
    rss="$(sed -n 's/^stat::peak_rss_mb: *//p' "$log" | tail -n 1)"
    took=$(($(date +%s) - started))
    echo "   $phase inputs (max_len $max_len): ${runs:-unknown} executions in ${took}s," \
        "$(( ${runs:-0} / (took > 0 ? took : 1) ))/s, peak RSS ${rss:-?} MB," \
        "corpus $(ls "$corpus" | wc -l) files, exit status $status"
    executions=$((executions + ${runs:-0}))
    if [ "$status" -ne 0 ]; then
        echo "   FAILED, last lines of $log:"
        tail -n 40 "$log" | sed 's/^/   | /'
        ls "$artifacts" | sed 's/^/   artifact: /'
        return 1
    fi
}

# AddressSanitizer keeps 256 MB of freed memory in quarantine by default, which, with its
# allocator's overhead, made a fuzzer's memory rise to hundreds of megabytes; 16 MB still catches
# a use of memory freed in the same run.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=16"

failed=0
for entry in "${fuzzers[@]}"; do
    read -r name dict small_len max_len <<<"$entry"
    echo "== fuzz_$name: at most ${seconds}s"
    executions=0
    run "$name" small "$small_seconds" "$small_len" "$dict" "$goal" "$here/corpus/$name" ||
        failed=1
    # -runs=-1: no limit, the large inputs run for their time.
    run "$name" large "$large_seconds" "$max_len" "$dict" -1 \
        "$generated/$name" "$here/corpus/$name" || failed=1
    if [ "$executions" -ge "$goal" ]; then
        echo "   fuzz_$name: $executions executions in all"
    else
        # A slow or busy machine, not a fault of the readers: said, not failed.
        echo "   fuzz_$name: $executions executions in all, fewer than $goal in ${seconds}s"
    fi
done
exit "$failed"
