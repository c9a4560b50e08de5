#!/usr/bin/env bash
# Builds the VST3 SDK's validator from Debian's vst3sdk source package and
# caches the binary. Prints the validator's path on stdout, all else on stderr.
# Idempotent: a cached binary is reused without looking at anything else.
#
#   scripts/build-validator.sh
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/env.sh
. "$here/env.sh"

version=3.7.10.14+~4.13.3-4
upstream=${version%-*}
out="$LEXIPHON_CACHE/vst3-validator-$version"
validator="$out/validator"

if [ -x "$validator" ]; then
    echo "$validator"
    exit 0
fi

for tool in cmake ninja g++; do
    command -v "$tool" >/dev/null || { "$here/setup.sh" build >&2; break; }
done

mkdir -p "$out"
# One build at a time; a second caller waits and then finds the binary.
exec 9>"$out/.lock"
flock 9
if [ -x "$validator" ]; then
    echo "$validator"
    exit 0
fi

downloads="$LEXIPHON_CACHE/vst3sdk-$version"
"$here/fetch-debian-source.sh" vst3sdk "$version" "$downloads" --tar-only >&2

# A fixed work path keeps ccache hits across rebuilds.
work="$out/work"
rm -rf "$work"
mkdir -p "$work/src"
tar -xzf "$downloads/vst3sdk_$upstream.orig.tar.gz" -C "$work/src" --strip-components=1
for component in base cmake pluginterfaces public-sdk vstgui4; do
    folder=$component
    [ "$component" = public-sdk ] && folder=public.sdk
    mkdir -p "$work/src/$folder"
    tar -xzf "$downloads/vst3sdk_$upstream.orig-$component.tar.gz" -C "$work/src/$folder" \
        --strip-components=1
done

launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR="$work"
fi

# The hosting folder, and with it the validator, is configured whatever the
# hosting-examples switch says; the switch only drops the GUI-based hosts.
cmake -S "$work/src" -B "$work/build" -G Ninja "${launcher[@]}" \
    -DCMAKE_BUILD_TYPE=Release \
    -DSMTG_ENABLE_VSTGUI_SUPPORT=OFF \
    -DSMTG_ENABLE_VST3_PLUGIN_EXAMPLES=OFF \
    -DSMTG_ENABLE_VST3_HOSTING_EXAMPLES=OFF \
    -DSMTG_RUN_VST_VALIDATOR=OFF \
    -DSMTG_CREATE_PLUGIN_LINK=OFF \
    -DSMTG_CREATE_MODULE_INFO=OFF >&2

# Niced, so that anything else building at the same time has the machine first.
nice -n 19 cmake --build "$work/build" --target validator -j "$(nproc)" >&2

built=$(find "$work/build/bin" -type f -name validator -perm -u+x | head -n1)
[ -n "$built" ] || { echo "the validator build produced no binary" >&2; exit 1; }
cp "$built" "$validator.tmp"
mv "$validator.tmp" "$validator"
rm -rf "$work"
echo "$validator"
