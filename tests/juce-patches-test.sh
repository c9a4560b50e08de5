#!/usr/bin/env bash
# scripts/juce-patches.sh, the configure-time warning and patches/README.md's table, on scratch copies
# of the files the series touches: what a tree with or without fixes reports, that a patch that does
# not apply without fuzz leaves the tree as it was, that an apply cut short by a signal or a full disk
# leaves a tree that the next command finds whole, that the stock copy is the tree the series was
# made for, and that the series' file names, comments and the split of hunks between its patches
# change nothing that is applied or reported.
#
#   juce-patches-test.sh REPO JUCE_TREE WORK_DIR
set -euo pipefail

repo=$1 juce=$2 work=$3
tool="$repo/scripts/juce-patches.sh"
rm -rf "$work"
mkdir -p "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }
names() { "$tool" list "$1" | sed 's|.*/||'; }
# Byte for byte the same files, and nothing that patch leaves behind.
same() { diff -r "$1" "$2" >/dev/null; }
leftovers() { find "$1" -name '*.rej' -o -name '*.orig' | grep .; }

# The README's one table is what the headers say.
if ! diff <("$tool" table "$repo/patches/juce") <(sed -n '/^| patch | kind |/,/^$/p' "$repo/patches/README.md" | sed '/^$/d') \
    > "$work/table.diff"; then
    cat "$work/table.diff" >&2
    fail "patches/README.md's table is not what the headers say (remake it with scripts/juce-patches.sh table)"
fi
echo "ok: the README's table"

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

