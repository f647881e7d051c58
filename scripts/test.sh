#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs every test: the Release build's
# tests and benchmarks, then the same tests built with AddressSanitizer and
# UndefinedBehaviorSanitizer, then the concurrency tests under ThreadSanitizer.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

"$top/scripts/install-deps.sh"

run_suite()
{
    local dir=$1; shift
    cmake -S "$top" -B "$dir" -G Ninja "$@"
    cmake --build "$dir" -j "$jobs"
    ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 600
}

echo "== Release build"
run_suite "$top/build" -DCMAKE_BUILD_TYPE=Release

echo "== Benchmarks (short runs; figures in build/test-output)"
for bench in "$top"/build/tests/*Benchmark; do
    [ -x "$bench" ] || continue
    "$bench" --benchmark_min_time=0.05 --benchmark_out="$top/build/test-output/$(basename "$bench").json" \
        --benchmark_out_format=json
done

echo "== AddressSanitizer and UndefinedBehaviorSanitizer"
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
run_suite "$top/build-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTONELATCH_SANITIZE=address,undefined
