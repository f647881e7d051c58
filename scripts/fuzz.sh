#!/usr/bin/env bash
# Builds a fuzz target with Clang (AddressSanitizer, UndefinedBehaviorSanitizer, libFuzzer) in
# build-fuzz and runs it from fresh seeds: SavedStateFuzzer (real saved states of the module) or
# HostValuesFuzzer (a careless host's values and calls; it needs no seeds).
# Usage: scripts/fuzz.sh [inputs (default 20000)] [seed (default 1)] [jobs for the build] [target (default SavedStateFuzzer)]
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-20000}
seed=${2:-1}
jobs=${3:-$(nproc)}
target=${4:-SavedStateFuzzer}
dir="$top/build-fuzz"

CC=clang-14 CXX=clang++-14 cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1" \
    -DTONELATCH_SANITIZE=address,undefined -DTONELATCH_FUZZ=ON >/dev/null
cmake --build "$dir" -j "$jobs" --target "$target"

# The saved state's XML dictionary; the host-values target reads no text.
dictionary=()
[ -f "$top/tests/fuzz/$target.dict" ] && dictionary=("-dict=$top/tests/fuzz/$target.dict")

corpus="$dir/test-output/$target-corpus"
rm -rf "$corpus" && mkdir -p "$corpus"
# The module's JUCE threads outlive the last input; LeakSanitizer's exit scan is left out as in
# the host tests. Loading states needs no display: the module's message thread is kept off any
# X server (JUCE falls back to :0 without DISPLAY), whose going away would end the run.
DISPLAY=:none ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$dir/tests/fuzz/$target" "--write-seeds=$corpus" "$corpus" "${dictionary[@]}" \
    -seed="$seed" -runs="$runs" -max_len=4096 -timeout=10 -print_final_stats=1