# Trees: "patched" holds every fix, "stock" none, each made of the files the series touches. The
# stock tree is made here with plain patch, to hold the script's own stock copy against.
patches="$work/patches"
cp -R "$repo/patches/juce" "$patches"
mapfile -t names < <(names "$patches")
[ ${#names[@]} -gt 2 ] || fail "the series names fewer than three patches"
mkdir -p "$work/patched"
"$tool" files "$juce" "$patches" | tar -C "$juce" -cf - -T - | tar -C "$work/patched" -xf -
"$tool" apply "$work/patched" "$patches" 2>"$work/patched.err" || fail "the series does not go on $juce: $(cat "$work/patched.err")"
cp -R "$work/patched" "$work/stock"
for ((i = ${#names[@]} - 1; i >= 0; i--)); do
    patch -d "$work/stock" -p1 -R -s -f -E < "$patches/${names[i]}" >/dev/null || fail "${names[i]} does not come off"
done

# The stock copy, of the whole tree or of named modules, is the tree the series was made for.
for modules in "" juce_graphics,juce_core; do
    rm -rf "$work/made"
    "$tool" stock "$work/patched" "$work/made" "$patches" ${modules:+--modules "$modules"}
    same "$work/stock" "$work/made" || fail "the stock copy (modules: ${modules:-all}) is not the stock tree"
done
"$tool" stock "$work/patched" "$work/made" "$patches" 2>/dev/null && fail "stock wrote into a copy that was there"
"$tool" stock "$work/patched" "$work/none" "$patches" --modules juce_none 2>/dev/null && fail "stock copied a module that is not there"
echo "ok: the stock copy"

# check PATCH_DIR: the patched tree reports nothing; the stock one every patch, in series order;
# applying to a stock copy gives the patched files byte for byte, and a second apply succeeds and
# changes nothing; taking the first fix out of a patched copy names that one fix with its Cost: line.
check() {
    local dir=$1 label=$2 got first
    mapfile -t order < <(names "$dir")
    got=$("$tool" missing "$work/patched" "$dir")
    [ -z "$got" ] || fail "$label: a tree with every fix lacks: $got"
    got=$("$tool" missing "$work/stock" "$dir")
    [ "$got" = "$(printf '%s\n' "${order[@]}")" ] || fail "$label: a stock tree lacks: $got"
    rm -rf "$work/applied"
    cp -R "$work/stock" "$work/applied"
    "$tool" apply "$work/applied" "$dir" 2>/dev/null || fail "$label: the series does not apply to a stock tree"
    same "$work/patched" "$work/applied" || fail "$label: applying to a stock tree gives other files"
    "$tool" apply "$work/applied" "$dir" 2>"$work/again.err" || fail "$label: a second apply fails: $(cat "$work/again.err")"
    same "$work/patched" "$work/applied" || fail "$label: a second apply changed the tree"
    ! leftovers "$work/applied" || fail "$label: apply left reject or backup files"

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

# A series with comments, on lines of their own and after names, blank lines and indented names is
# the same series.
commented="$work/commented"
cp -R "$patches" "$commented"
{
    printf '# The order the patches apply in.\n\n'
    for i in "${!names[@]}"; do
        case $((i % 3)) in
            0) printf '%s  # why it is here\n' "${names[i]}" ;;
            1) printf '  %s\t#\ttabbed\n\n' "${names[i]}" ;;
            2) printf '%s\n# between two patches\n' "${names[i]}" ;;
        esac
    done
} > "$commented/series"
[ "$(names "$commented")" = "$(names "$patches")" ] || fail "a commented series reads as: $(names "$commented")"
[ "$("$tool" stamp "$commented")" = "$("$tool" stamp "$patches")" ] || fail "comments change the stamp"
check "$commented" "a series with comments"

# benchmarks/patch-gains.sh reads the series through the tool too: every variant it would build holds
# every patch of the commented series, indented ones too, but those it leaves out, and every speed-up
# is left out of one variant.
plan=$(bash "$repo/benchmarks/patch-gains.sh" --plan --patches "$commented" --stock "$work/stock") ||
    fail "patch-gains.sh cannot plan its variants for a commented series"
sorted() { tr ' ' '\n' | sed '/^$/d' | sort; }
while read -r line; do
    variant=$(cut -f1 <<< "$line") left=$(cut -f2 <<< "$line") kept=$(cut -f3 <<< "$line")
    [ "$(printf '%s %s' "$left" "$kept" | sorted)" = "$(printf '%s\n' "${names[@]}" | sort)" ] ||
        fail "patch-gains.sh's variant $variant holds \"$kept\" and leaves out \"$left\""
    if [ "$variant" = all ]; then
        [ "$kept" = "${names[*]}" ] || fail "patch-gains.sh's whole series is: $kept"
    fi
done <<< "$plan"
for name in "${names[@]}"; do
    grep -q '^X-Kind: speed-up' "$patches/$name" || continue
    grep -q "^without-${name%.patch}"$'\t'"$name\( \|"$'\t'"\)" <<< "$plan" || fail "patch-gains.sh leaves $name out of no variant"
done
echo "ok: patch-gains.sh's variants of a commented series"
echo "not-there.patch" >> "$commented/series"
"$tool" list "$commented" >/dev/null 2>&1 && fail "a series naming a patch that is not there reads"

# What changes a tree changes the stamp: a diff or the order; a header does not.
stamp=$("$tool" stamp "$patches")
restamp() { rm -rf "$work/restamped"; cp -R "$patches" "$work/restamped"; "$@"; "$tool" stamp "$work/restamped"; }
[ "$(restamp sed -i 's/^Last-Update: .*/Last-Update: 1999-01-01/' "$work/restamped/${names[0]}")" = "$stamp" ] ||
    fail "a header changes the stamp"
[ "$(restamp sed -i '0,/^+[^+]/s/^\(+[^+].*\)$/\1 /' "$work/restamped/${names[0]}")" != "$stamp" ] ||
    fail "a changed diff keeps the stamp"
reorder() { printf '%s\n' "${names[@]}" | tac > "$work/restamped/series"; }
[ "$(restamp reorder)" != "$stamp" ] || fail "another order keeps the stamp"
echo "ok: the stamp"

# A header out of its format stops the table, naming the patch: DEP-3's fields as DEP-3 reads them
# (a Forwarded with words after "no" reads as where the patch was sent), and the project's own.
header_cases=(
    "without X-Test|/^X-Test: /d"
    "without Author|/^Author: /d"
    "without Origin|/^Origin: /d"
    "with an Origin DEP-3 does not know|s/^Origin: .*/Origin: ours/"
    "with the reason in Forwarded|s/^Forwarded: .*/Forwarded: no, ready as it is: one bound/"
    "with Forwarded: yes|s/^Forwarded: .*/Forwarded: yes/"
    "without a reason for not forwarding|/^X-Forwarded-Note: /d"
    "with a Last-Update that is not a date|s/^Last-Update: .*/Last-Update: 14 December 2026/"
)
for case in "${header_cases[@]}"; do
    what=${case%%|*} edit=${case#*|}
    rm -rf "$work/unheaded"
    cp -R "$patches" "$work/unheaded"
    sed -i "$edit" "$work/unheaded/${names[1]}"
    cmp -s "$patches/${names[1]}" "$work/unheaded/${names[1]}" && fail "the case $what changes nothing"
    "$tool" table "$work/unheaded" >/dev/null 2>"$work/unheaded.err" && fail "a header $what makes a table"
    grep -q "${names[1]}" "$work/unheaded.err" || fail "a header $what is not named: $(cat "$work/unheaded.err")"
done
echo "ok: a header out of format"

# A patch without a Cost: line is named with its Description's summary.
first=${names[0]}
cp -R "$patches" "$work/no-cost"
sed -i '/^Cost: /d' "$work/no-cost/$first"
rm -rf "$work/less"
cp -R "$work/patched" "$work/less"
patch -d "$work/less" -p1 -R -s -f < "$patches/$first" >/dev/null
got=$(warning "$work/less" "$work/no-cost")
[ "$got" = "  $first: $(sed -n 's/^Description: //p' "$patches/$first")" ] || fail "without a Cost: line the warning says: $got"
echo "ok: a patch without a Cost: line"

# What a rebase meets: a context line of a patch in the middle of the series has changed in the
# framework. Patch's own fuzz would take the hunk; apply names the patch, shows the hunk, and leaves
# the tree byte for byte as it was, without reject or backup files.
# The first patch from the middle on that has such a hunk: a small fix may have none.
line=
for ((k = ${#names[@]} / 2; k < ${#names[@]}; k++)); do
middle=${names[k]}
rm -rf "$work/rebase" "$work/earlier"
cp -R "$work/stock" "$work/rebase"
cp -R "$work/stock" "$work/earlier"
for ((i = 0; i < k; i++)); do patch -d "$work/earlier" -p1 -s < "$patches/${names[i]}" >/dev/null; done
line=$(/usr/bin/python3 - "$patches" "$work" "$k" "${names[@]}" <<'PY'
import re, sys
folder, work, k, names = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4:]
read = lambda p: open(p, newline="").read()
earlier = "".join(read(f"{folder}/{n}") for n in names[:k])
target, hunk = None, None
# The first context line of a hunk that opens with three, found once in its file and in no earlier patch.
for line in read(f"{folder}/{names[k]}").splitlines(keepends=True):
    if line.startswith("+++ b/"):
        target = line[6:].split("\t")[0].rstrip("\r\n")
    elif line.startswith("@@ "):
        hunk = []
    elif hunk is not None and len(hunk) < 3:
        hunk.append(line)
        if len(hunk) == 3 and all(l.startswith(" ") for l in hunk):
            text = hunk[0][1:]
            bare = text.rstrip("\r\n")
            files = [f"{work}/rebase/{target}", f"{work}/earlier/{target}"]
            if re.search(r"\w", bare) and bare not in earlier and all(read(f).count(text) == 1 for f in files):
                for f in files:
                    changed = read(f).replace(text, bare + " // changed" + text[len(bare):])
                    open(f, "w", newline="").write(changed)
                print(bare)
                sys.exit(0)
sys.exit(1)
PY
) && break
line=
done
[ -n "$line" ] || fail "no patch from the middle of the series on has a hunk that opens with three context lines found once"
patch -d "$work/earlier" -p1 -N --dry-run < "$patches/$middle" >/dev/null || fail "patch's fuzz does not take $middle's hunk either"
cp -R "$work/rebase" "$work/rebase-before"
"$tool" apply "$work/rebase" "$patches" 2>"$work/rebase.err" && fail "$middle applied over a changed context line"
grep -q "^$middle does not apply" "$work/rebase.err" || fail "the failure does not name $middle: $(cat "$work/rebase.err")"
grep -qF -- "$line" "$work/rebase.err" || fail "the failure does not show the hunk: $(cat "$work/rebase.err")"
same "$work/rebase-before" "$work/rebase" || fail "a failed apply changed the tree"
! leftovers "$work/rebase" || fail "a failed apply left reject or backup files"
echo "ok: a patch whose context changed ($middle)"

# An apply cut short where it touches the tree: by Ctrl-C (SIGINT to the process group), by SIGKILL
# (no trap runs) or by a full disk, at each of its calls that write, rename or remove a file of the
# tree, in turn. The tree is then whole: the next command, `missing` or `apply`, finds it as it was or
# with the series on, never part way, and an apply that a full disk stops has left it as it was. The
# series here is a patch that shares no file with another and so applies to the stock tree (one that
# changes two files where there is one), and two that delete a file and make one.
small="$work/small"
mkdir -p "$small"
own=
for name in "${names[@]}"; do
    mine=$(sed -n 's/^+++ b\/\([^\t]*\).*/\1/p' "$patches/$name" | sort -u)
    others=$(for other in "${names[@]}"; do
        [ "$other" = "$name" ] || sed -n 's/^+++ b\/\([^\t]*\).*/\1/p' "$patches/$other"
    done | sort -u)
    if [ -z "$(comm -12 <(echo "$mine") <(echo "$others"))" ]; then
        if [ -z "$own" ] || [ "$(echo "$mine" | wc -l)" -gt 1 ]; then own=$name; fi
        if [ "$(echo "$mine" | wc -l)" -gt 1 ]; then break; fi
    fi
done
[ -n "$own" ] || fail "every patch of the series shares a file with another"
cp "$patches/$own" "$small/"
gone=$(cd "$juce" && find modules/juce_core -name '*.h' -size -3k | sort | head -n1)
[ -n "$gone" ] || fail "no small header in $juce/modules/juce_core to delete"
{
    printf 'Description: Deletes a file\n\n'
    (cd "$juce" && diff -u --label "a/$gone" --label /dev/null "$gone" /dev/null) || true
} > "$small/deletes.patch"
made=modules/juce_core/made-by-the-series.txt
printf 'Description: Makes a file\n\n--- /dev/null\n+++ b/%s\n@@ -0,0 +1 @@\n+new\n' "$made" > "$small/makes.patch"
printf '%s\n' "$own" deletes.patch makes.patch > "$small/series"
mkdir -p "$work/small-stock/$(dirname "$gone")"
"$tool" files "$work/stock" "$small" | tar -C "$work/stock" -cf - -T - | tar -C "$work/small-stock" -xf -
cp "$juce/$gone" "$work/small-stock/$gone"
cp -R "$work/small-stock" "$work/small-patched"
"$tool" apply "$work/small-patched" "$small" 2>/dev/null || fail "$own, deleting and making a file do not apply"
if [ -e "$work/small-patched/$gone" ] || [ ! -f "$work/small-patched/$made" ]; then fail "the series does not delete and make a file"; fi
all=$(cat "$small/series")

# Stand-ins for the commands that touch files. Each call that names a path in CUT_TREE counts; at the
# one numbered CUT_AT the stand-in does its work, then sends CUT_BY to its process group; with
# CUT_BY=disk, that call and every later one have room for 1 KiB a file, past which writes fail with
# EFBIG as on a full disk.
fake="$work/fake-bin"
mkdir -p "$fake"
for name in cp mv rm ln mkdir sync touch; do
    real=$(command -v "$name")
    cat > "$fake/$name" <<SH
#!/bin/bash
case "\$*" in *"\$CUT_TREE"*) ;; *) exec $real "\$@" ;; esac
read -r n < "\$CUT_COUNT"
n=\$((n + 1))
echo "\$n" > "\$CUT_COUNT"
if [ "\$CUT_BY" = disk ]; then
    if [ "\$n" -ge "\$CUT_AT" ]; then trap '' XFSZ; ulimit -f 1; fi
    exec $real "\$@"
fi
status=0
$real "\$@" || status=\$?
if [ "\$n" -eq "\$CUT_AT" ]; then
    read -r stat < "/proc/\$\$/stat"
    read -r _ _ group _ <<< "\${stat##*) }"
    kill -s "\$CUT_BY" -- "-\$group"
fi
exit "\$status"
SH
    chmod +x "$fake/$name"
done

# Which of the two the tree is, with nothing beside it; fails on anything else.
whole() {
    if same "$work/small-stock" "$1"; then echo stock
    elif same "$work/small-patched" "$1"; then echo patched
    else return 1; fi
}
cut="$work/cut"
for by in INT KILL disk; do
    for ((at = 1; ; at++)); do
        rm -rf "$cut"
        cp -R "$work/small-stock" "$cut"
        echo 0 > "$work/calls"
        status=0
        # In a session of its own, so that the signal reaches only it; the shell's "Killed" goes nowhere.
        (CUT_BY=$by CUT_AT=$at CUT_TREE="$cut" CUT_COUNT="$work/calls" PATH="$fake:$PATH" \
            setsid -w bash "$tool" apply "$cut" "$small" > "$work/cut.out" 2>&1; exit $?) 2>/dev/null || status=$?
        calls=$(cat "$work/calls")
        what="cut short by $by at call $at of $calls (exit $status)"
        # Once the plan is on disk and a file is still to go into place, a staged file that is not
        # whole (a disk that lost a write) is taken back from the originals.
        staged=$(find "$cut/.lexiphon-patches/new" -type f 2>/dev/null | head -n1) || true
        if [ -z "${lost:-}" ] && [ -f "$cut/.lexiphon-patches/plan" ] && [ -n "$staged" ]; then
            lost=$at
            rm -rf "$work/lost"
            cp -R "$cut" "$work/lost"
            truncate -s 10 "$work/lost/${staged#"$cut/"}"
            got=$("$tool" missing "$work/lost" "$small" 2> "$work/lost.err") || fail "missing fails on a journal with a part-written file: $(cat "$work/lost.err")"
            [ "$(whole "$work/lost")" = stock ] || fail "a journal with a part-written file is not taken back"
            [ "$got" = "$all" ] || fail "a tree taken back from a journal lacks: $got"
            grep -q "took back" "$work/lost.err" || fail "taking back a journal says: $(cat "$work/lost.err")"
        fi
        if [ "$by" = disk ] && [ "$status" -ne 0 ] && ! same "$work/small-stock" "$cut"; then
            diff -r "$work/small-stock" "$cut" | head -n 5 >&2 || true
            fail "an apply that a full disk stopped left the tree changed: $what: $(head -c 600 "$work/cut.out")"
        fi
        # Half the points are met by `missing` first, the others by `apply` first.
        if ((at % 2)); then
            got=$("$tool" missing "$cut" "$small" 2> "$work/cut.err") || fail "missing fails after an apply $what: $(cat "$work/cut.err")"
            case $(whole "$cut") in
                stock) [ "$got" = "$all" ] || fail "the tree as it was lacks, after an apply $what: $got" ;;
                patched) [ -z "$got" ] || fail "the patched tree lacks, after an apply $what: $got" ;;
                *) diff -r "$work/small-stock" "$cut" | head -n 5 >&2 || true
                   fail "after an apply $what, missing leaves the tree part way, lacking: ${got//$'\n'/ }" ;;
            esac
        fi
        "$tool" apply "$cut" "$small" 2> "$work/cut.err" || fail "a second apply after one $what fails: $(cat "$work/cut.err")"
        [ "$(whole "$cut")" = patched ] || fail "a second apply after one $what leaves the tree part way"
        [ -z "$("$tool" missing "$cut" "$small")" ] || fail "after one $what and a second apply the tree lacks fixes"
        # The last call reached, or for a full disk the first one after the last write.
        if [ "$at" -gt "$calls" ] || { [ "$by" = disk ] && [ "$status" -eq 0 ]; }; then break; fi
    done
    echo "ok: an apply cut short by $by at each of its $((at - 1)) calls"
done
[ -n "${lost:-}" ] || fail "no apply cut short left a plan with a file still to go into place"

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
{
    printf 'Description: A later amendment\n .\nAuthor: Lexiphon developers\nOrigin: other\nForwarded: not-needed\n'
    printf 'X-Forwarded-Note: a test\nLast-Update: 2026-12-14\n'
    printf 'X-Kind: fault\nX-Test: this one\nCost: none.\n\n'
    (cd "$work" && diff -u "patched/$target" "followed/$target" |
        sed -e "1s|^--- patched/|--- a/|" -e "2s|^+++ followed/|+++ b/|") || true
} > "$follow/zz-follow-up.patch"
echo zz-follow-up.patch >> "$follow/series"
patch -d "$work/followed" -p1 -R --dry-run -s -f < "$patches/$last" >/dev/null 2>&1 &&
    fail "the follow-up does not touch $last's lines"
got=$("$tool" missing "$work/followed" "$follow")
[ -z "$got" ] || fail "with a follow-up patch in place the tree lacks: $got"
got=$("$tool" missing "$work/patched" "$follow")
[ "$got" = zz-follow-up.patch ] || fail "without the follow-up the tree lacks: $got"
"$tool" table "$follow" >/dev/null || fail "the follow-up's header is out of format"
echo "ok: a patch that amends an earlier one"

echo "juce-patches: every case passed"
