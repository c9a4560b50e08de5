#!/usr/bin/env bash
# Builds the plug-in, installs Lexiphun.vst3 into ~/.vst3, and renders a demo
# through the installed bundle: "HELLO WORLD" as a WAV file and the editor as
# a PNG, both under build/release. Also makes the Debian package
# build/release/package/lexiphon_<version>_amd64.deb.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/env.sh"
cd "$LEXIPHON_ROOT"

"$here/setup.sh" build

# The tests and benchmarks need what scripts/test.sh installs; this build leaves them out.
cmake --preset release -DJUCE_DIR="$LEXIPHON_JUCE_TREE" -DLEXIPHON_BUILD_TESTS=OFF \
    -DLEXIPHON_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build --preset release --target Lexiphon_VST3 lexiphon-render lexiphon-deb

bundle=$(cat build/release/bundle-path.txt)
installed="$HOME/.vst3/$(basename "$bundle")"
mkdir -p "$HOME/.vst3"
rm -rf "$installed"
cp -R "$bundle" "$HOME/.vst3/"
echo "installed: $installed"

wav="$LEXIPHON_ROOT/build/release/hello-world.wav"
png="$LEXIPHON_ROOT/build/release/lexiphon-editor.png"
render=build/release/tools/lexiphon-render

"$render" --plugin "$installed" --text "HELLO WORLD" --out "$wav"
xrun=()
[ -n "${DISPLAY:-}" ] || xrun=(xvfb-run -a -s "-screen 0 1024x900x24")
"${xrun[@]}" "$render" --plugin "$installed" --editor "$png" --select A

echo "rendered: $wav"
echo "editor:   $png"
echo "package:  $(ls "$LEXIPHON_ROOT"/build/release/package/lexiphon_*_amd64.deb)"
