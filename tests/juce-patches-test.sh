#!/usr/bin/env bash
# scripts/juce-patches.sh and the configure-time warning, on a scratch copy of the files the series
# touches: what a tree with or without fixes reports, and that the series' file names and the split
# of hunks between its patches change nothing that is applied or reported.
#
#   juce-patches-test.sh REPO JUCE_TREE WORK_DIR
set -euo pipefail

repo=$1 juce=$2 work=$3
tool="$repo/scripts/juce-patches.sh"
rm -rf "$work"
mkdir -p "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }
series() { sed -e 's/#.*//' -e 's/[[:space:]]*$//' -e '/^$/d' "$1/series"; }

# The fixes as the configure step words them, through the CMake function itself.
warning() {
    cat > "$work/warning.cmake" <<CMAKE
list(APPEND CMAKE_MODULE_PATH "$repo/cmake")
include(JucePatches)
lexiphon_missing_juce_fixes("\${TREE}" "\${PATCHES}" missing)
message("\${missing}")
CMAKE
    cmake -DTREE="$1" -DPATCHES="$2" -P "$work/warning.cmake" 2>&1
}

# Trees: "patched" holds every fix, "stock" none, each made of the files the series touches.
patches="$work/patches"
cp -R "$repo/patches/juce" "$patches"
mapfile -t names < <(series "$patches")
[ ${#names[@]} -gt 1 ] || fail "the series names fewer than two patches"
mkdir -p "$work/patched"
"$tool" files "$juce" "$patches" | tar -C "$juce" -cf - -T - | tar -C "$work/patched" -xf -
"$tool" apply "$work/patched" "$patches" 2>/dev/null
cp -R "$work/patched" "$work/stock"
for ((i = ${#names[@]} - 1; i >= 0; i--)); do
    patch -d "$work/stock" -p1 -R -s -f < "$patches/${names[i]}" >/dev/null || fail "${names[i]} does not come off"
done

# check PATCH_DIR: the patched tree reports nothing; the stock one every patch, in series order;
# applying to a stock copy gives the patched files byte for byte; taking the first fix out of a
# patched copy names that one fix with its Cost: line.
check() {
    local dir=$1 label=$2 got first
    mapfile -t order < <(series "$dir")
    got=$("$tool" missing "$work/patched" "$dir")
    [ -z "$got" ] || fail "$label: a tree with every fix lacks: $got"
    got=$("$tool" missing "$work/stock" "$dir")
    [ "$got" = "$(printf '%s\n' "${order[@]}")" ] || fail "$label: a stock tree lacks: $got"
    rm -rf "$work/applied"
    cp -R "$work/stock" "$work/applied"
    "$tool" apply "$work/applied" "$dir" 2>/dev/null
    diff -r "$work/patched" "$work/applied" >/dev/null || fail "$label: applying to a stock tree gives other files"
    "$tool" apply "$work/applied" "$dir" 2>&1 | grep -q . && fail "$label: a second apply patched again"

    first=${order[0]}
    rm -rf "$work/less"
    cp -R "$work/patched" "$work/less"
    patch -d "$work/less" -p1 -R -s -f < "$dir/$first" >/dev/null
    got=$(warning "$work/less" "$dir")
    [ "$got" = "  $first: $(sed -n 's/^Cost: //p' "$dir/$first" | head -n1)" ] ||
        fail "$label: without $first the warning says: $got"
    echo "ok: $label"
}

check "$patches" "the series as committed"

# A patch without a Cost: line is named with the first paragraph of its reason.
first=${names[0]}
cp -R "$patches" "$work/no-cost"
sed -i '/^Cost: /d' "$work/no-cost/$first"
reason=$(sed '/^$/q' "$work/no-cost/$first" | tr -s ' \n\t' ' ' | sed 's/ $//')
rm -rf "$work/less"
cp -R "$work/patched" "$work/less"
patch -d "$work/less" -p1 -R -s -f < "$patches/$first" >/dev/null
got=$(warning "$work/less" "$work/no-cost")
[ "$got" = "  $first: $reason" ] || fail "without a Cost: line the warning says: $got"
echo "ok: a patch without a Cost: line"

# Renamed: every file gets a name that sorts against the series' order.
renamed="$work/renamed"
mkdir -p "$renamed"
: > "$renamed/series"
for i in "${!names[@]}"; do
    new="$(printf '%02d' $((99 - i)))-${names[i]}"
    cp "$patches/${names[i]}" "$renamed/$new"
    echo "$new" >> "$renamed/series"
done
check "$renamed" "every patch renamed"

# Moved: the last hunk of a patch goes to the next patch that edits the same file, which is made
# anew against the tree the shorter patch leaves, as a maintainer would refresh it.
moved="$work/moved"
cp -R "$patches" "$moved"
pair=$(/usr/bin/python3 - "$moved" "${names[@]}" <<'PY'
import re, sys
folder, names = sys.argv[1], sys.argv[2:]

def sections(text):
    head, rest = re.split(r"(?m)^(?=--- )", text, maxsplit=1)
    return head, [(re.match(r"--- a/(\S+)", p).group(1) if p.startswith("--- a/") else None, p)
                  for p in re.split(r"(?m)^(?=--- )", rest)]

for i, (a, b) in enumerate(zip(names, names[1:])):
    head, secs = sections(open(f"{folder}/{a}", newline="").read())
    files_b = {f for f, _ in sections(open(f"{folder}/{b}", newline="").read())[1]}
    for j, (f, sec) in enumerate(secs):
        hunks = re.split(r"(?m)^(?=@@ )", sec)
        if f in files_b and len(hunks) > 2:
            secs[j] = (f, "".join(hunks[:-1]))
            open(f"{folder}/{a}", "w", newline="").write(head + "".join(s for _, s in secs))
            print(i)
            sys.exit(0)
sys.exit(1)
PY
) || fail "no two neighbouring patches edit the same file in more than one place"
a=${names[pair]} b=${names[pair + 1]}
cp -R "$work/stock" "$work/shorter"
for ((i = 0; i < pair; i++)); do patch -d "$work/shorter" -p1 -s < "$patches/${names[i]}" >/dev/null; done
cp -R "$work/shorter" "$work/both"
patch -d "$work/shorter" -p1 -s < "$moved/$a" >/dev/null
patch -d "$work/both" -p1 -s < "$patches/$a" >/dev/null
patch -d "$work/both" -p1 -s < "$patches/$b" >/dev/null
sed '/^--- /,$d' "$patches/$b" > "$moved/$b"
(cd "$work" && diff -ruN shorter both | sed -e 's|^--- shorter/|--- a/|' -e 's|^+++ both/|+++ b/|') >> "$moved/$b" || true
cmp -s "$patches/$a" "$moved/$a" && fail "no hunk left $a"
echo "moved a hunk from $a to $b"
check "$moved" "a hunk moved to the next patch"

# A patch that edits lines an earlier patch wrote: the earlier one no longer comes off alone.
last=${names[-1]}
follow="$work/follow"
cp -R "$patches" "$follow"
target=$(sed -n 's/^+++ b\/\([^\t]*\).*/\1/p' "$patches/$last" | head -n1)
added=$(grep -m1 -E '^\+[^+].*[A-Za-z]' "$patches/$last" | cut -c2- | tr -d '\r')
cp -R "$work/patched" "$work/followed"
/usr/bin/python3 - "$work/followed/$target" "$added" <<'PY'
import sys
path, line = sys.argv[1], sys.argv[2]
text = open(path, newline="").read()
assert line in text
open(path, "w", newline="").write(text.replace(line, line + " // amended", 1))
PY
(cd "$work" && diff -u "patched/$target" "followed/$target" |
    sed -e "1s|^--- patched/|--- a/|" -e "2s|^+++ followed/|+++ b/|") > "$follow/zz-follow-up.patch" || true
printf 'A later amendment.\n\nCost: none.\n\n' | cat - "$follow/zz-follow-up.patch" > "$work/tmp" && mv "$work/tmp" "$follow/zz-follow-up.patch"
echo zz-follow-up.patch >> "$follow/series"
patch -d "$work/followed" -p1 -R --dry-run -s -f < "$patches/$last" >/dev/null 2>&1 &&
    fail "the follow-up does not touch $last's lines"
got=$("$tool" missing "$work/followed" "$follow")
[ -z "$got" ] || fail "with a follow-up patch in place the tree lacks: $got"
got=$("$tool" missing "$work/patched" "$follow")
[ "$got" = zz-follow-up.patch ] || fail "without the follow-up the tree lacks: $got"
echo "ok: a patch that amends an earlier one"

echo "juce-patches: every case passed"
