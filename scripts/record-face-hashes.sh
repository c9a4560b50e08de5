#!/usr/bin/env bash
# Records tests/data/editor-faces.sha256, the hashes of every face of the editor, on JUCE 8.0.6's own drawing
# code: a copy of the project's JUCE tree with the series taken off, the release preset's compiler and flags
# (the hashes hold for one compiler), LexiphonEditorTest alone, run in its record mode.
#
#   scripts/record-face-hashes.sh [WORK_DIR]     WORK_DIR defaults to build/face-hashes
#
# A full build of the framework against the copy; ccache keeps a second run short.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=scripts/env.sh
source "$root/scripts/env.sh"
work=$(mkdir -p "${1:-$root/build/face-hashes}" && cd "${1:-$root/build/face-hashes}" && pwd)
tree=$(bash "$root/scripts/setup.sh" test --print | tail -1)
stock="$work/juce"

rm -rf "$stock"
bash "$root/scripts/juce-patches.sh" stock "$tree" "$stock"

cd "$root"
cmake --preset release -B "$work/build" -DJUCE_DIR="$stock" -DLEXIPHON_BUILD_TESTS=ON \
    -DLEXIPHON_BUILD_TOOLS=OFF -DLEXIPHON_BUILD_BENCHMARKS=OFF
cmake --build "$work/build" -j"${LEXIPHON_JOBS:-2}" --target LexiphonEditorTest
LEXIPHON_RECORD_FACES=1 xvfb-run -a "$work/build/LexiphonEditorTest" \
    --gtest_filter='LexiphonEditorTest.EverySelectionPaintsTheRecordedPixels'
echo "recorded $root/tests/data/editor-faces.sha256 on $stock" >&2
