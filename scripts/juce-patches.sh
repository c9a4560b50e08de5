#!/usr/bin/env bash
# The project's fixes to JUCE, kept as a quilt series: patches/juce/series names the patches in the
# order they apply, each on the tree the ones above it leave. This script is the one reader of the
# series; everything else asks it.
#
#   juce-patches.sh list    [PATCH_DIR]          the patches' paths, in series order
#   juce-patches.sh stamp   [PATCH_DIR]          a hash of what the series does to a tree
#   juce-patches.sh table   [PATCH_DIR]          the README's table, from the patches' headers
#   juce-patches.sh files   TREE [PATCH_DIR]     the files of TREE that the series touches
#   juce-patches.sh missing TREE [PATCH_DIR] [--cost]
#                                                the patches whose fixes TREE lacks, in series
#                                                order; --cost adds each one's Cost: line
#   juce-patches.sh apply   TREE [PATCH_DIR]     applies those, all or none
#   juce-patches.sh stock   TREE OUT [PATCH_DIR] [--modules a,b,...]
#                                                a copy of TREE in OUT (only the modules named, and
#                                                every file the series touches) with the series off
#
# TREE has a fix when the series, taken back from its last patch to its first in a scratch copy
# of the files it touches, takes that patch back cleanly. A patch may change lines an earlier one
# wrote and a hunk may move from one patch to the next: neither reads as a missing fix. A patch
# that neither comes off nor goes on counts as missing too; `apply` then fails on it.
#
# Patches go on and come off without fuzz: a hunk whose context has changed is an error, never a
# guess. `apply` works on a scratch copy and changes TREE only once every missing patch went on; a
# failure names the patch and prints the hunks that failed, and leaves TREE as it was. An apply cut
# short by a signal or a full disk is finished or taken back by the next command on TREE.
set -euo pipefail

usage() {
    sed -n '/^#   juce-patches/,/^#$/p' "${BASH_SOURCE[0]}" | sed -e '$d' -e 's/^# \{0,1\}//' >&2
    exit 2
}

verb=${1:-}
[ $# -gt 0 ] && shift
cost=false modules=""
args=()
while [ $# -gt 0 ]; do
    case "$1" in
        --cost) cost=true ;;
        --modules) [ $# -gt 1 ] || usage; modules=$2; shift ;;
        --modules=*) modules=${1#--modules=} ;;
        -*) usage ;;
        *) args+=("$1") ;;
    esac
    shift
done
case "$verb" in
    list|stamp|table) ntree=0 ;;
    files|missing|apply) ntree=1 ;;
    stock) ntree=2 ;;
    *) usage ;;
