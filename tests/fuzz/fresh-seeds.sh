#!/usr/bin/env bash
# Runs fuzz targets from their committed seeds on fresh random seeds, a few runs at a time, under the
# asan test preset's sanitizer options, and writes what each run did into the table in docs/testing.md:
#
#   fresh-seeds.sh <build dir> <seconds> <runs per target> <runs at once> [target...]
#
# The targets are state, sample-loader, render-script and draw unless named. An input a run stopped on
# is kept in <build dir>/fuzz/fresh-seeds/<target>-<seed>/. With LEXIPHON_FRESH_SEEDS_APPEND=1 the runs
# are added to the table there instead of replacing it (a rerun after a fix). With <seconds> 0 nothing
# runs: the table's rows are written anew from the logs of the runs it names, kept beside their inputs.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "$1" && pwd)
seconds=$2
runs=$3
atOnce=$4
shift 4
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(state sample-loader render-script draw)

# The sanitizer options of the asan test preset, as ctest would set them.
eval "$(/usr/bin/python3 - "$root" <<'EOF'
import json, shlex, sys
root = sys.argv[1]
presets = json.load(open(root + "/CMakePresets.json"))["testPresets"]
env = next(p for p in presets if p["name"] == "asan")["environment"]
for name, value in env.items():
    print("export %s=%s" % (name, shlex.quote(value.replace("${sourceDir}", root))))
EOF
)"

harness=$(git -C "$root" describe --always --dirty --abbrev=7)
out="$build/fuzz/fresh-seeds"
mkdir -p "$out"
jobs=()
if [ "$seconds" = 0 ]; then
    mapfile -t jobs < <(sed -n 's/^| \([a-z-]*\) | `\([^`]*\)` | \([0-9]*\) |.*/\1 \3 \2/p' "$root/docs/testing.md")
else
    for target in "${targets[@]}"; do
        for ((i = 0; i < runs; ++i)); do
            jobs+=("$target $(od -An -N4 -tu4 /dev/urandom | tr -d ' ') $harness")
        done
    done
fi

run() {
    local target=$1 seed=$2
    local log="$out/$target-$seed.log"
    set +e
    LEXIPHON_FUZZ_SEED=$seed "$root/tests/fuzz/run-fuzzer.sh" "$build/fuzz/lexiphon-fuzz-$target" \
        "$root/tests/fuzz/corpus/$target" "$seconds" "$out/$target-$seed" >"$log" 2>&1
    echo $? >"$log.rc"
}

for job in "${jobs[@]}"; do
    [ "$seconds" != 0 ] || break
    while [ "$(jobs -rp | wc -l)" -ge "$atOnce" ]; do
        wait -n || true
    done
    run $job &
done
wait

table="| target | harness | seed | time | runs | result |
|---|---|---|---|---|---|"
for job in "${jobs[@]}"; do
    read -r target seed ran <<<"$job"
    log="$out/$target-$seed.log"
    executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    took=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)
    # A run that stopped prints no time of its own: its inputs at its average rate.
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    [ -n "$took" ] || [ -z "$executed" ] || [ -z "$rate" ] || [ "$rate" = 0 ] || took="~$((executed / rate))"
    if [ "$(cat "$log.rc")" = 0 ]; then
        result=clean
    else
        result=$(grep -m1 -E 'ERROR: |runtime error|fuzzer: |SUMMARY: ' "$log" | sed -e 's/^==[0-9]*== *//' -e 's#^/[^ ]*/##' | cut -c1-110)
        artifact=$(ls "$out/$target-$seed" 2>/dev/null | head -1)
        result="stopped: ${result:-exit $(cat "$log.rc")}${artifact:+ (\`$artifact\`)}"
    fi
    table+="
| $target | \`$ran\` | $seed | ${took:-?} s | ${executed:-?} | $result |"
done
echo "$table"

# The table between its markers in docs/testing.md, with the command that wrote it.
/usr/bin/python3 - "$root/docs/testing.md" "$table" \
    "tests/fuzz/fresh-seeds.sh build/asan $seconds $runs $atOnce${*:+ $*}" "$(date -u +%Y-%m-%d)" \
    "${LEXIPHON_FRESH_SEEDS_APPEND:-0}" <<'EOF'
import sys
path, table, command, day, append = sys.argv[1:]
text = open(path).read()
begin, end = "<!-- fresh-seeds: begin -->", "<!-- fresh-seeds: end -->"
head, rest = text.split(begin)
old, tail = rest.split(end)
if command.split()[2] == "0":
    lines = old.strip().split("\n")
    written = [l for l in lines if not l.startswith("|")]
    body = "\n%s\n\n%s\n" % (written[0], table)
elif append == "1" and "|" in old:
    lines = old.strip().split("\n")
    written = [l for l in lines if not l.startswith("|")]
    rows = [l for l in lines if l.startswith("|")]
    intro = written[0].rstrip(":") + ", then `%s` on %s:" % (command, day)
    body = "\n%s\n\n%s\n" % (intro, "\n".join(rows + table.split("\n")[2:]))
else:
    body = "\nWritten by `%s` on %s:\n\n%s\n" % (command, day, table)
open(path, "w").write(head + begin + body + end + tail)
EOF
