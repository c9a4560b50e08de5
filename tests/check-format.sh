#!/usr/bin/env bash
# Fails on any of the project's own C++ sources (not JUCE's) that .clang-format would change, and
# names each one with the command that fixes it.
#
#   tests/check-format.sh SOURCE_DIR [CLANG_FORMAT]
set -euo pipefail
root=$1
clang_format=${2:-clang-format}
cd "$root"

command -v "$clang_format" >/dev/null || { echo "$clang_format not found: scripts/setup.sh test installs it" >&2; exit 1; }

# Every C++ source of the project: git's list where there is one, else the folders that hold them.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
else
    mapfile -t files < <(find plugin tests benchmarks tools -name '*.cpp' -o -name '*.h' | sort)
fi
[ ${#files[@]} -gt 0 ] || { echo "no C++ sources found under $root" >&2; exit 1; }

differ=()
for f in "${files[@]}"; do
    "$clang_format" --dry-run -Werror --style=file "$f" >/dev/null 2>&1 || differ+=("$f")
done
if [ ${#differ[@]} -gt 0 ]; then
    printf 'differs from .clang-format: %s\n' "${differ[@]}" >&2
    echo "fix with: $clang_format -i ${differ[*]}" >&2
    exit 1
fi
echo "${#files[@]} C++ sources follow .clang-format"