esac
if [ ${#args[@]} -lt "$ntree" ] || [ ${#args[@]} -gt $((ntree + 1)) ]; then usage; fi
tree=${args[0]:-} out=${args[1]:-}
patches=${args[ntree]:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../patches/juce" && pwd)}
patches=$(cd "$patches" && pwd)
[ -f "$patches/series" ] || { echo "no series in $patches" >&2; exit 2; }

# quilt's reading of a series: a comment runs from # to the end of the line, and a name may be
# followed by patch options, which this series does not use.
mapfile -t series < <(sed -e 's/#.*//' -e 's/^[[:space:]]*//' -e 's/[[:space:]]*$//' -e '/^$/d' "$patches/series")
for name in "${series[@]}"; do
    case "$name" in *[[:space:]]*) echo "$patches/series: options after a patch's name are not read: $name" >&2; exit 2 ;; esac
    [ -f "$patches/$name" ] || { echo "$patches/series names $name, which is not there" >&2; exit 2; }
done

# The diff of a patch, without its header.
diff_of() { sed -n '/^--- /,$p' "$1"; }

# A patch's header field, continuation lines joined; Description gives its first line alone.
field() {
    awk -v want="$1" '
        /^--- / { exit }
        /^[A-Za-z][A-Za-z0-9-]*:/ { if (found) exit; key = $0; sub(/:.*/, "", key)
                                    if (key == want) { found = 1; v = $0; sub(/^[^:]*:[ \t]*/, "", v); value = v }
                                    next }
        /^ / { if (found && want != "Description") { v = $0; sub(/^ /, "", v); value = value " " v } next }
        { if (found) exit }
        END { if (found) print value }' "$2"
}

# The fields of a header, in the order every patch gives them: DEP-3's (Description, Author, Origin,
# Forwarded, Last-Update) and the project's own (X-Forwarded-Note, X-Kind, X-Test, Cost).
fields=(Description Author Origin Forwarded X-Forwarded-Note Last-Update X-Kind X-Test Cost)
check_header() {
    local name=$1 p="$patches/$1" got value
    got=$(awk '/^--- /{exit} /^[A-Za-z][A-Za-z0-9-]*:/{k=$0; sub(/:.*/,"",k); printf "%s ", k}' "$p")
    [ "$got" = "${fields[*]} " ] || { echo "$name: the header's fields are \"$got\", not \"${fields[*]}\"" >&2; return 1; }
    awk '/^--- /{exit} {last=$0} END{exit last != ""}' "$p" || { echo "$name: no empty line between the header and the diff" >&2; return 1; }
    value=$(field Description "$p")
    [ -n "$value" ] || { echo "$name: Description is empty" >&2; return 1; }
    value=$(field Author "$p")
    [ -n "$value" ] || { echo "$name: Author is empty" >&2; return 1; }
    # DEP-3's words for where a patch comes from, each optionally followed by ", <where>".
    value=$(field Origin "$p")
    [[ $value =~ ^(upstream|backport|vendor|other)(,\ .+)?$ ]] ||
        { echo "$name: Origin is not upstream, backport, vendor or other: $value" >&2; return 1; }
    # DEP-3 reads anything but "no" and "not-needed" as where the patch was sent; the reason a patch
    # stays here goes in X-Forwarded-Note.
    value=$(field Forwarded "$p")
    [[ $value =~ ^(no|not-needed)$ ]] || { echo "$name: Forwarded is not \"no\" or \"not-needed\": $value" >&2; return 1; }
    value=$(field X-Forwarded-Note "$p")
    [ -n "$value" ] || { echo "$name: X-Forwarded-Note is empty" >&2; return 1; }
    value=$(field Last-Update "$p")
    [[ $value =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}$ ]] || { echo "$name: Last-Update is not a date: $value" >&2; return 1; }
    value=$(field X-Kind "$p")
    [[ $value =~ ^(fault|speed-up)$ ]] || { echo "$name: X-Kind is neither fault nor speed-up: $value" >&2; return 1; }
}

case "$verb" in
    list)
        printf "$patches/%s\n" "${series[@]}"
        exit 0 ;;
    stamp)
        # Only what changes a tree: the diffs in their order. A header's words do not.
        for name in "${series[@]}"; do diff_of "$patches/$name"; echo "-- end of patch"; done | sha256sum | cut -c1-16
        exit 0 ;;
    table)
        ok=true
        for name in "${series[@]}"; do check_header "$name" || ok=false; done
        $ok || exit 1
        echo "| patch | kind | test | without it | forwarded |"
        echo "|---|---|---|---|---|"
        for name in "${series[@]}"; do
            p="$patches/$name"
            printf '| %s | %s | %s | %s | %s |\n' "\`$name\`" "$(field X-Kind "$p")" "$(field X-Test "$p")" \
                "$(field Cost "$p")" "$(field Forwarded "$p"): $(field X-Forwarded-Note "$p")"
        done
        exit 0 ;;
esac

[ -d "$tree" ] || { echo "no tree at $tree" >&2; exit 2; }
tree=$(cd "$tree" && pwd)
command -v patch >/dev/null || { echo "the patch program is missing" >&2; exit 2; }

# `apply` changes TREE through a journal kept in it: the new files and the originals are written there
# in full (on the tree's file system) and flushed to disk, then the plan that names them, which commits
# the change; only then is each file renamed into place, which neither a signal nor a full disk leaves
# half done. The next command to find a journal finishes the apply from it, or takes it back from the
# originals should a staged file not be whole; a journal without a plan is dropped, since no file of
# the tree was touched yet. Commands on one tree take turns.
journal="$tree/.lexiphon-patches"
exec 9<"$tree"
if command -v flock >/dev/null && ! flock -n 9 2>/dev/null; then
    echo "waiting for another juce-patches.sh on $tree" >&2
    flock 9 || true
