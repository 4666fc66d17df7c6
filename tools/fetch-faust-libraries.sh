#!/usr/bin/env bash
# Fetches the npm package that carries the standard Faust library texts
# (version.lib 2.74.0) into a cache folder and checks it against the SHA-256
# pinned in resources/faust/faustwasm.sha256. Skips the download when the
# verified tarball is already there; refuses a tarball whose hash differs.
#
# Usage: tools/fetch-faust-libraries.sh [cache-folder]
# The folder defaults to $ZELVORIN_THIRD_PARTY_DIR, then to third_party/ in the
# repository; the build reads the tarball from the same place.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
package="@grame/faustwasm"
version="0.18.4"
tarballName="grame-faustwasm-${version}.tgz"
cache=${1:-${ZELVORIN_THIRD_PARTY_DIR:-$root/third_party}}
tarball="$cache/$tarballName"
expected=$(awk 'NR == 1 { print tolower($1) }' "$root/resources/faust/faustwasm.sha256")

if [ -z "$expected" ]; then
    echo "fetch-faust-libraries: no hash in resources/faust/faustwasm.sha256" >&2
    exit 1
fi

hashOf() { sha256sum "$1" | awk '{ print $1 }'; }

if [ -f "$tarball" ]; then
    if [ "$(hashOf "$tarball")" = "$expected" ]; then
        echo "fetch-faust-libraries: $tarball is present and verified"
        exit 0
    fi
    echo "fetch-faust-libraries: $tarball does not match the pinned hash; fetching it again" >&2
fi

command -v npm > /dev/null || { echo "fetch-faust-libraries: npm is needed" >&2; exit 1; }
mkdir -p "$cache"
work=$(mktemp -d "$cache/.fetch.XXXXXX")
trap 'rm -rf "$work"' EXIT

(cd "$work" && npm pack --ignore-scripts --silent "$package@$version" > /dev/null)
actual=$(hashOf "$work/$tarballName")
if [ "$actual" != "$expected" ]; then
    echo "fetch-faust-libraries: $package@$version has SHA-256 $actual, expected $expected; refusing it" >&2
    exit 1
fi
mv -f "$work/$tarballName" "$tarball"
echo "fetch-faust-libraries: fetched and verified $tarball"
