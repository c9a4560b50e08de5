#!/usr/bin/env bash
# The project's fixes to JUCE, kept as a series: patches/juce/series names the patches in the
# order they apply, each on the tree the ones above it leave.
#
#   juce-patches.sh missing TREE [PATCH_DIR]   the patches whose fixes TREE lacks, in series order
#   juce-patches.sh apply TREE [PATCH_DIR]     applies those, in series order
#   juce-patches.sh files TREE [PATCH_DIR]     the files of TREE that the series touches
#
# TREE has a fix when the series, taken back from its last patch to its first in a scratch copy
# of the files it touches, takes that patch back cleanly. A patch may change lines an earlier one
# wrote and a hunk may move from one patch to the next: neither reads as a missing fix. A patch
# that neither comes off nor goes on counts as missing too; `apply` then stops on it.
set -euo pipefail

verb=${1:-} tree=${2:-}
patches=${3:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../patches/juce" && pwd)}
case "$verb" in missing|apply|files) ;; *) echo "usage: juce-patches.sh missing|apply|files TREE [PATCH_DIR]" >&2; exit 2 ;; esac
[ -d "$tree" ] || { echo "no tree at $tree" >&2; exit 2; }
[ -f "$patches/series" ] || { echo "no series in $patches" >&2; exit 2; }
command -v patch >/dev/null || { echo "the patch program is missing" >&2; exit 2; }

mapfile -t series < <(sed -e 's/#.*//' -e 's/[[:space:]]*$//' -e '/^$/d' "$patches/series")
for name in "${series[@]}"; do
    [ -f "$patches/$name" ] || { echo "$patches/series names $name, which is not there" >&2; exit 2; }
done

touched() {
    for name in "${series[@]}"; do
        sed -n -e 's/^--- a\/\([^\t]*\).*/\1/p' -e 's/^+++ b\/\([^\t]*\).*/\1/p' "$patches/$name"
    done | sort -u | while read -r path; do
        if [ -f "$tree/$path" ]; then echo "$path"; fi
    done
}
if [ "$verb" = files ]; then
    touched
    exit 0
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
touched | tar -C "$tree" -cf - -T - | tar -C "$scratch" -xf -

missing=()
for ((i = ${#series[@]} - 1; i >= 0; i--)); do
    p="$patches/${series[i]}"
    if patch -d "$scratch" -p1 -R --dry-run -s -f < "$p" >/dev/null 2>&1; then
        patch -d "$scratch" -p1 -R -s -f < "$p" >/dev/null
    else
        missing=("${series[i]}" "${missing[@]}")
    fi
done

if [ "$verb" = missing ]; then
    [ ${#missing[@]} -eq 0 ] || printf '%s\n' "${missing[@]}"
    exit 0
fi
for name in "${missing[@]}"; do
    echo "patching $(basename "$tree"): $name" >&2
    patch -d "$tree" -p1 -N -s < "$patches/$name"
done
