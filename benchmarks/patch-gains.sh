#!/usr/bin/env bash
# What each JUCE speed-up in patches/juce/ saves on the editor's paints: the benchmark built with
# the whole series beside the benchmark built with the series less that patch, run interleaved in
# one go, into benchmarks/patch-gains.md.
#
#   benchmarks/patch-gains.sh [--rounds N] [--without NAME=P1,P2,...]... [--only-extra] [--build-only]
#                             [--out FILE] [--report-only]
#   benchmarks/patch-gains.sh --plan [--patches DIR] [--stock TREE] [--without ...]...
#
# A patch whose removal leaves a later patch that no longer applies without fuzz is removed with
# that patch too, and the table says so. --without adds a variant less a named set of patches (the
# speed-ups a drop would take out, to see the paints' ratios before and after); --only-extra builds
# and runs only "all" and those; --report-only writes the table again from the last run's figures. Each variant is a JUCE tree in build/patch-gains/<variant>/ and a
# benchmark linked from the objects of the whole series' build, less those its tree changes, which
# it recompiles. Run it under a display (xvfb-run -a): the editor needs one. --plan builds nothing:
# it prints each variant's name, the patches it leaves out and those it applies, one variant a line,
# tab-separated; --patches and --stock name another series and another stock tree (the files the
# series touches are enough).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../scripts/env.sh"
root=$LEXIPHON_ROOT
patches=$root/patches/juce
work=$root/build/patch-gains
out=$root/benchmarks/patch-gains.md
rounds=5 build_only=false only_extra=false report_only=false plan=false stock=
extra=()
while [ $# -gt 0 ]; do
    case "$1" in
        --rounds) rounds=$2; shift 2 ;;
        --without) extra+=("$2"); shift 2 ;;
        --only-extra) only_extra=true; shift ;;
        --out) out=$(realpath -m "$2"); shift 2 ;;
        --build-only) build_only=true; shift ;;
        --report-only) report_only=true; shift ;;
        --plan) plan=true; shift ;;
        --patches) patches=$(realpath "$2"); shift 2 ;;
        --stock) stock=$(realpath "$2"); shift 2 ;;
        *) echo "unknown argument $1" >&2; exit 2 ;;
    esac
done

