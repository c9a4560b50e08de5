#!/usr/bin/env bash
# Installs what the build and the tests need and fetches JUCE. Idempotent:
# apt-get runs only when a package is missing, and the JUCE tree is cached.
#
#   scripts/setup.sh            build and test dependencies
#   scripts/setup.sh --print    also print the JUCE tree's path on stdout
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/env.sh
. "$here/env.sh"

packages=(
    cmake g++ ninja-build ccache pkg-config dpkg-dev patch lintian
    libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev
    libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev libxtst-dev
    libjpeg-dev libpng-dev zlib1g-dev libflac-dev libvorbis-dev libogg-dev
    libcurl4-gnutls-dev libgtest-dev libbenchmark-dev
    libcli11-dev
    python3-numpy python3-matplotlib
    xvfb xauth fonts-dejavu-core
    # The letters' tools: source voices from three engines, a recogniser and sox.
    espeak-ng flite festival festvox-kallpc16k festvox-kdlpc16k festvox-us-slt-hts
    pocketsphinx pocketsphinx-en-us python3-pocketsphinx sox
    clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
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
    "$here/fetch-debian-source.sh" juce "$LEXIPHON_JUCE_VERSION" "$juce_cache" >&2
    # The tree records the set of patches it carries. Once a patch changes or
    # goes, it is unpacked afresh and patched again, since an old version of a
    # patch cannot be told from the framework's own code.
    patched="$juce_cache/.patched-$(cat "$LEXIPHON_ROOT"/patches/juce/*.patch | sha256sum | cut -c1-16)"
    if [ ! -f "$patched" ]; then
        if compgen -G "$juce_cache/.patched-*" >/dev/null || ! "$here/apply-patches.sh" "$LEXIPHON_JUCE_TREE" "$LEXIPHON_ROOT/patches/juce"; then
            echo "unpacking JUCE afresh for the changed patches" >&2
            "$here/fetch-debian-source.sh" juce "$LEXIPHON_JUCE_VERSION" "$juce_cache" --unpack-again >&2
            "$here/apply-patches.sh" "$LEXIPHON_JUCE_TREE" "$LEXIPHON_ROOT/patches/juce"
        fi
        rm -f "$juce_cache"/.patched-*
        touch "$patched"
    fi
fi
