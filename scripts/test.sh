#!/usr/bin/env bash
# Runs the whole test suite, installing what it needs first:
#
#   scripts/test.sh            every stage below, in this order
#   scripts/test.sh release    unit, host-level, render, validator and package tests (g++ release build)
#   scripts/test.sh asan       the suite again under AddressSanitizer and UBSan, then the fuzzers
#   scripts/test.sh tsan       the concurrency test under ThreadSanitizer
#   scripts/test.sh lab        the letter lab's tests (ctest label lab), in the release tree
#
# The release stage leaves the lab's tests out (ctest -LE lab): a failure there says nothing about the
# product. They run last, as their own stage.
#
# Each stage configures and builds its own tree under build/<stage>; ccache
# keeps rebuilds cheap. Tests that need a display run under xvfb-run.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/env.sh"
cd "$LEXIPHON_ROOT"

stages=("$@")
[ ${#stages[@]} -gt 0 ] || stages=(release asan tsan lab)

"$here/setup.sh" test

jobs=$(nproc)
xrun=(xvfb-run -a -s "-screen 0 1024x900x24")

configure() {
    cmake --preset "$1" -DJUCE_DIR="$LEXIPHON_JUCE_TREE" -DLEXIPHON_BUILD_TESTS=ON "${@:2}" >/dev/null
}

run_release() {
    local validator
    validator=$("$here/build-validator.sh")
    configure release -DLEXIPHON_VST3_VALIDATOR="$validator"
    cmake --build --preset release -j "$jobs"
    "${xrun[@]}" ctest --preset release -j "$jobs" -LE lab
}

run_asan() {
    configure asan
    cmake --build --preset asan -j "$jobs"
    # The preset sets the sanitizers' options and suppressions, each suppression with its reason.
    "${xrun[@]}" ctest --preset asan -j "$jobs"
}

run_tsan() {
    configure tsan
    # Only what the concurrency label runs: the rest of the suite is covered by the other stages.
    cmake --build --preset tsan -j "$jobs" --target LexiphonProcessorConcurrencyTest
    "${xrun[@]}" ctest --preset tsan
}

run_lab() {
    # The lab's voices and recogniser come with its own stage.
    "$here/setup.sh" lab
    # Python only: the release tree needs configuring, not building.
    configure release
    ctest --preset release -L lab
}

for stage in "${stages[@]}"; do
    case "$stage" in
        release|asan|tsan|lab) echo "== $stage ==" >&2; "run_$stage" ;;
        *) echo "unknown stage: $stage (release, asan, tsan or lab)" >&2; exit 2 ;;
    esac
done
