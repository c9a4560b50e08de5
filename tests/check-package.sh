#!/usr/bin/env bash
# Checks the Debian package that CPack makes from this build:
#
#   check-package.sh build   BUILD_DIR                 make it with CPack
#   check-package.sh lint    BUILD_DIR                 lintian: no error or warning that is not overridden
#   check-package.sh unpack  BUILD_DIR HOST_TEST       unpack it into a scratch root; run the host test
#                                                      and lexiphon-render against the bundle there
#   check-package.sh install BUILD_DIR                 install it with apt, spell a word through the
#                                                      installed bundle, purge it, and find no file left
#
# install changes the machine, so it only runs as root with CI=true; otherwise it is skipped (77).
set -euo pipefail

skipped=77
step=$1
build=$(cd "$2" && pwd)
word=LEXIPHON
# Outside the build tree: a lexiphon-render inside it would take the build's own bundle first.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/lexiphon-package-$step.XXXXXX")
cleanup() {
    rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
    echo "check-package: $*" >&2
    exit 1
}

package_file() {
    local debs=("$build"/package/lexiphon_*_amd64.deb)
    if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
        fail "expected one lexiphon_*_amd64.deb in $build/package"
    fi
    echo "${debs[0]}"
}

# The render of the build's own bundle that every copy must reproduce byte for byte.
reference_render() {
    "$build/tools/lexiphon-render" --plugin "$(built_bundle)" --text "$word" --out "$scratch/reference.wav" >/dev/null
}

built_bundle() {
    cat "$build/bundle-path.txt"
}

# The search path as --help lists it, one place a line.
search_path() {
    HOME="$scratch/home" "$1" --help | sed -n '/Without it the first of these is used:/,/^  -/p' | sed '1d' | sed -n 's/^ \{20\}//p'
}

do_build() {
    rm -rf "$build/package"
    cpack --config "$build/CPackConfig.cmake" >"$build/package-cpack.log" 2>&1 ||
        { cat "$build/package-cpack.log" >&2; fail "cpack failed"; }
    local deb
    deb=$(package_file)
    echo "$deb: $(stat -c %s "$deb") bytes"
    dpkg-deb --info "$deb"
    dpkg-deb --contents "$deb"
    # dpkg-shlibdeps filled in the dependencies.
    [[ "$(dpkg-deb --field "$deb" Depends)" == *libc6* ]] || fail "no shared-library dependencies in $deb"
}

do_lint() {
    local deb
    deb=$(package_file)
    # Overridden tags are listed too, so that the log shows every reason given.
    lintian --fail-on error,warning --show-overrides "$deb"
}

do_unpack() {
    local host_test=$3 deb root sections
    deb=$(package_file)
    mkdir -p "$scratch/home"
    root="$scratch/root"
    dpkg-deb -x "$deb" "$root"

    local bundle="$root/usr/lib/vst3/Lexiphun.vst3"
    for path in \
        usr/lib/vst3/Lexiphun.vst3/Contents/x86_64-linux/Lexiphun.so \
        usr/lib/vst3/Lexiphun.vst3/Contents/Resources/moduleinfo.json \
        usr/bin/lexiphon-render \
        usr/share/doc/lexiphon/copyright \
        usr/share/doc/lexiphon/changelog.gz \
        usr/share/doc/lexiphon/LICENSE \
        usr/share/doc/lexiphon/README.md \
        usr/share/man/man1/lexiphon-render.1.gz \
        usr/share/lintian/overrides/lexiphon; do
        [ -f "$root/$path" ] || fail "the package lacks /$path"
    done
    # Every link and picture of a shipped page leads to a file the package holds, as the page is read
    # in the installed doc folder.
    local doc="$root/usr/share/doc/lexiphon" page target
    while read -r page; do
        while read -r target; do
            case "$target" in \#* | *://*) continue ;; esac
            [ -f "$(dirname "$page")/${target%%#*}" ] || fail "/usr/share/doc/lexiphon/${page#"$doc/"} links to $target, which the package lacks"
        done < <(grep -o '\]([^)]*)' "$page" | sed 's/^](//; s/)$//')
    done < <(find "$doc" -name '*.md')
    for binary in "$root/usr/bin/lexiphon-render" "$bundle/Contents/x86_64-linux/Lexiphun.so"; do
        sections=$(readelf -S "$binary")
        ! grep -q '\.symtab\|\.debug_' <<<"$sections" || fail "$binary is not stripped"
    done

    LEXIPHON_TEST_BUNDLE="$bundle" "$host_test"

    # Outside a build tree the tool looks only in the VST3 folders, in their order.
    local search expected
    search=$(search_path "$root/usr/bin/lexiphon-render")
    # shellcheck disable=SC2088 # --help writes the home folder as "~".
    expected=$(printf '%s\n' "~/.vst3/Lexiphun.vst3" /usr/local/lib/vst3/Lexiphun.vst3 /usr/lib/vst3/Lexiphun.vst3)
    [ "$search" = "$expected" ] || fail "the packaged lexiphon-render searches:"$'\n'"$search"

    reference_render
    HOME="$scratch/home" "$root/usr/bin/lexiphon-render" --plugin "$bundle" --text "$word" --out "$scratch/unpacked.wav"
    cmp "$scratch/reference.wav" "$scratch/unpacked.wav" ||
        fail "the packaged bundle renders $word differently from the build's bundle"

    # Without --plugin, a bundle in ~/.vst3 is found.
    mkdir -p "$scratch/home/.vst3"
    ln -s "$bundle" "$scratch/home/.vst3/Lexiphun.vst3"
    HOME="$scratch/home" "$root/usr/bin/lexiphon-render" --text "$word" --out "$scratch/home.wav"
    cmp "$scratch/reference.wav" "$scratch/home.wav" || fail "the bundle in ~/.vst3 renders $word differently"
}

