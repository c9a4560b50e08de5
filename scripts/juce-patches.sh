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
# failure names the patch and prints the hunks that failed, and leaves TREE as it was.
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
        (cd "$scratch/on" && find . -type f -printf '%P\n') | while read -r path; do
            if ! cmp -s "$scratch/on/$path" "$tree/$path"; then
                mkdir -p "$(dirname "$tree/$path")"
                cp "$scratch/on/$path" "$tree/$path"
            fi
        done
        for path in "${files[@]}"; do
            if [ ! -e "$scratch/on/$path" ]; then rm -f "$tree/$path"; fi
        done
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
