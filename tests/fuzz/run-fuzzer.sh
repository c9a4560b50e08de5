#!/usr/bin/env bash
# Fuzzes one target for a bounded time, starting from its committed seeds:
#
#   run-fuzzer.sh <fuzzer> <seed dir> <seconds> [artifact dir]
#
# libFuzzer writes what it discovers into its first corpus directory, so it
# works on a copy and the committed seeds stay as they are. A dictionary of the
# format's markers beside the seeds (<seed dir>.dict) is used when there is one,
# and so are a target's own libFuzzer options (<seed dir>.options, one a line).
# A crashing input is kept in the artifact directory; replay it with `<fuzzer> <file>`.
set -euo pipefail

fuzzer=$1
seeds=$2
seconds=$3
artifacts=${4:-$PWD/fuzz-artifacts}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -R "$seeds/." "$work/"
mkdir -p "$artifacts"
options=()
dict="${seeds%/}.dict"
[ -f "$dict" ] && options+=(-dict="$dict")
if [ -f "${seeds%/}.options" ]; then
    mapfile -t own < <(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "${seeds%/}.options")
    options+=("${own[@]}")
fi

# -max_len covers every seed with room to grow; larger inputs only slow the search.
# A fixed seed by default keeps a run repeatable; LEXIPHON_FUZZ_SEED=0 draws a new one.
"$fuzzer" "$work" \
    -seed="${LEXIPHON_FUZZ_SEED:-1}" \
    -max_total_time="$seconds" \
    -max_len=4096 \
    -timeout=20 \
    -rss_limit_mb=2048 \
    -print_final_stats=1 \
    -artifact_prefix="$artifacts/" \
    "${options[@]}"
