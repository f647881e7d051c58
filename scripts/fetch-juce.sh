#!/usr/bin/env bash
# Fetches the JUCE 8.0.6 module sources (with the VST3 SDK and HarfBuzz inside)
# from Debian's trixie suite into .deps/juce, without touching the system's apt
# state. The mirror is the one this machine's apt already uses. Only the package
# revision pinned below is taken, and only with the pinned SHA-256. Then applies
# our fixes to the framework, patches/*.patch in name order, each exactly as made:
# no fuzz, no shifted hunks, line endings byte for byte. Anything else stops the fetch.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
deps="$top/.deps"
want_version="8.0.6"
package="juce-modules-source-data"
package_revision="8.0.6+ds-2"
package_sha256="ecc4a578b6927a59b7805839a955697242a4848a66fbe9ac99c9405cb7df3b91"
deb_name="${package}_${package_revision}_all.deb"
dest="$deps/juce"

fail_loudly()
{
    {
        echo "################################################################################"
        for line in "$@"; do echo "fetch-juce: $line"; done
        echo "################################################################################"
    } >&2
    exit 1
}

patches=()
for p in "$top"/patches/*.patch; do
    [ -f "$p" ] && patches+=("$p")
done
# The sources are unpacked anew whenever the pinned package or the set of patches changes.
stamp="$package_revision $package_sha256"
if [ "${#patches[@]}" -gt 0 ]; then
    stamp="$stamp $(cat "${patches[@]}" | sha256sum | cut -d ' ' -f 1)"
fi

if [ -f "$dest/.version" ] && [ "$(cat "$dest/.version")" = "$stamp" ]; then
    exit 0
fi
# Whatever is there now is out of date: it goes, so that a failure below leaves nothing to build from.
rm -rf "$dest"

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
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror trixie main" > "$apt_dir/sources.list"

apt_opts=(-o "Dir::Etc::sourcelist=$apt_dir/sources.list"
          -o "Dir::Etc::sourceparts=/dev/null"
          -o "Dir::State::Lists=$apt_dir/lists"
          -o "Dir::Cache=$apt_dir/cache"
          -o "APT::Architecture=amd64"
          -o "Debug::NoLocking=1"
          -o "APT::Sandbox::User=root")

deb="$apt_dir/$deb_name"
if [ ! -f "$deb" ]; then
    apt-get "${apt_opts[@]}" -qq update
    rm -f "$apt_dir"/"$package"_*.deb
    if ! (cd "$apt_dir" && apt-get "${apt_opts[@]}" -qq download "$package=$package_revision"); then
        fail_loudly "the mirror no longer offers $package $package_revision." \
                    "Pin the revision it offers, with that file's SHA-256, only once every patch in" \
                    "patches/ applies to it and the framework's and our tests pass."
    fi
fi
actual_sha256=$(sha256sum "$deb" | cut -d ' ' -f 1)
if [ "$actual_sha256" != "$package_sha256" ]; then
    rm -f "$deb"
    fail_loudly "$deb_name does NOT have the pinned SHA-256." \
                "expected $package_sha256" \
                "got      $actual_sha256" \
                "The file was removed and nothing is unpacked. A damaged download goes away when" \
                "fetched again; a file that keeps differing is not the package that was pinned."
fi

mkdir -p "$dest"
dpkg -x "$deb" "$dest/pkg"
mv "$dest/pkg/usr/share/juce/modules" "$dest/modules"
rm -rf "$dest/pkg"
# The package keeps its files' dates; fresh dates make every build see sources that changed.
find "$dest/modules" -type f -exec touch {} +

# --fuzz=0: every context line must match; --binary: CR LF stays CR LF, never guessed at;
# --forward: a patch that looks applied already is refused, not reversed. A hunk that finds
# its lines only at another place (an offset) was made against other sources: refused too.
for p in ${patches[@]+"${patches[@]}"}; do
    if ! output=$(patch -d "$dest/modules" -p1 --forward --batch --fuzz=0 --binary \
                        --no-backup-if-mismatch --reject-file=- < "$p" 2>&1) \
        || grep -q '^Hunk #[0-9]* succeeded at .*offset' <<< "$output"; then
        rm -rf "$dest"
        fail_loudly "$(basename "$p") does not apply exactly to $package $package_revision" \
                    "with the patches before it; nothing is left unpacked. What patch said:" \
                    "$output" \
                    "Make it anew against these sources (with the patches before it applied)."
    fi
    echo "fetch-juce: applied $(basename "$p")"
done

echo "$stamp" > "$dest/.version"
echo "fetch-juce: JUCE $want_version ($package $package_revision) in $dest"