# What the package could leave behind: its own paths, the folders it writes into, dpkg's records.
snapshot() {
    local deb=$1
    {
        dpkg-deb --contents "$deb" | awk '{ print $NF }' | sed 's|^\./|/|; s|/$||' | while read -r path; do
            [ -e "$path" ] && echo "exists $path"
        done
        find /usr/lib/vst3 /usr/local/lib/vst3 /usr/share/doc/lexiphon /usr/share/lintian/overrides \
            /usr/share/man/man1 /usr/bin /var/lib/dpkg/info 2>/dev/null | grep -i 'lexiphon\|lexiphun\|vst3'
    } | sort -u || true
}

status() {
    dpkg-query -W -f='${Status}' lexiphon 2>/dev/null || true
}

purge() {
    # A package left half-installed or with its configuration files is purged too.
    case "$(status)" in
        "" | *not-installed) return 0 ;;
    esac
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -q -o DPkg::Lock::Timeout=300 lexiphon >&2 ||
        dpkg --purge --force-remove-reinstreq lexiphon >&2
}

do_install() {
    if [ "$(id -u)" -ne 0 ] || [ "${CI:-}" != true ]; then
        echo "check-package: installing needs root and CI=true; skipped" >&2
        exit $skipped
    fi
    local deb
    deb=$(package_file)
    mkdir -p "$scratch/home"

    # A run that was cut short may have left it installed.
    purge
    [ ! -e /usr/lib/vst3/Lexiphun.vst3 ] || fail "/usr/lib/vst3/Lexiphun.vst3 exists without the package"
    [ ! -e /usr/local/lib/vst3/Lexiphun.vst3 ] ||
        fail "/usr/local/lib/vst3/Lexiphun.vst3 would be found before the package's bundle"
    snapshot "$deb" >"$scratch/before.txt"

    trap 'purge; cleanup' EXIT
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=300 "$deb"
    [ "$(status)" = "install ok installed" ] || fail "lexiphon is not installed after apt-get install"
    [ -f /usr/lib/vst3/Lexiphun.vst3/Contents/Resources/moduleinfo.json ] || fail "no bundle in /usr/lib/vst3"

    # No --plugin, a home without ~/.vst3 and nothing in /usr/local/lib/vst3: the bundle can
    # only come from /usr/lib/vst3.
    [ "$(command -v lexiphon-render)" = /usr/bin/lexiphon-render ] || fail "lexiphon-render is not /usr/bin's"
    (cd "$scratch" && HOME="$scratch/home" lexiphon-render --text "$word" --out installed.wav)
    reference_render
    cmp "$scratch/reference.wav" "$scratch/installed.wav" ||
        fail "the installed bundle renders $word differently from the build's bundle"
    # ~/.vst3 is looked in first: a broken bundle there hides the installed one.
    mkdir -p "$scratch/home/.vst3/Lexiphun.vst3"
    local refused
    if refused=$(cd "$scratch" && HOME="$scratch/home" lexiphon-render --text "$word" --out home.wav 2>&1); then
        fail "lexiphon-render passed over the bundle in ~/.vst3 for /usr/lib/vst3"
    fi
    grep -qF "$scratch/home/.vst3/Lexiphun.vst3" <<<"$refused" || fail "unexpected failure: $refused"

    purge
    trap cleanup EXIT
    case "$(status)" in
        "" | *not-installed) ;;
        *) fail "lexiphon is still $(status) after the purge" ;;
    esac
    snapshot "$deb" >"$scratch/after.txt"
    diff -u "$scratch/before.txt" "$scratch/after.txt" || fail "the purge left files behind"
    echo "installed, spelled $word through /usr/lib/vst3 and purged without a trace"
}

case "$step" in
    build | lint | unpack | install) "do_$step" "$@" ;;
    *) fail "unknown step $step" ;;
esac
