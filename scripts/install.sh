#!/usr/bin/env bash
# Installs the dependencies, builds the plug-in and installs Tonelatch.vst3 into ~/.vst3.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build"

"$top/scripts/install-deps.sh"

cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target Tonelatch

dest="${VST3_DIR:-$HOME/.vst3}"
mkdir -p "$dest"
rm -rf "$dest/Tonelatch.vst3"
cp -R "$build/Tonelatch.vst3" "$dest/"
echo "Installed $dest/Tonelatch.vst3"
