#!/usr/bin/env bash
# Fetches the JUCE 8.0.6 module sources (with the VST3 SDK and HarfBuzz inside)
# from Debian's trixie suite into .deps/juce, without touching the system's apt
# state. The mirror is the one this machine's apt already uses. Then applies our
# fixes to the framework, patches/*.patch in name order; one that no longer applies
# stops the fetch.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
deps="$top/.deps"
want_version="8.0.6"
dest="$deps/juce"

patches=()
for p in "$top"/patches/*.patch; do
    [ -f "$p" ] && patches+=("$p")
done
# The sources are unpacked anew whenever the version or the set of patches changes.
stamp="$want_version"
if [ "${#patches[@]}" -gt 0 ]; then
    stamp="$want_version $(cat "${patches[@]}" | sha256sum | cut -d ' ' -f 1)"
fi

if [ -f "$dest/.version" ] && [ "$(cat "$dest/.version")" = "$stamp" ]; then
    exit 0
fi

source_file=""
for f in /etc/apt/sources.list.d/debian.sources /etc/apt/sources.list.d/*.sources; do
    if [ -f "$f" ] && grep -q '^URIs:' "$f"; then source_file=$f; break; fi
done
mirror=""
if [ -n "$source_file" ]; then
    mirror=$(awk '/^URIs:/ { print $2; exit }' "$source_file")
fi
if [ -z "$mirror" ] && [ -f /etc/apt/sources.list ]; then
    mirror=$(awk '$1 == "deb" && $2 !~ /security/ { print $2; exit }' /etc/apt/sources.list)
fi
[ -n "$mirror" ] || { echo "fetch-juce: no Debian mirror found in apt's sources" >&2; exit 1; }

apt_dir="$deps/apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$dest"
echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror trixie main" > "$apt_dir/sources.list"

apt_opts=(-o "Dir::Etc::sourcelist=$apt_dir/sources.list"
          -o "Dir::Etc::sourceparts=/dev/null"
          -o "Dir::State::Lists=$apt_dir/lists"
          -o "Dir::Cache=$apt_dir/cache"
          -o "APT::Architecture=amd64"
          -o "Debug::NoLocking=1"
          -o "APT::Sandbox::User=root")

deb=$(ls "$apt_dir"/juce-modules-source-data_"$want_version"*.deb 2>/dev/null | head -n 1 || true)
if [ -z "$deb" ]; then
    apt-get "${apt_opts[@]}" -qq update
    (cd "$apt_dir" && rm -f juce-modules-source-data_*.deb && apt-get "${apt_opts[@]}" -qq download juce-modules-source-data)
    deb=$(ls "$apt_dir"/juce-modules-source-data_*.deb | head -n 1)
fi
case "$(basename "$deb")" in
    juce-modules-source-data_${want_version}*) ;;
    *) echo "fetch-juce: expected JUCE $want_version, got $(basename "$deb")" >&2; exit 1 ;;
esac

rm -rf "$dest" && mkdir -p "$dest"
dpkg -x "$deb" "$dest/pkg"
mv "$dest/pkg/usr/share/juce/modules" "$dest/modules"
rm -rf "$dest/pkg"
# The package keeps its files' dates; fresh dates make every build see sources that changed.
find "$dest/modules" -type f -exec touch {} +

for p in ${patches[@]+"${patches[@]}"}; do
    if ! patch -d "$dest/modules" -p1 --forward --batch --silent --no-backup-if-mismatch < "$p"; then
        echo "fetch-juce: $(basename "$p") no longer applies to JUCE $want_version" >&2
        rm -rf "$dest"
        exit 1
    fi
    echo "fetch-juce: applied $(basename "$p")"
done

echo "$stamp" > "$dest/.version"
echo "fetch-juce: JUCE $want_version in $dest"
