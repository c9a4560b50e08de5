#!/usr/bin/env bash
# What each JUCE speed-up in patches/juce/ saves on the editor's paints: the benchmark built with
# the whole series beside the benchmark built with the series less that patch, run interleaved in
# one go, into benchmarks/patch-gains.md.
#
#   benchmarks/patch-gains.sh [--rounds N] [--without NAME=P1,P2,...]... [--only-extra] [--build-only]
#                             [--out FILE] [--append] [--report-only] [--cpus LIST] [--jobs N]
#   benchmarks/patch-gains.sh --plan [--patches DIR] [--stock TREE] [--without ...]...
#
# Each speed-up is measured alone twice over: by the instructions of one paint, counted by callgrind
# (which no other work on the machine can move), and by the lowest CPU time of the rounds, the runs
# pinned to the CPUs of --cpus (the last one by default); --jobs callgrind runs at a time. A patch
# whose removal leaves a later patch that no longer applies without fuzz is removed with that patch
# too; its own figures are then the difference between that row and the row less the later patches
# alone (a variant of its own when no speed-up's row is that), and the table says so. --append adds
# the tables to FILE under a heading of their own instead of replacing FILE. --without adds a variant less a named set of patches (the
# speed-ups a drop would take out, to see the paints' ratios before and after); --only-extra builds
# and runs only "all" and those; --report-only writes the table again from the last run's figures. Each variant is a JUCE tree in build/patch-gains/<variant>/ and a
# benchmark linked from the objects of the whole series' build, less those its tree changes, which
# it recompiles. Run it under a display (xvfb-run -a): the editor needs one. --plan builds nothing:
# it prints each variant's name, the patches it leaves out and those it applies, one variant a line,
# tab-separated; --patches and --stock name another series and another stock tree (the files the
# series touches are enough). The whole series builds with LEXIPHON_BUILD_JOBS jobs (2 by default).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../scripts/env.sh"
root=$LEXIPHON_ROOT
patches=$root/patches/juce
work=$root/build/patch-gains
out=$root/benchmarks/patch-gains.md
rounds=5 build_only=false only_extra=false report_only=false plan=false stock= append=false
cpus=$(($(nproc) - 1)) jobs=3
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
        --append) append=true; shift ;;
        --cpus) cpus=$2; shift 2 ;;
        --jobs) jobs=$2; shift 2 ;;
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
if [ -z "$stock" ]; then
    stock=$work/stock
    if [ ! -f "$stock/CMakeLists.txt" ]; then
        dsc=$(ls "$LEXIPHON_CACHE/juce-$LEXIPHON_JUCE_VERSION"/*.dsc)
        rm -rf "$stock" && mkdir -p "$work"
        (cd "$work" && dpkg-source -x "$dsc" stock >/dev/null 2>&1)
        [ -f "$stock/CMakeLists.txt" ] || { echo "unpacking $dsc failed" >&2; exit 1; }
    fi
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
    cmake --build "$dir/build" -j"${LEXIPHON_BUILD_JOBS:-2}" --target lexiphon-bench > "$dir/build.log" 2>&1 \
        || { tail -40 "$dir/build.log" >&2; exit 1; }
}

# A variant recompiles the objects that read a file its tree changes, as a build of its own would,
# except that a change to one of these headers is taken to matter only to the objects named beside
# it: the framework's own modules do not use what these headers change for the renderer (the edge
# table and the renderer's templates, which no other module names). The
# symbols each object defines are checked below, so that the linker cannot take a copy of changed
# code from an object that was not recompiled.
scoped_headers='
modules/juce_graphics/native/juce_RenderingHelpers.h    /modules/juce_graphics/
modules/juce_graphics/geometry/juce_EdgeTable.h         /modules/juce_graphics/
modules/juce_graphics/juce_graphics.h                   /modules/juce_graphics/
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

# A row less a speed-up and the later patches it takes with it is measured against the row less
# those later patches alone.
base_variants() {
    local i j p base have
    for i in "${!names[@]}"; do
        [[ ${names[i]} == without-* ]] || continue
        p=${asked[i]}
        base=$(tr ' ' '\n' <<< "${left_out[${names[i]}]}" | { grep -vxF "$p" || true; } | tr '\n' ' ' | sed 's/ $//')
        [ -n "$base" ] || continue
        have=false
        for j in "${!names[@]}"; do [ "${left_out[${names[j]}]}" = "$base" ] && have=true; done
        if ! $have; then
            names+=("less-later-than-${p%.patch}") asked+=("$base")
            left_out[less-later-than-${p%.patch}]=$(make_tree "less-later-than-${p%.patch}" "$base")
        fi
    done
}

if $plan; then
    declare -A left_out
    for i in "${!names[@]}"; do left_out[${names[i]}]=$(make_tree "${names[i]}" "${asked[i]}"); done
    base_variants
    for i in "${!names[@]}"; do
        left=${left_out[${names[i]}]}
        kept=()
        for p in "${series[@]}"; do [[ " $left " == *" $p "* ]] || kept+=("$p"); done
        printf '%s\t%s\t%s\n' "${names[i]}" "$left" "${kept[*]}"
    done
    exit 0
fi

cores=$(nproc)
if $report_only; then
    mapfile -t names < <(cut -f1 "$work/variants.tsv")
    IFS=$'\t' read -r rounds commit when load_before load_after cpus < "$work/run.txt"
else
    command -v valgrind >/dev/null || { echo "valgrind is missing (scripts/setup.sh test installs it)" >&2; exit 1; }
    declare -A left_out
    for i in "${!names[@]}"; do
        left_out[${names[i]}]=$(make_tree "${names[i]}" "${asked[i]}")
    done
    base_variants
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
            taskset -c "$cpus" "$work/$name/lexiphon-bench" --benchmark_filter="$filter" \
                --benchmark_out="$work/$name/round-$r.json" --benchmark_out_format=json > /dev/null 2>&1
        done
    done
    load_after=$(cut -d' ' -f1-3 /proc/loadavg)

    # The instructions of each paint, one callgrind run a paint and variant, --jobs at a time.
    count() {
        local name=$1 paint=$2 file total collected
        file=$work/$name/callgrind-${paint//[\/:]/-}
        valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$file.out" \
            "$work/$name/lexiphon-bench" --benchmark_filter="^$paint/" > /dev/null 2> "$file.log" \
            || { echo "$name: callgrind failed on $paint" >&2; tail "$file.log" >&2; return 1; }
        collected=$(sed -n 's/^lexiphon-bench: callgrind collected \([0-9]*\) paints$/\1/p' "$file.log")
        total=$(sed -n 's/^totals: *\([0-9]*\).*/\1/p' "$file.out")
        [ -n "$collected" ] && [ -n "$total" ] || { echo "$name: no count of $paint in $file.out" >&2; return 1; }
        printf '%s\t%s\n' "$paint" "$((total / collected))" > "$file.tsv"
    }
    rm -f "$work"/*/callgrind-*
    for name in "${names[@]}"; do
        for paint in Editor/PaintFace/scale:1 Editor/PaintFace/scale:2 Editor/RepaintOneKey; do
            echo "callgrind: $name $paint" >&2
            count "$name" "$paint" &
            [ "$(jobs -rp | wc -l)" -lt "$jobs" ] || wait -n || failed=true
        done
    done
    while [ "$(jobs -rp | wc -l)" -gt 0 ]; do wait -n || failed=true; done
    ! $failed || { echo "an instruction count failed" >&2; exit 1; }
    for name in "${names[@]}"; do cat "$work/$name"/callgrind-*.tsv > "$work/$name/instructions.tsv"; done

    # The commit the benchmark was built from, as the binary itself records it.
    commit=$("$work/all/lexiphon-bench" --commit)
    when=$(date -u '+%Y-%m-%d %H:%M UTC')
    printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$rounds" "$commit" "$when" "$load_before" "$load_after" "$cpus" > "$work/run.txt"
    for n in "${names[@]}"; do printf '%s\t%s\n' "$n" "${left_out[$n]}"; done > "$work/variants.tsv"
fi
cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)
/usr/bin/python3 - "$work" "$out" "$rounds" "$commit" "$when" "$cpu" "$cores" "$load_before" "$load_after" "$cpus" \
    "$append" <<'EOF'
import json, os, sys

work, out, rounds, commit, when, cpu, cores, load_before, load_after, cpus, append = sys.argv[1:12]
variants = [l.split('\t') for l in open(f'{work}/variants.tsv').read().splitlines()]
names = [v[0] for v in variants]
left = {v[0]: v[1].split() for v in variants}

paints = {'PaintFace/scale:1': 'Editor/PaintFace/scale:1', 'PaintFace/scale:2': 'Editor/PaintFace/scale:2',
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

times, faults, instructions = {}, {}, {}
for n in names:
    times[n], faults[n] = lowest(n)
    instructions[n] = {l.split('\t')[0]: int(l.split('\t')[1]) for l in open(f'{work}/{n}/instructions.tsv')}

loads = [float(x) for x in (load_before.split()[:1] + load_after.split()[:1])]
noisy = max(loads) > int(cores) / 2

def ms(us):
    return f'{us / 1000:.3f} ms'

def mi(count):
    return f'{count / 1e6:.2f} M'

lines = []
w = lines.append
w('# What each JUCE speed-up saves' if append != 'true' else f'## {when}: each speed-up alone')
w('')
w('Written by `benchmarks/patch-gains.sh`; do not edit. Each variant is `lexiphon-bench` built with the whole')
w('series of `patches/juce/` less the patches named, in release. Instructions: one paint as callgrind counts')
w('it (a repaint of one key: the mean over the 26 keys), the same whatever else the machine runs. Times: all')
w(f'variants ran interleaved in one run, {rounds} rounds, pinned to CPU {cpus}, each figure the lowest CPU time')
w('of the rounds.')
w('')
w(f'Built from commit {commit}; run {when}; {cpu}, {cores} cores; load average {load_before} before and '
  f'{load_after} after.')
w('')
if noisy:
    w(f'**NOISE: the load average was over half of the {cores} cores: other work shared the machine\'s caches, '
      'memory and cores, and the times below are not to be trusted. The instruction counts are.**')
    w('')
w('A speed-up stays while a user would miss it: it saves at least 10 % or at least 1 ms on some paint, measured')
w('alone, by instructions and by time. Alone is the row less the patch beside the whole series or, for a patch')
w('that later patches build on (they stop applying without it), the row less it and them beside the row less')
w('them alone. Instructions count as time at the rate of the paint they are saved on (its time over its')
w('instructions, measured with the patch), so "1 ms" by instructions is that many instructions. Each cell is')
w('what the patch saves: instructions, then CPU time. Callgrind does not count the kernel\'s work: a patch that')
w('saves minor page faults (their count does not move with the load either) stays by time and by those; at a')
w('load marked as noise, a gain by time alone keeps no other patch.')
w('')
w('| speed-up | measured as | full paint, scale 1 | scale 2 | one key | minor faults a full paint, scale 1 and 2 | verdict |')
w('| --- | --- | ---: | ---: | ---: | ---: | --- |')
by_left = {tuple(sorted(l)): n for n, l in left.items()}
fa = lambda n: f"{faults[n]['Editor/PaintFace/scale:1']:.0f}, {faults[n]['Editor/PaintFace/scale:2']:.0f}"
for name in names:
    if not name.startswith('without-'):
        continue
    patch = next(p for p in left[name] if name == 'without-' + p[:-len('.patch')])
    rest = [p for p in left[name] if p != patch]
    base = by_left[tuple(sorted(rest))]
    if rest:
        how = ('series less it and ' + ', '.join(f'`{p}`' for p in rest) + ', beside the series less ' +
               ', '.join(f'`{p}`' for p in rest) + ' (they build on it)')
    else:
        how = 'series less it, beside the whole series'
    cells, by_i, by_t = [], False, False
    for b in paints.values():
        i_without, i_with = instructions[name][b], instructions[base][b]
        t_without, t_with = times[name][b], times[base][b]
        di, dt = i_without - i_with, t_without - t_with
        di_ms = di * (t_with / i_with) / 1000
        by_i |= di / i_without >= 0.10 or di_ms >= 1.0
        by_t |= dt / t_without >= 0.10 or dt >= 1000
        cells.append(f'{mi(di)}, {100 * di / i_without:.1f} % (~{di_ms:.3f} ms); '
                     f'{dt / 1000:.3f} ms, {100 * dt / t_without:.1f} %')
    # Minor page faults are the kernel's work, which callgrind does not count; like instructions, their
    # count does not move with the load.
    saves_faults = any(faults[name][b] >= faults[base][b] + 16 for b in paints.values())
    if by_i and by_t:
        verdict = 'stays'
    elif by_t and saves_faults:
        verdict = 'stays: by time, and by the minor page faults it saves, which callgrind does not count'
    elif by_t and noisy:
        verdict = ('drop: under 10 % and 1 ms on every paint by instructions; by time only at a load that '
                   'makes the times noise')
    elif by_i or by_t:
        verdict = 'stays by ' + ('instructions' if by_i else 'time') + ' alone'
    else:
        verdict = 'drop: under 10 % and 1 ms on every paint, by instructions and by time'
    w(f'| `{patch}` | {how} | ' + ' | '.join(cells) + f' | {fa(name)} without, {fa(base)} with | {verdict} |')
w('')
w('Each variant\'s figures, and each paint beside its ideal copy (the finished face copied, whole or one key)')
w('in the same run:')
w('')
w('| series less | instructions: scale 1, scale 2, one key | CPU time: scale 1, scale 2, one key | ratio to the ideal copy: scale 1, scale 2, one key |')
w('| --- | ---: | ---: | ---: |')
for name in names:
    t, i = times[name], instructions[name]
    label = ', '.join(f'`{p}`' for p in left[name]) or 'nothing (the whole series)'
    w(f'| {label} | ' + ', '.join(mi(i[b]) for b in paints.values()) + ' | ' +
      ', '.join(ms(t[b]) for b in paints.values()) + ' | ' +
      ', '.join(f'{t[paints[f]] / t[ideals[f]]:.1f}' for f in paints) + ' |')
text = '\n'.join(lines) + '\n'
if append == 'true' and os.path.exists(out):
    text = open(out).read().rstrip('\n') + '\n\n' + text
open(out, 'w').write(text)
print('\n'.join(lines))
EOF