fi

hash_of() { if [ -f "$1" ]; then sha256sum < "$1" | cut -d' ' -f1; else echo -; fi; }

# Brings the tree to the files the journal's plan names, or back to the originals when a staged file is
# not whole, and drops the journal. With an argument, says which it did, of an apply cut short.
settle() {
    local announce=${1:-} forward=true new old path dir dirs=()
    if [ -f "$journal/plan" ]; then
        while read -r new old path; do
            [ "$new" = - ] || [ "$(hash_of "$tree/$path")" = "$new" ] ||
                [ "$(hash_of "$journal/new/$path")" = "$new" ] || forward=false
        done < "$journal/plan"
        while read -r new old path; do
            dir=$(dirname -- "$tree/$path")
            if $forward; then
                if [ "$new" = - ]; then
                    rm -f -- "$tree/$path" || return 1
                elif [ "$(hash_of "$tree/$path")" != "$new" ]; then
                    { [ -d "$dir" ] || mkdir -p -- "$dir"; } && mv -f -T -- "$journal/new/$path" "$tree/$path" || return 1
                fi
            elif [ "$old" = - ]; then
                rm -f -- "$tree/$path" || return 1
            elif [ "$(hash_of "$tree/$path")" != "$old" ]; then
                if [ "$(hash_of "$journal/old/$path")" != "$old" ]; then
                    echo "$path in $tree can be neither finished nor taken back; $journal holds what is left" >&2
                    return 1
                fi
                { [ -d "$dir" ] || mkdir -p -- "$dir"; } && mv -f -T -- "$journal/old/$path" "$tree/$path" || return 1
            fi
            if [ -d "$dir" ]; then dirs+=("$dir"); fi
        done < "$journal/plan"
        if [ ${#dirs[@]} -gt 0 ]; then sync -- "${dirs[@]}" || return 1; fi
        if [ -n "$announce" ]; then
            if $forward; then echo "finished an apply to $tree that was cut short" >&2
            else echo "took back an apply to $tree that was cut short" >&2; fi
        fi
    fi
    rm -rf -- "$journal" && sync -- "$tree"
}
if [ -d "$journal" ]; then settle announce || exit 1; fi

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
# An apply stopped by an error or a signal once its journal is open settles it on the way out; one that
# no trap ends is settled by the next command.
open=false
trap 'if $open; then settle announce || true; fi; rm -rf "$scratch"' EXIT
mapfile -t files < <(touched)
copy_touched() { mkdir -p "$1"; printf '%s\n' "${files[@]}" | tar -C "$tree" -cf - -T - | tar -C "$1" -xf -; }

# Takes off DIR what comes off cleanly, last patch first; sets `missing` to the others.
take_off() {
    local dir=$1 p i
    missing=()
    for ((i = ${#series[@]} - 1; i >= 0; i--)); do
        p="$patches/${series[i]}"
        if patch -d "$dir" -p1 -R -F0 -f -s --dry-run < "$p" >/dev/null 2>&1; then
            patch -d "$dir" -p1 -R -F0 -f -s -E --no-backup-if-mismatch < "$p" >/dev/null
        else
            missing=("${series[i]}" "${missing[@]}")
        fi
    done
}

# Puts on DIR each patch named, in turn, without fuzz; on a failure, names the patch and shows the
# hunks that failed, and returns 1 with DIR part way.
put_on() {
    local dir=$1 name output
    shift
    for name in "$@"; do
        rm -f "$scratch/rejects"
        if ! output=$(patch -d "$dir" -p1 -F0 -N --no-backup-if-mismatch -r "$scratch/rejects" < "$patches/$name" 2>&1); then
            echo "$name does not apply to $tree without fuzz:" >&2
            echo "$output" | sed -e 's/ -- saving rejects to file .*//' -e 's/^/  /' >&2
            if [ -s "$scratch/rejects" ]; then sed 's/^/  /' "$scratch/rejects" >&2; fi
            return 1
        fi
    done
}

# Opens the journal with the files named, from the scratch copy "on": each original and each new file,
# then the plan, each whole and on disk before the next; returns 1 as soon as a write fails.
stage() {
    local path new old dirs=()
    for path in "$@"; do dirs+=("$(dirname -- "$journal/old/$path")" "$(dirname -- "$journal/new/$path")"); done
    mkdir -- "$journal" && mkdir -p -- "${dirs[@]}" || return 1
    : > "$scratch/plan"
    for path in "$@"; do
        new=- old=-
        if [ -f "$tree/$path" ]; then
            cp -p -- "$tree/$path" "$journal/old/$path" || return 1
            old=$(hash_of "$tree/$path")
        fi
        if [ -f "$scratch/on/$path" ]; then
            # The original's mode and owner, which a file written in place would have kept.
            if [ -f "$tree/$path" ]; then cp -p --attributes-only -- "$tree/$path" "$journal/new/$path" || return 1; fi
            cp -- "$scratch/on/$path" "$journal/new/$path" || return 1
            new=$(hash_of "$scratch/on/$path")
        fi
        printf '%s %s %s\n' "$new" "$old" "$path" >> "$scratch/plan"
    done
    cp -- "$scratch/plan" "$journal/plan.part" && find "$journal" -print0 | xargs -0 sync -- &&
        mv -T -- "$journal/plan.part" "$journal/plan" && sync -- "$journal"
}

take_off_touched() {
    copy_touched "$scratch/off"
    take_off "$scratch/off"
}

case "$verb" in
    missing)
        take_off_touched
        for name in "${missing[@]}"; do
            if $cost; then
                why=$(field Cost "$patches/$name")
                echo "$name: ${why:-$(field Description "$patches/$name")}"
            else
                echo "$name"
            fi
        done ;;
    apply)
        take_off_touched
        [ ${#missing[@]} -gt 0 ] || exit 0
        copy_touched "$scratch/on"
        put_on "$scratch/on" "${missing[@]}" || { echo "$tree is unchanged" >&2; exit 1; }
        # Every patch went on: only now is the tree changed, and only the files that differ.
        changed=()
        while read -r path; do
            if ! cmp -s "$scratch/on/$path" "$tree/$path"; then changed+=("$path"); fi
        done < <(cd "$scratch/on" && find . -type f -printf '%P\n')
        for path in "${files[@]}"; do
            if [ ! -e "$scratch/on/$path" ]; then changed+=("$path"); fi
        done
        if [ ${#changed[@]} -gt 0 ]; then
            open=true
            stage "${changed[@]}" || { echo "$tree is unchanged" >&2; exit 1; }
            settle
            open=false
        fi
        for name in "${missing[@]}"; do echo "patched $(basename "$tree"): $name" >&2; done ;;
    stock)
        if [ -e "$out" ] && [ -n "$(ls -A "$out")" ]; then echo "$out is not empty" >&2; exit 2; fi
        mkdir -p "$out"
        if [ -n "$modules" ]; then
            for module in ${modules//,/ }; do
                [ -d "$tree/modules/$module" ] || { echo "no module $module in $tree" >&2; exit 2; }
                mkdir -p "$out/modules"
                cp -R "$tree/modules/$module" "$out/modules/"
            done
            copy_touched "$out"
        else
            tar -C "$tree" --exclude=./.pc -cf - . | tar -C "$out" -xf -
        fi
        take_off "$out"
        # A fix the tree lacks is already off; the whole series must then go on again, or the copy
        # is not the tree the series was made for.
        if [ ${#missing[@]} -gt 0 ]; then
            mkdir -p "$scratch/check"
            (cd "$out" && printf '%s\n' "${files[@]}" | while read -r path; do [ -f "$path" ] && echo "$path"; done) |
                tar -C "$out" -cf - -T - | tar -C "$scratch/check" -xf -
            put_on "$scratch/check" "${series[@]}" || { echo "no stock copy of $tree" >&2; exit 1; }
        fi ;;
esac
