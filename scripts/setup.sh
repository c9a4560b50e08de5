#!/usr/bin/env bash
# Installs what a stage needs and fetches JUCE. Idempotent: apt-get runs only when a package is
# missing, and the JUCE tree is cached.
#
#   scripts/setup.sh [STAGE...] [--print]
#
#   build   the plug-in, lexiphon-render and the Debian package (the default)
#   test    also the test suite: GoogleTest, Google Benchmark, clang for the sanitizers and fuzzers,
#           lintian, and the voices and numpy that the letter generator's own tests use
#   lab     also the letter lab: the other voices it judges with, the recogniser, matplotlib
#
# --print also prints the JUCE tree's path on stdout.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/env.sh
. "$here/env.sh"

build_packages=(
    cmake g++ ninja-build ccache pkg-config dpkg-dev patch
    libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev
    libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev libxtst-dev
    libjpeg-dev libpng-dev zlib1g-dev libflac-dev libvorbis-dev libogg-dev
    libcurl4-gnutls-dev libcli11-dev
    # The editor's picture is taken on a virtual X display.
    xvfb xauth fonts-dejavu-core
)
test_packages=(
    libgtest-dev libbenchmark-dev clang libclang-rt-14-dev lintian
    # benchmarks/patch-gains.sh counts the instructions of a paint with callgrind.
    valgrind
    # The release stage checks the project's C++ sources against .clang-format.
    clang-format-14
    # make-letters' tests speak with one voice of each engine and read WAV files with sox.
    python3-numpy sox espeak-ng flite festival festvox-kallpc16k festvox-us-slt-hts
)
lab_packages=(
    festvox-kdlpc16k pocketsphinx pocketsphinx-en-us python3-pocketsphinx python3-matplotlib
)

print=false
packages=("${build_packages[@]}")
for arg in "$@"; do
    case "$arg" in
        build) ;;
        test) packages+=("${test_packages[@]}") ;;
        lab) packages+=("${test_packages[@]}" "${lab_packages[@]}") ;;
        --print) print=true ;;
        *) echo "unknown stage: $arg (build, test or lab)" >&2; exit 2 ;;
    esac
done

missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}" >&2
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

if [ -z "${JUCE_DIR:-}" ]; then
    juce_cache="$LEXIPHON_CACHE/juce-$LEXIPHON_JUCE_VERSION"
    patches="$LEXIPHON_ROOT/patches/juce"
    "$here/fetch-debian-source.sh" juce "$LEXIPHON_JUCE_VERSION" "$juce_cache" >&2
    # The tree records the series it carries. Once what the series does changes, it is unpacked
    # afresh and patched again, since an old version of a patch cannot be told from the framework's
    # own code. `apply` changes nothing unless the whole series goes on.
    stamp="$juce_cache/.patched-$("$here/juce-patches.sh" stamp "$patches")"
    if [ ! -f "$stamp" ]; then
        if compgen -G "$juce_cache/.patched-*" >/dev/null || ! "$here/juce-patches.sh" apply "$LEXIPHON_JUCE_TREE"; then
            echo "unpacking JUCE afresh for the changed patches" >&2
            "$here/fetch-debian-source.sh" juce "$LEXIPHON_JUCE_VERSION" "$juce_cache" --unpack-again >&2
            "$here/juce-patches.sh" apply "$LEXIPHON_JUCE_TREE"
        fi
        rm -f "$juce_cache"/.patched-*
        touch "$stamp"
    fi
fi
if $print; then echo "$LEXIPHON_JUCE_TREE"; fi
