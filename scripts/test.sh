#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs every test: the layout check of the
# plug-in's sources, the Release build's tests and benchmarks, then the same tests built with
# AddressSanitizer and UndefinedBehaviorSanitizer, short fuzzing runs of the saved state and of a
# host's values and calls, then the concurrency tests under ThreadSanitizer.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
# Compiling JUCE's larger modules with sanitizers takes up to 2.5 GB a compiler: run no
# more compilers than the memory holds.
memory_jobs=$(awk '/^MemAvailable:/ { print int($2 / (2600 * 1024)) }' /proc/meminfo)
jobs=$(nproc)
[ "$memory_jobs" -ge 1 ] && [ "$memory_jobs" -lt "$jobs" ] && jobs=$memory_jobs
[ "$memory_jobs" -lt 1 ] && jobs=1
# Line tables are enough for sanitizer reports, and far lighter to compile than full debug info.
sanitizer_flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1")

"$top/scripts/install-deps.sh"

# The tests and benchmarks reach the plug-in's shared-state block by its machine-wide name
# (/dev/shm/TonariumSharedState). They run in a mount namespace of their own with a /dev/shm of
# their own (a fresh tmpfs), so a host or publishing program on this machine is never disturbed.
# TONELATCH_SHARED_MEMORY tells the test binaries so (tests/PrivateSharedMemory.h).
in_private_shm=()
if unshare --mount --propagation private -- mount -t tmpfs tonelatch-shm /dev/shm 2>/dev/null; then
    in_private_shm=(unshare --mount --propagation private --
        sh -c 'mount -t tmpfs -o mode=1777,nosuid,nodev tonelatch-shm /dev/shm && exec "$@"' in-private-shm)
    export TONELATCH_SHARED_MEMORY=private
    echo "== Tests run with a private /dev/shm in a mount namespace of their own"
else
    export TONELATCH_SHARED_MEMORY=machine
    {
        echo "################################################################################"
        echo "test.sh: WARNING: no private mount namespace here (needs root and unshare)."
        echo "test.sh: the tests use this machine's /dev/shm/TonariumSharedState: a host or"
        echo "test.sh: publishing program using the plug-in now will see their publications."
        echo "################################################################################"
    } >&2
fi

run_suite()
{
    local dir=$1; shift
    cmake -S "$top" -B "$dir" -G Ninja "$@"
    cmake --build "$dir" -j "$jobs"
    "${in_private_shm[@]}" ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 600
}

# The window tests and the idle-window benchmark draw into real X windows: they get a private
# Xvfb, on a display number that the server picks itself among the free ones (-displayfd writes
# it once the server accepts connections), stopped whenever and however this script ends.
xvfb_pid=""
stop_xvfb()
{
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
        xvfb_pid=""
    fi
}
trap stop_xvfb EXIT

start_xvfb()
{
    local number_file
    number_file=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
    xvfb_pid=$!

    for _ in $(seq 200); do
        grep -q '^[0-9][0-9]*$' "$number_file" && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.05
    done

    if ! grep -q '^[0-9][0-9]*$' "$number_file"; then
        rm -f "$number_file"
        echo "test.sh: Xvfb did not start" >&2
        exit 1
    fi

    export DISPLAY=":$(head -n 1 "$number_file")"
    rm -f "$number_file"
    echo "== Xvfb on display $DISPLAY"
}

echo "== The plug-in's sources are laid out as .clang-format describes"
(cd "$top" && clang-format-14 --dry-run --Werror model/*.h model/*.cpp processor/*.h processor/*.cpp editor/*.h editor/*.cpp)

start_xvfb

echo "== Release build"
run_suite "$top/build" -DCMAKE_BUILD_TYPE=Release

echo "== Benchmarks (short runs; figures in build/test-output)"
for bench in "$top"/build/tests/*Benchmark; do
    [ -x "$bench" ] || continue
    "${in_private_shm[@]}" "$bench" --benchmark_min_time=0.05 --benchmark_out="$top/build/test-output/$(basename "$bench").json" \
        --benchmark_out_format=json
done

echo "== AddressSanitizer and UndefinedBehaviorSanitizer"
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
run_suite "$top/build-asan" "${sanitizer_flags[@]}" -DTONELATCH_SANITIZE=address,undefined

echo "== The saved state fuzzed through the module's component (Clang, libFuzzer, fixed seed)"
"${in_private_shm[@]}" "$top/scripts/fuzz.sh" 20000 1 "$jobs"

echo "== A careless host's values and calls fuzzed through the module (Clang, libFuzzer, fixed seed)"
"${in_private_shm[@]}" "$top/scripts/fuzz.sh" 20000 1 "$jobs" HostValuesFuzzer

echo "== ThreadSanitizer: the audio thread against the window's polling of the held notes and a publisher's writes"
unset ASAN_OPTIONS UBSAN_OPTIONS
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
cmake -S "$top" -B "$top/build-tsan" -G Ninja "${sanitizer_flags[@]}" -DTONELATCH_SANITIZE=thread
cmake --build "$top/build-tsan" -j "$jobs" --target HandOverTests PublicationRaceTests
"${in_private_shm[@]}" ctest --test-dir "$top/build-tsan" --output-on-failure --timeout 600 -R '^(HandOver|PublicationRace)\.'
