#!/usr/bin/env bash
# Fetches and unpacks one Debian source package from the trixie suite without
# touching the machine's apt configuration: a private sources file and list
# state are used instead, with the archive address and signing key copied
# from the machine's own Debian entry, so apt still verifies the signature.
#
#   fetch-debian-source.sh PACKAGE VERSION DEST [--tar-only]
#
# DEST receives the downloaded files and, unless --tar-only is given, the tree
# unpacked by dpkg-source with Debian's patches applied. Idempotent: a DEST
# that already holds a completed fetch is left as it is. --unpack-again
# replaces the tree of a completed fetch with a fresh one from the files it
# downloaded, without fetching anything.
set -euo pipefail

pkg=$1 version=$2 dest=$3 mode=${4:-}
stamp="$dest/.fetched-$pkg-$version"

unpack() {
    rm -rf "$dest/src"
    # apt has already checked the files against the signed archive index;
    # dpkg-source only lacks the uploader's key to recheck the .dsc itself.
    (cd "$dest" && dpkg-source -x "${pkg}_${version#*:}.dsc" src 2>&1 >/dev/null \
        | grep -v -e 'gpgv:' -e 'cannot verify inline signature' >&2 || true)
    [ -f "$dest/src/debian/changelog" ] || { echo "unpacking $pkg failed" >&2; exit 1; }
}

if [ -f "$stamp" ]; then
    [ "$mode" = --unpack-again ] && unpack
    exit 0
fi

apt_debian_entry() {
    # Prints "URI KEYRING" of the machine's main Debian archive.
    local f uri="" key=""
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        # deb822 stanzas: take the first whose URIs end in /debian.
        uri=$(awk 'BEGIN{RS=""} /Types:.*deb/ {
                 if (match($0, /URIs:[ \t]*[^ \t\n]+/)) {
                   u=substr($0, RSTART, RLENGTH); sub(/URIs:[ \t]*/, "", u)
                   if (u ~ /\/debian\/?$/) { print u; exit } } }' "$f")
        if [ -n "$uri" ]; then
            key=$(awk -v u="$uri" 'BEGIN{RS=""} index($0, u) {
                     if (match($0, /Signed-By:[ \t]*[^ \t\n]+/)) {
                       k=substr($0, RSTART, RLENGTH); sub(/Signed-By:[ \t]*/, "", k); print k; exit } }' "$f")
            break
        fi
    done
    if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
        uri=$(awk '$1=="deb" || $1=="deb-src" { for (i=2;i<=NF;i++) if ($i ~ /^[a-z]+:\/\// && $i ~ /\/debian\/?$/) { print $i; exit } }' /etc/apt/sources.list)
        key=$(grep -o 'signed-by=[^] ]*' /etc/apt/sources.list | head -n1 | cut -d= -f2 || true)
    fi
    [ -n "$uri" ] || { echo "no Debian archive entry found in the apt configuration" >&2; return 1; }
    [ -n "$key" ] || key=/usr/share/keyrings/debian-archive-keyring.gpg
    echo "$uri $key"
}

read -r uri key < <(apt_debian_entry)

mkdir -p "$dest"
aptdir=$(mktemp -d)
trap 'rm -rf "$aptdir"' EXIT
mkdir -p "$aptdir/lists/partial" "$aptdir/parts"
cat > "$aptdir/parts/trixie-src.sources" <<SRC
Types: deb-src
URIs: $uri
Suites: trixie
Components: main
Signed-By: $key
SRC

apt_opts=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$aptdir/parts"
          -o "Dir::State::Lists=$aptdir/lists" -o Debug::NoLocking=1
          -o APT::Sandbox::User=root)
apt-get "${apt_opts[@]}" -qq update
extra=()
[ "$mode" = --tar-only ] && extra=(--tar-only)
(cd "$dest" && apt-get "${apt_opts[@]}" -qq source --download-only "${extra[@]}" "$pkg=$version")

[ "$mode" != --tar-only ] && unpack
touch "$stamp"
