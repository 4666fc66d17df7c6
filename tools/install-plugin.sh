#!/usr/bin/env bash
# Puts the built VST3 bundle where Linux hosts look for plug-ins, or takes it away again.
#
#   tools/install-plugin.sh [--uninstall] [--prefix DIR] [--build DIR]
#
#   (default)      install into ~/.vst3
#   --prefix DIR   install into DIR/lib/vst3 instead: /usr/local for every user of the machine
#   --build DIR    the build folder that holds the bundle (default: the repository's build/)
#   --uninstall    remove the bundle this script installed there
#   DESTDIR        when set, is put in front of the destination, for staging a package
#
# A host that runs meanwhile sees the old bundle or the new one, never parts of both:
# the new bundle is copied into a hidden folder inside the same folder, then swapped
# with the old one in a single rename (renameat2's RENAME_EXCHANGE, done by
# exchange-paths from the build). On a file system that cannot swap, the old bundle is
# renamed away and the new one renamed in: for that moment there is none, but never a
# mix. Hosts scan into subfolders, so nothing in the hidden folder is named *.vst3.
#
# The installed bundle carries the list of its files and their checksums. Uninstall
# removes a bundle only when it holds exactly those files, unchanged; anything else at
# that name is not this script's to remove and is left as it is.
set -euo pipefail

bundleName=Zelvorin.vst3
manifestPath=Contents/Resources/installed-files.sha256
root=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")/.." && pwd)

fail()
{
    printf 'install-plugin: %s\n' "$*" >&2
    exit 1
}

usage()
{
    sed -n '2,10s/^# \{0,1\}//p' "${BASH_SOURCE[0]}"
}

# An absolute folder without trailing slashes; empty or "/" is refused, since the
# bundle's folder is derived from it.
absoluteFolder()
{
    local what=$1 path=$2
    [[ $path == /* ]] || fail "$what must be an absolute folder, not '$path'"
    while [[ $path == */ ]]; do
        path=${path%/}
    done
    [[ -n $path ]] || fail "$what must not be '/'"
    printf '%s' "$path"
}

uninstall=false
prefix=""
build="$root/build"
while [[ $# -gt 0 ]]; do
    case $1 in
        --uninstall) uninstall=true ;;
        --prefix | --build)
            [[ $# -ge 2 ]] || fail "$1 needs a folder"
            if [[ $1 == --prefix ]]; then
                prefix=$(absoluteFolder "--prefix" "$2")
            else
                [[ -n $2 ]] || fail "--build needs a folder"
                build=$2
            fi
            shift
            ;;
        --help)
            usage
            exit 0
            ;;
        *)
            usage >&2
            fail "unknown option '$1'"
            ;;
    esac
    shift
done

if [[ -n $prefix ]]; then
    folder="$prefix/lib/vst3"
else
    folder="$(absoluteFolder "HOME" "${HOME:-}")/.vst3"
fi
destdir=${DESTDIR:-}
if [[ -n $destdir ]]; then
    [[ $destdir == /* ]] || fail "DESTDIR must be an absolute folder, not '$destdir'"
    while [[ $destdir == */ ]]; do
        destdir=${destdir%/}
    done
    folder="$destdir$folder"
fi
target="$folder/$bundleName"

staging=""
trap '[[ -z $staging ]] || rm -rf -- "$staging"' EXIT

# A hidden folder beside the bundle, on the same file system, so that moving the
# bundle in or out of it is a rename.
makeStaging()
{
    staging=$(mktemp -d -- "$folder/.$bundleName-$1.XXXXXX")
}

# Each regular file of a bundle with its checksum, in a stable order.
listFiles()
{
    (cd -- "$1" && find . -type f -printf '%P\0' | LC_ALL=C sort -z | xargs -0 --no-run-if-empty sha256sum --)
}

# How a bundle differs from its list of installed files: changed, missing or added paths.
differences()
{
    local bundle=$1
    local expected actual
    (cd -- "$bundle" && sha256sum --check --quiet --strict -- "$manifestPath" 2>&1) || true
    expected=$({
        sed -E 's/^[0-9a-f]{64} [ *]//' -- "$bundle/$manifestPath"
        echo "$manifestPath"
    } | awk '{ print; p = $0; while (sub(/\/[^\/]*$/, "", p)) print p }' | LC_ALL=C sort -u)
    actual=$(cd -- "$bundle" && find . -mindepth 1 -printf '%P\n' | LC_ALL=C sort)
    LC_ALL=C comm -23 <(echo "$expected") <(echo "$actual") | sed 's/^/missing: /'
    LC_ALL=C comm -13 <(echo "$expected") <(echo "$actual") | sed 's/^/added: /'
    (cd -- "$bundle" && find . -mindepth 1 ! -type d ! -type f -printf 'not a plain file: %P\n')
}

isOurs()
{
    [[ -d $1 && ! -L $1 && -f $1/$manifestPath && ! -L $1/$manifestPath ]]
}

if $uninstall; then
    if [[ ! -e $target && ! -L $target ]]; then
        echo "Nothing to uninstall: $target is not there."
        exit 0
    fi
    isOurs "$target" || fail "$target was not installed by this script; left as it is."
    changes=$(differences "$target")
    if [[ -n $changes ]]; then
        printf '%s\n' "$changes" >&2
        fail "$target has changed since it was installed; left as it is."
    fi
    makeStaging uninstall
    mv -T -- "$target" "$staging/removed"
    echo "Removed $target."
    exit 0
fi

source="$build/core/Zelvorin_artefacts/Release/VST3/$bundleName"
exchange="$build/tools/exchange-paths"
for built in "$source/Contents/x86_64-linux/Zelvorin.so" "$source/Contents/x86_64-linux/zelvorin-faustc" \
    "$exchange"; do
    [[ -f $built ]] || fail "$built is missing: build first with tools/build.sh"
done
if [[ -e $target || -L $target ]] && ! isOurs "$target"; then
    fail "$target is there already and was not installed by this script; remove it first."
fi

mkdir -p -- "$folder"
makeStaging install
staged="$staging/new"
cp -R -- "$source" "$staged"
listFiles "$staged" > "$staging/manifest"
mkdir -p -- "$(dirname -- "$staged/$manifestPath")"
mv -- "$staging/manifest" "$staged/$manifestPath"

if [[ ! -e $target && ! -L $target ]]; then
    mv -T -- "$staged" "$target"
else
    status=0
    "$exchange" "$staged" "$target" 2> "$staging/exchange-error" || status=$?
    if [[ $status -eq 3 ]]; then
        mv -T -- "$target" "$staging/previous"
        mv -T -- "$staged" "$target" || {
            mv -T -- "$staging/previous" "$target"
            fail "cannot move the new bundle into $folder"
        }
    elif [[ $status -ne 0 ]]; then
        cat -- "$staging/exchange-error" >&2
        fail "cannot replace $target"
    fi
fi
echo "Installed $target."