# The series as juce-patches.sh, its one reader, reads it.
mapfile -t series < <("$root/scripts/juce-patches.sh" list "$patches" | sed 's|.*/||')
[ ${#series[@]} -gt 0 ] || { echo "no series in $patches" >&2; exit 1; }
speedups=()
for p in "${series[@]}"; do
    grep -q '^X-Kind: speed-up' "$patches/$p" && speedups+=("$p")
done

# The framework's tree as Debian ships it, before any of the project's patches.
if [ -z "$stock" ]; then stock=$work/stock; fi
if [ ! -f "$stock/CMakeLists.txt" ] && ! $plan; then
    dsc=$(ls "$LEXIPHON_CACHE/juce-$LEXIPHON_JUCE_VERSION"/*.dsc)
    rm -rf "$stock" && mkdir -p "$work"
    (cd "$work" && dpkg-source -x "$dsc" stock >/dev/null 2>&1)
    [ -f "$stock/CMakeLists.txt" ] || { echo "unpacking $dsc failed" >&2; exit 1; }
fi
mapfile -t touched < <(for p in "${series[@]}"; do sed -n 's/^+++ b\/\([^\t]*\).*/\1/p' "$patches/$p"; done | sort -u)

# Makes the tree of variant $1 from the series less the patches named in $2 (space-separated), and
# prints the patches left out, which include any that then stop applying without fuzz.
make_tree() {
    local name=$1 leave=" $2 " dir=$work/$1/juce scratch p applied=() dropped=()
    scratch=$(mktemp -d)
    for f in "${touched[@]}"; do
        [ -f "$stock/$f" ] || continue
        mkdir -p "$scratch/$(dirname "$f")" && cp "$stock/$f" "$scratch/$f"
    done
    for p in "${series[@]}"; do
        if [[ $leave == *" $p "* ]]; then
            dropped+=("$p")
        elif patch -d "$scratch" -p1 -F0 -s -f --dry-run < "$patches/$p" >/dev/null 2>&1; then
            patch -d "$scratch" -p1 -F0 -s -f --no-backup-if-mismatch < "$patches/$p" >/dev/null
            applied+=("$p")
        else
            dropped+=("$p")
        fi
    done
    if $plan; then
        rm -rf "$scratch"
        echo "${dropped[*]}"
        return
    fi
    # The tree is remade only when what it holds changes, so that its files keep their times.
    local stamp
    stamp=$(cd "$scratch" && find . -type f | sort | xargs sha256sum | sha256sum | cut -c1-16)
    if [ ! -f "$dir/.variant-$stamp" ]; then
        rm -rf "$dir" && mkdir -p "$work/$name"
        cp -al "$stock" "$dir"
        (cd "$scratch" && find . -type f) | while read -r f; do cp --remove-destination "$scratch/$f" "$dir/$f"; done
        touch "$dir/.variant-$stamp"
    fi
    rm -rf "$scratch"
    echo "${dropped[*]}"
}

# The whole series is built as the project builds; every other variant recompiles, with the same
# commands, only what its tree changes, and links the benchmark again from the same objects.
build_all() {
    local dir=$work/all
    if [ ! -f "$dir/build/build.ninja" ]; then
        cmake -S "$root" -B "$dir/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
            -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
            -DLEXIPHON_BUILD_BENCHMARKS=ON -DLEXIPHON_BUILD_TESTS=OFF -DLEXIPHON_BUILD_TOOLS=OFF \
            -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
            -DJUCE_DIR="$dir/juce" > "$dir/configure.log" 2>&1 \
            || { cat "$dir/configure.log" >&2; exit 1; }
    fi
    cmake --build "$dir/build" -j2 --target lexiphon-bench > "$dir/build.log" 2>&1 \
        || { tail -40 "$dir/build.log" >&2; exit 1; }
}

# A variant recompiles the objects that read a file its tree changes, as a build of its own would,
# except that a change to one of these headers is taken to matter only to the objects named beside
# it: the framework's own modules do not use what these headers change for the renderer (the edge
# table, the renderer's templates and their recycled blocks, none of which another module names),
# and the only caller of Random in a paint is the face's grain in the plug-in's own code. The
# symbols each object defines are checked below, so that the linker cannot take a copy of changed
# code from an object that was not recompiled.
scoped_headers='
modules/juce_graphics/native/juce_RenderingHelpers.h    /modules/juce_graphics/
modules/juce_graphics/geometry/juce_EdgeTable.h         /modules/juce_graphics/
modules/juce_graphics/detail/juce_RecycledBlocks.h      /modules/juce_graphics/
modules/juce_graphics/juce_graphics.h                   /modules/juce_graphics/
modules/juce_core/maths/juce_Random.h                   /modules/juce_core/|/plugin/
'

build_variant() {
    local name=$1 pass=$2 dir=$work/$1 all=$work/all changed=() f scopes=() scope heavy=false
    for f in "${touched[@]}"; do
        if ! cmp -s "$all/juce/$f" "$dir/juce/$f" 2>/dev/null; then changed+=("$f"); fi
    done
    for f in "${changed[@]}"; do
        case "$f" in
            *.h)
                scope=$(awk -v f="$f" '$1 == f { print $2 }' <<< "$scoped_headers")
                if [ -n "$scope" ]; then scopes+=("$scope"); else heavy=true; fi ;;
            *) scopes+=("/$(cut -d/ -f1-2 <<< "$f")/") ;;
        esac
    done
    [ "$pass" = "$($heavy && echo heavy || echo light)" ] || return 0
    echo "building $name (series less: ${left_out[$name]:-nothing})" >&2
    mkdir -p "$dir/obj"
    local pattern=.
    $heavy || pattern=$(IFS='|'; echo "${scopes[*]}")
    /usr/bin/python3 - "$all" "$dir" "$pattern" "${changed[@]}" > "$dir/commands.sh" <<'PY'
import json, os, re, shlex, subprocess, sys
all_dir, dir, pattern, changed = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
build = f'{all_dir}/build'
commands = json.load(open(f'{build}/compile_commands.json'))
link = subprocess.run(['ninja', '-C', build, '-t', 'commands', 'lexiphon-bench'], capture_output=True,
                      text=True, check=True).stdout.strip().splitlines()[-1]
deps = {}
current = None
for line in subprocess.run(['ninja', '-C', build, '-t', 'deps'], capture_output=True, text=True,
                           check=True).stdout.splitlines():
    if line and not line.startswith(' '):
        current = line.split(':')[0]
        deps[current] = set()
    elif line.strip() and current:
        deps[current].add(os.path.normpath(os.path.join(build, line.strip())))
changed_abs = {f'{all_dir}/juce/{f}' for f in changed}
out = ['set -e', f'cd {shlex.quote(build)}']
objects = []
compiles = []
for c in commands:
    output = c.get('output') or c['command'].split(' -o ')[1].split()[0]
    if output not in deps or not (deps[output] & changed_abs or c['file'] in changed_abs):
        continue
    if not re.search(pattern, c['file']):
        continue
    new = f'{dir}/obj/{output}'
    objects.append((output, new))
    os.makedirs(new.rsplit('/', 1)[0], exist_ok=True)
    compiles.append('ccache ' + c['command'].replace(f'{all_dir}/juce/', f'{dir}/juce/').replace(output, new))
with open(f'{dir}/compiles.list', 'w') as f:
    f.write(''.join(c + '\0' for c in compiles))
# Two at a time, as a build with -j2 would.
out.append(f'xargs -0 -P 2 -n 1 bash -c < {shlex.quote(dir)}/compiles.list')
archive = next(w for w in shlex.split(link) if w.endswith('SharedCode.a'))
out.append(f'cp {archive} {dir}/obj/SharedCode.a')
for old, new in objects:
    if 'CMakeFiles/Lexiphon.dir/' in old:
        member = old.rsplit('/', 1)[1]
        out.append(f'cp {new} {dir}/obj/{member} && ar r {dir}/obj/SharedCode.a {dir}/obj/{member}')
    else:
        link = link.replace(old, new)
link = link.replace(archive, f'{dir}/obj/SharedCode.a').replace(' -o lexiphon-bench ', f' -o {dir}/lexiphon-bench ')
out.append(link)
out.append('# recompiled: ' + ' '.join(o for o, _ in objects))
print('\n'.join(out))
PY
    bash "$dir/commands.sh" > "$dir/build.log" 2>&1 || { tail -40 "$dir/build.log" >&2; exit 1; }
    if ! $heavy; then
        # No object left as it was may define a symbol of the recompiled ones' changed code.
        local recompiled mine others
        recompiled=$(sed -n 's/^# recompiled: //p' "$dir/commands.sh")
        mine=$(cd "$all/build" && for o in $recompiled; do nm -C --defined-only "$o"; done \
            | { grep -E 'RenderingHelpers|EdgeTable|Recycled' || true; } | sed 's/^[0-9a-f]* [A-Za-z] //' | sort -u)
        others=$(cd "$all/build" && nm -C -A --defined-only Lexiphon_artefacts/Release/libLexiphun_SharedCode.a \
            CMakeFiles/lexiphon-bench.dir/benchmarks/*.o 2>/dev/null \
            | grep -v -F "$(for o in $recompiled; do basename "$o"; done)" \
            | { grep -E 'RenderingHelpers|EdgeTable|Recycled' || true; } | sed 's/^[^ ]* [A-Za-z] //' | sort -u)
        if [ -n "$(comm -12 <(echo "$mine") <(echo "$others"))" ]; then
            echo "$name: an object not recompiled defines symbols of the changed code:" >&2
            comm -12 <(echo "$mine") <(echo "$others") | head >&2
            exit 1
        fi
    fi
    echo "  recompiled: $(sed -n 's/^# recompiled: //p' "$dir/commands.sh" | tr ' ' '\n' | sed 's|.*/||' | tr '\n' ' ')" >&2
}

# Variants: name, the patches asked to be left out.
names=(all) asked=("")
if ! $only_extra; then
    for p in "${speedups[@]}"; do names+=("without-${p%.patch}"); asked+=("$p"); done
fi
for spec in "${extra[@]}"; do names+=("${spec%%=*}"); asked+=("$(echo "${spec#*=}" | tr ',' ' ')"); done

if $plan; then
    for i in "${!names[@]}"; do
        left=$(make_tree "${names[i]}" "${asked[i]}")
        kept=()
        for p in "${series[@]}"; do [[ " $left " == *" $p "* ]] || kept+=("$p"); done
        printf '%s\t%s\t%s\n' "${names[i]}" "$left" "${kept[*]}"
    done
    exit 0
fi

if $report_only; then
    mapfile -t names < <(cut -f1 "$work/variants.tsv")
    IFS=$'\t' read -r rounds commit when load_before load_after < "$work/run.txt"
else
    declare -A left_out
    for i in "${!names[@]}"; do
        left_out[${names[i]}]=$(make_tree "${names[i]}" "${asked[i]}")
    done
    build_all
    cp "$work/all/build/lexiphon-bench" "$work/all/lexiphon-bench"
    # The variants that recompile juce_graphics alone first, two at a time, then those that recompile more.
    failed=false
    for name in "${names[@]:1}"; do
        build_variant "$name" light &
        [ "$(jobs -rp | wc -l)" -lt 2 ] || wait -n || failed=true
    done
    while [ "$(jobs -rp | wc -l)" -gt 0 ]; do wait -n || failed=true; done
    for name in "${names[@]:1}"; do build_variant "$name" heavy || failed=true; done
    ! $failed || { echo "a variant failed to build" >&2; exit 1; }
    $build_only && exit 0

    # Interleaved rounds, so that whatever else the machine does falls on every variant alike.
    filter='Editor/(PaintFace/scale|RepaintOneKey|IdealBlit)'
    load_before=$(cut -d' ' -f1-3 /proc/loadavg)
    for ((r = 1; r <= rounds; r++)); do
        for name in "${names[@]}"; do
            echo "round $r/$rounds: $name" >&2
            "$work/$name/lexiphon-bench" --benchmark_filter="$filter" \
                --benchmark_out="$work/$name/round-$r.json" --benchmark_out_format=json > /dev/null 2>&1
        done
    done
    load_after=$(cut -d' ' -f1-3 /proc/loadavg)
    commit=$(git -C "$root" rev-parse --short HEAD)
    if git -C "$root" status --porcelain -- patches benchmarks cmake plugin | grep -q .; then
        commit="$commit, with uncommitted changes"
    fi
    when=$(date -u '+%Y-%m-%d %H:%M UTC')
    printf '%s\t%s\t%s\t%s\t%s\n' "$rounds" "$commit" "$when" "$load_before" "$load_after" > "$work/run.txt"
    for n in "${names[@]}"; do printf '%s\t%s\n' "$n" "${left_out[$n]}"; done > "$work/variants.tsv"
fi
cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)
/usr/bin/python3 - "$work" "$out" "$rounds" "$commit" "$when" "$cpu" "$(nproc)" "$load_before" "$load_after" <<'EOF'
import datetime, json, sys

work, out, rounds, commit, when, cpu, cores, load_before, load_after = sys.argv[1:10]
variants = [l.split('\t') for l in open(f'{work}/variants.tsv').read().splitlines()]
names = [v[0] for v in variants]
left = [v[1].split() for v in variants]

figures = {'PaintFace/scale:1': 'Editor/PaintFace/scale:1', 'PaintFace/scale:2': 'Editor/PaintFace/scale:2',
           'RepaintOneKey': 'Editor/RepaintOneKey'}
ideals = {'PaintFace/scale:1': 'Editor/IdealBlit/oneKey:0/scale:1',
          'PaintFace/scale:2': 'Editor/IdealBlit/oneKey:0/scale:2',
          'RepaintOneKey': 'Editor/IdealBlit/oneKey:1/scale:1'}

def lowest(name):
    best, faults = {}, {}
    for r in range(1, int(rounds) + 1):
        for b in json.load(open(f'{work}/{name}/round-{r}.json'))['benchmarks']:
            t = b['cpu_time']
            assert b['time_unit'] == 'us'
            key = b['name'].split('/min_time:')[0]
            best[key] = min(best.get(key, t), t)
            faults[key] = max(faults.get(key, 0.0), b.get('minor_faults', 0.0))
    return best, faults

times, faults = {}, {}
for n in names:
    times[n], faults[n] = lowest(n)
allt = times['all']

def ms(us):
    return f'{us / 1000:.3f} ms'

lines = []
w = lines.append
w('# What each JUCE speed-up saves')
w('')
w('Written by `benchmarks/patch-gains.sh`; do not edit. Each variant is `lexiphon-bench` built with the whole')
w('series of `patches/juce/` less the patches named, in release; all variants ran interleaved in one run,')
w(f'{rounds} rounds, and each figure is the lowest CPU time of the rounds.')
w('')
w(f'Commit {commit}, {when}; {cpu}, {cores} cores; load average {load_before} before and {load_after} after.')
w('')
w('A speed-up stays while a user would miss it: it saves at least 10 % or at least 1 ms on some paint it')
w('touches. The gain is the time without the patch less the time with the whole series; the minor page')
w('faults are the highest of the rounds, per steady paint at scale 1 and at scale 2.')
w('')
w('| series less | full paint, scale 1 | scale 2 | one key | minor faults a full paint | verdict |')
w('| --- | ---: | ---: | ---: | ---: | --- |')
fa = lambda n: f"{faults[n]['Editor/PaintFace/scale:1']:.0f}, {faults[n]['Editor/PaintFace/scale:2']:.0f}"
w('| nothing (the whole series) | ' + ' | '.join(ms(allt[figures[f]]) for f in figures) + f' | {fa("all")} | |')
for name, l in zip(names[1:], left[1:]):
    t = times[name]
    cells = []
    keep = False
    for f in figures:
        gain = t[figures[f]] - allt[figures[f]]
        share = gain / t[figures[f]]
        keep |= share >= 0.10 or gain >= 1000
        cells.append(f'{ms(t[figures[f]])}: {gain / 1000:+.3f} ms, {100 * share:+.1f} %')
    label = ', '.join(f'`{p}`' for p in l)
    if name.startswith('without-'):
        verdict = 'stays' if keep else 'drop: under 10 % and 1 ms on every paint'
        if len(l) > 1:
            verdict += f' (`{l[0]}` with the later ones that stop applying without it)'
    else:
        verdict = name
    w(f'| {label} | ' + ' | '.join(cells) + f' | {fa(name)} | {verdict} |')
w('')
w('Each paint beside its ideal copy (the finished face copied, whole or one key), in the same run:')
w('')
w('| series less | full paint, scale 1 | scale 2 | one key |')
w('| --- | ---: | ---: | ---: |')
for name, l in zip(names, left):
    t = times[name]
    label = ', '.join(f'`{p}`' for p in l) or 'nothing (the whole series)'
    w(f'| {label} | ' + ' | '.join(f'{t[figures[f]] / t[ideals[f]]:.1f}' for f in figures) + ' |')
open(out, 'w').write('\n'.join(lines) + '\n')
print('\n'.join(lines))
EOF
