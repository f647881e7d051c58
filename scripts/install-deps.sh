#!/usr/bin/env bash
# Installs everything the build and the tests need on a Debian 12 machine (run as root):
# the toolchain and system libraries from apt, the JUCE sources, and the Inter typefaces.
# Quick when everything is already there.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)

packages=(
    g++ cmake ninja-build pkg-config patch
    libfreetype-dev libfontconfig1-dev libpng-dev libjpeg-dev zlib1g-dev
    libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libxrender-dev libxcomposite-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    x42-plugins liblilv-dev lv2-dev
    clang-14 libclang-rt-14-dev clang-format-14
    xvfb xauth
    nodejs npm
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# A machine that already has Node.js and npm from elsewhere needs neither package.
if command -v node >/dev/null && command -v npm >/dev/null; then
    missing=("${missing[@]/nodejs}")
    missing=("${missing[@]/npm}")
fi
read -r -a missing <<< "${missing[*]}"

if [ "${#missing[@]}" -gt 0 ]; then
    echo "install-deps: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

"$top/scripts/fetch-juce.sh"

# The typefaces, at the version package-lock.json pins.
stamp="$top/node_modules/.installed-from-lock"
if ! cmp -s "$top/package-lock.json" "$stamp" 2>/dev/null; then
    (cd "$top" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
    cp "$top/package-lock.json" "$stamp"
fi
