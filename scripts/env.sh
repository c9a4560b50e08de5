# Shared settings of the set-up and build scripts; sourced, not run.
LEXIPHON_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
LEXIPHON_CACHE=${LEXIPHON_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/lexiphon}
# The Debian source package of JUCE that the series in patches/juce/ is made for; the one place it is
# written (cmake/Juce.cmake asks this file for the tree's path).
LEXIPHON_JUCE_VERSION=8.0.6+ds-2
# A user's own JUCE 8 checkout wins over the fetched one.
JUCE_DIR=${JUCE_DIR:-}
LEXIPHON_JUCE_TREE=${JUCE_DIR:-$LEXIPHON_CACHE/juce-$LEXIPHON_JUCE_VERSION/src}
export CCACHE_DIR=${CCACHE_DIR:-$LEXIPHON_CACHE/ccache}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-8G}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$LEXIPHON_ROOT}
