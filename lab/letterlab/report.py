"""The intelligibility report: for each voice tried, its letters as three sets (the voice itself in
full band, the voice through the chip's band, its chip letters), each heard by the judges (the
recogniser, Whisper, wav2vec2, the panel, the lab's trained listener), and the consonant check of its
chip letters.
"""

import argparse
import hashlib
import importlib
import inspect
import io
import json
import os
import re
import shlex
import subprocess
import sys
import time

from chipvoice import recording, sounds, speak
from chipvoice.recording import LETTERS

from . import MAKE_LETTERS, ROOT, SHIPPED_LETTERS, listener, panel, recogniser, sound

SOURCE, BAND, CHIP = "source", "in band", "chip"
RECOGNISER, PANEL, LISTENER = "recogniser", "panel", "listener"
WHISPER, WAV2VEC2 = "whisper", "wav2vec2"
JUDGES = (RECOGNISER, WHISPER, WAV2VEC2, PANEL, LISTENER)
# The neural judges: module and class in letterlab, imported only when asked for (they need the lab's
# virtual environment), each hearing samples at its RATE with judge(), first() and spread().
NEURAL = {WHISPER: ("whisper", "Whisper"), WAV2VEC2: ("wav2vec2", "Wav2Vec2")}


def neural_judge(name, model=None):
    """The neural judge of a name, made with its model (its default when None). A module that is not
    in this tree, a package or a model that is missing, raises RuntimeError with one line."""
    module, cls = NEURAL[name]
    try:
        found = importlib.import_module(f"letterlab.{module}")
    except ModuleNotFoundError as error:
        if error.name != f"letterlab.{module}":
            raise RuntimeError(f"the {name} judge needs the python package {error.name.split('.')[0]}: "
                               "run scripts/setup.sh lab and use the lab's virtual environment's python") from None
        raise RuntimeError(f"the {name} judge is not in this tree (no lab/letterlab/{module}.py)") from None
    return getattr(found, cls)() if model is None else getattr(found, cls)(model)


class Remembered:
    """A neural judge whose scores of each utterance are kept in a folder, by the samples' hash:
    Whisper spends seconds on a letter, and the reports judge the same sets again and again (a voice's
    source in voices.md and letters.md, a set under the nudges). Verdicts as the judge's own."""

    def __init__(self, name, judge, cache):
        self.inner = judge
        self.RATE = getattr(judge, "RATE", None) or sys.modules[type(judge).__module__].RATE
        self.model = getattr(judge, "model", "")
        self.identity = judge_identity(name, judge)
        key = hashlib.sha256(self.identity.encode()).hexdigest()[:16]
        self.folder = os.path.join(cache, f"scores-{name}-{key}")

    def scores(self, samples):
        import numpy as np
        x = np.ascontiguousarray(samples, dtype=np.float64)
        digest = hashlib.sha256(x.tobytes()).hexdigest()
        path = os.path.join(self.folder, digest[:2], digest + ".npy")
        try:
            return np.load(path)
        except (OSError, ValueError):
            pass
        out = np.asarray(self.inner.scores(x), dtype=np.float64)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        part = f"{path}.{os.getpid()}.part"
        with open(part, "wb") as f:
            np.save(f, out)
        os.replace(part, path)
        return out

    def first(self, samples):
        import numpy as np
        return LETTERS[int(np.argmax(self.scores(samples)))]

    def judge(self, samples, letter):
        import numpy as np
        s = self.scores(samples)
        return LETTERS[int(np.argmax(s))], 1 + int(np.sum(s > s[LETTERS.index(letter)]))

    def spread(self, letters):
        return [sum(self.first(x if which is None else recogniser.nudge(x, which)) == letter
                    for letter, x in letters.items())
                for which in [None] + list(range(len(recogniser.NUDGES)))]


def shipped_source(letters_dir=SHIPPED_LETTERS):
    """The voice the shipped letters were encoded from, as their frame files' header names it; None
    when it names none of the known voices (a folder of recordings)."""
    try:
        with open(os.path.join(letters_dir, "frames", "A.frames"), encoding="utf-8") as f:
            header = f.readline()
    except FileNotFoundError:
        return None
    for v in sorted(speak.KNOWN.values(), key=lambda v: -len(v.voice)):
        if v.engine in header and re.search(rf"(?<![\w+-]){re.escape(v.voice)}(?![\w+-])", header):
            return v.name
    return None


class Sets:
    """A voice's sets, each letter as (samples, rate), trimmed of the silence around it."""

    def __init__(self, source, folders):
        self.source = speak.voice(source)
        self.folders = dict(folders)  # set name -> folder of A.wav .. Z.wav

    def names(self):
        return [SOURCE, BAND] + list(self.folders)

    def letter(self, name, letter):
        if name == SOURCE:
            x, rate = speak.speak(self.source, letter)
            return sound.letter_only(x, rate), rate
        if name == BAND:
            x, rate = self.letter(SOURCE, letter)
            return sound.at_rate(x, rate, sound.CHIP_RATE), sound.CHIP_RATE
        x, rate = speak.speak(speak.voice(self.folders[name]), letter)
        # A made set has no room noise to gate: only the silence around it goes.
        return speak.trim(x), rate


def judge(sets, hearer, jury, progress=None, listeners=None, neural=None):
    """Column -> letter -> (heard, rank). Columns are (judge, set). The panel always listens in the
    chip's band; the trained listener hears the source with its full-band ear and every other set
    (all in the chip's band) with its in-band one. neural: judge name -> a neural judge, which hears
    every set at its own rate."""
    out = {}
    listeners = listeners or {}
    neural = neural or {}
    for name in sets.names():
        columns = [(j, name) for j in JUDGES]
        for column in columns:
            out[column] = {}
        ear = listeners.get(listener.FULL if name == SOURCE else listener.BAND)
        for letter in LETTERS:
            x, rate = sets.letter(name, letter)
            if hearer is not None:
                out[(RECOGNISER, name)][letter] = hearer.judge(sound.at_rate(x, rate, recogniser.RATE), letter)
            for j, heard_by in neural.items():
                out[(j, name)][letter] = heard_by.judge(sound.at_rate(x, rate, heard_by.RATE), letter)
            if jury is not None:
                out[(PANEL, name)][letter] = jury.judge(sound.at_rate(x, rate, panel.RATE), letter)
            if ear is not None:
                out[(LISTENER, name)][letter] = ear.judge(sound.at_rate(x, rate, listener.RATES[ear.band]), letter)
            if progress:
                progress(f"{sets.source.name} {name} {letter}")
    return {column: cells for column, cells in out.items() if cells}


def cell(heard, rank, letter):
    return letter if heard == letter else f"{heard} {rank}"


def right(cells):
    return sum(1 for letter, (heard, _) in cells.items() if heard == letter)


def lost(cells, reference):
    """Letters the reference column hears right and these cells do not."""
    return [letter for letter in LETTERS if reference[letter][0] == letter and cells[letter][0] != letter]


def order(results):
    """Each judge's columns in the order of JUDGES, each judge's sets in the order they were
    judged."""
    return [c for j in JUDGES for c in results if c[0] == j]


def table(results, reference=SOURCE, reference_name="the voice in full band"):
    """The verdicts as text lines: a row per letter, a right N/26 row, then per judge and set the
    letters that the reference set (the voice in full band) keeps and the set loses."""
    columns = order(results)
    width = max(8, *(len(name) + 1 for _, name in columns))
    heads = ""
    for j in JUDGES:
        span = width * sum(1 for c in columns if c[0] == j)
        if span:
            heads += f"{'  ' + j:<{span}}"
    lines = ["judge   " + heads.rstrip(), "letter  " + "".join(f"{name:>{width}}" for _, name in columns)]
    for letter in LETTERS:
        lines.append(f"{letter:8}" + "".join(f"{cell(*results[c][letter], letter):>{width}}" for c in columns))
    lines.append("right   " + "".join(f"{f'{right(results[c])}/26':>{width}}" for c in columns))
    for c in columns:
        if c[1] in (SOURCE, reference) or (c[0], reference) not in results:
            continue
        gone = lost(results[c], results[(c[0], reference)])
        gained = lost(results[(c[0], reference)], results[c])
        against = reference_name if reference == SOURCE else reference
        lines.append(f"{c[0]}, {c[1]}: loses {len(gone)} against {against} ({' '.join(gone) or 'none'}),"
                     f" wins {len(gained)} ({' '.join(gained) or 'none'})")
    return lines


def spread(sets, hearer, rate=recogniser.RATE):
    """Set -> a judge's counts on it as it is and under each of the recogniser's nudges."""
    out = {}
    for name in sets.names():
        letters = {}
        for letter in LETTERS:
            x, r = sets.letter(name, letter)
            letters[letter] = sound.at_rate(x, r, rate)
        out[name] = hearer.spread(letters)
    return out


def spread_lines(counts, who=RECOGNISER):
    """A judge's spread as text: a row per set, its counts and their mean and range."""
    lines = [f"{who}, right N/26 as it is and under changes no listener notices ({', '.join(recogniser.NUDGES)}):"]
    for name, c in counts.items():
        lines.append(f"  {name:10} {' '.join(f'{n:2}' for n in c)}   mean {sum(c) / len(c):4.1f}, {min(c)} to {max(c)}")
    return lines


def judge_identity(name, heard_by):
    """What a neural judge's verdicts depend on: its name, its model and its module's code."""
    if isinstance(heard_by, Remembered):
        return heard_by.identity
    try:
        with open(inspect.getsourcefile(type(heard_by)), "rb") as f:
            code = hashlib.sha256(f.read()).hexdigest()[:16]
    except (OSError, TypeError):
        code = "unknown"
    return f"{name} {getattr(heard_by, 'model', '')} {code}"


def natural_accuracy(neural, voices, cache=None, progress=None):
    """Judge name -> voice -> (right of 26 in full band, right of 26 through the chip's band): each
    neural judge on the natural letters of every voice given, judged as the report judges a source.
    Kept in the cache folder per judge, model and code, since every voice costs a minute or more."""
    out = {}
    for name, heard_by in neural.items():
        identity = judge_identity(name, heard_by)
        path = None
        kept = {}
        if cache:
            key = hashlib.sha256(identity.encode()).hexdigest()[:16]
            path = os.path.join(cache, f"natural-{name}-{key}.json")
            try:
                with open(path, encoding="utf-8") as f:
                    kept = json.load(f)
            except (OSError, ValueError):
                kept = {}
        out[name] = {}
        for v in voices:
            if v not in kept:
                sets = Sets(v, {})
                counts = []
                for set_name in (SOURCE, BAND):
                    right_here = 0
                    for letter in LETTERS:
                        x, rate = sets.letter(set_name, letter)
                        right_here += heard_by.first(sound.at_rate(x, rate, heard_by.RATE)) == letter
                        if progress:
                            progress(f"{name} on natural letters: {v} {set_name} {letter}")
                    counts.append(right_here)
                kept[v] = counts
                if path:
                    os.makedirs(cache, exist_ok=True)
                    with open(path + ".part", "w", encoding="utf-8") as f:
                        json.dump(kept, f, indent=1, sort_keys=True)
                    os.replace(path + ".part", path)
            out[name][v] = tuple(kept[v])
    return out


def natural_lines(accuracy, models):
    """The neural judges' counts on natural letters: a row per voice, full band / in band for each
    judge, and the mean of every voice."""
    names = list(accuracy)
    voices = list(next(iter(accuracy.values()))) if names else []
    width = max(len(v) for v in voices) + 2 if voices else 8
    lines = ["natural letters, right of 26, full band / in band: "
             + ", ".join(f"{n} ({models[n]})" for n in names),
             f"  {'voice':{width}}" + "".join(f"{n:>14}" for n in names)]
    for v in voices:
        lines.append(f"  {v:{width}}" + "".join(f"{'%d / %d' % accuracy[n][v]:>14}" for n in names))
    lines.append(f"  {'mean':{width}}" + "".join(f"{natural_mean(accuracy[n]):>14}" for n in names))
    return lines


def natural_mean(per_voice):
    full = [f for f, _ in per_voice.values()]
    band = [b for _, b in per_voice.values()]
    return f"{sum(full) / len(full):.1f} / {sum(band) / len(band):.1f}" if full else "-"


def make_chip_letters(source, into):
    """The chip letters of a voice, made by make-letters into a folder of their own."""
    frames = os.path.join(into, "frames")
    subprocess.run([sys.executable, MAKE_LETTERS, "encode", "--source", source, "--frames", frames, "--quiet"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run([sys.executable, MAKE_LETTERS, "decode", into, "--frames", frames, "--quiet"],
                   check=True, stdout=subprocess.DEVNULL)
    return into


def parse_pairs(values, what):
    out = []
    for value in values:
        name, sep, folder = value.partition("=")
        if not sep or not name or not folder:
            raise ValueError(f"{what} {value!r}: expected NAME=DIR")
        out.append((name, folder))
    return out


def main(argv=None):
    parser = argparse.ArgumentParser(prog="letter-report.py", description=__doc__.split("\n")[0])
    parser.add_argument("--voices", help="source voices, comma-separated (the shipped letters' source)")
    parser.add_argument("--chip", action="append", default=[], metavar="VOICE=DIR",
                        help="the chip letters of a voice (the shipped letters for their source)")
    parser.add_argument("--set", action="append", default=[], metavar="NAME=DIR",
                        help="another folder of 26 letters judged beside every voice's sets")
    parser.add_argument("--encode", metavar="DIR",
                        help="make the chip letters of every voice without --chip into DIR/<voice>/ with make-letters")
    parser.add_argument("--panel", default=",".join(panel.PANEL),
                        help="the panel's voices; the source's own speaker is always left out")
    parser.add_argument("--judges", default="recogniser,panel,listener",
                        help="any of recogniser, whisper, wav2vec2, panel, listener, comma-separated "
                             "(whisper and wav2vec2 need the lab's virtual environment)")
    parser.add_argument("--whisper", metavar="MODEL", help="Whisper's model (openai/whisper-base), a hub name or folder")
    parser.add_argument("--wav2vec2", metavar="MODEL", help="wav2vec2's model, a hub name or folder")
    parser.add_argument("--natural", metavar="V1,V2,...",
                        help="the voices whose natural letters give the neural judges' accuracy (every voice known)")
    parser.add_argument("--held-out", metavar="MODEL", action="append", default=[],
                        help="a Whisper model reported as a judge held out of every choice: its counts on each set")
    parser.add_argument("--cache", metavar="DIR", help="keep the panel's features here between runs")
    parser.add_argument("--quiet", action="store_true", help="no progress line on stderr")
    parser.add_argument("--markdown", metavar="FILE",
                        help="also write the tables into FILE, with the commit and date they were measured on")
    args = parser.parse_args(argv)
    try:
        shipped = shipped_source()
        names = args.voices.split(",") if args.voices else [shipped] if shipped else []
        if not names:
            raise ValueError("the shipped letters name no known source: give --voices")
        voices = [speak.voice(n).name for n in names]
        chips = {speak.voice(v).name: os.path.abspath(d) for v, d in parse_pairs(args.chip, "--chip")}
        extra = parse_pairs(args.set, "--set")
        for _, folder in extra + list(chips.items()):
            speak.voice("dir:" + folder)
        judges = set(args.judges.split(","))
        if not judges or judges - set(JUDGES):
            raise ValueError(f"--judges {args.judges!r}: any of {', '.join(JUDGES)}")
        natural = [speak.voice(n).name for n in args.natural.split(",")] if args.natural else sorted(speak.KNOWN)
        panel_names = args.panel.split(",")
        for n in panel_names:
            speak.voice(n)
    except ValueError as error:
        parser.error(str(error))
    if shipped in voices and shipped not in chips:
        chips[shipped] = SHIPPED_LETTERS
    progress = None if args.quiet or not sys.stderr.isatty() else (
        lambda text: print(f"\r{text:60}", end="", file=sys.stderr, flush=True))
    stdout = sys.stdout
    tee = sys.stdout = Tee(stdout) if args.markdown else stdout
    try:
        status = run(args, voices, chips, extra, judges, panel_names, progress, natural)
    finally:
        sys.stdout = stdout
    if status == 0 and args.markdown:
        write_markdown(args.markdown, f"Letter report: {', '.join(voices)}",
                       sys.argv[1:] if argv is None else argv, tee.kept.getvalue())
    return status


def run(args, voices, chips, extra, judges, panel_names, progress, natural=()):
    """Judges every voice's sets and prints the tables; the exit status."""
    try:
        models = {WHISPER: getattr(args, "whisper", None), WAV2VEC2: getattr(args, "wav2vec2", None)}
        neural = {j: neural_judge(j, models[j]) for j in NEURAL if j in judges}
        held_out = [neural_judge(WHISPER, m) for m in getattr(args, "held_out", [])]
        if args.cache:
            neural = {j: Remembered(j, n, args.cache) for j, n in neural.items()}
            held_out = [Remembered(WHISPER, n, args.cache) for n in held_out]
        hearer = recogniser.Recogniser() if RECOGNISER in judges else None
        heard = (listener.corpus([speak.voice(n) for n in sorted(speak.VOICES)], args.cache, progress)
                 if LISTENER in judges else None)
        accuracy = natural_accuracy(neural, natural, args.cache, progress) if neural else {}
        if progress and neural:
            print("\r" + " " * 61 + "\r", end="", file=sys.stderr)
        if accuracy:
            print("\n".join(natural_lines(accuracy, {j: getattr(n, "model", "") for j, n in neural.items()})))
            print()
        summary = []
        spreads = {}
        for name in voices:
            if name not in chips and args.encode:
                chips[name] = make_chip_letters(name, os.path.join(args.encode, panel.file_name(name)))
            folders = ([(CHIP, chips[name])] if name in chips else []) + extra
            jury = panel.Panel(panel.panel_for(name, panel_names), args.cache) if PANEL in judges else None
            ears = {}
            if heard is not None:
                # Like the panel, the listener never heard the source's speaker.
                own = listener.speaker(speak.voice(name))
                ears = {band: listener.Listener(heard, band, without=[own]) for band in listener.RATES}
            sets = Sets(name, folders)
            results = judge(sets, hearer, jury, progress, ears, neural)
            if progress:
                print("\r" + " " * 61 + "\r", end="", file=sys.stderr)
            print(f"## {name}")
            for set_name, folder in folders:
                print(f"{set_name}: {folder}")
            if jury is not None:
                print(f"panel ({len(jury.voices)} voices): {', '.join(v.name for v in jury.voices)}")
            for band, ear in ears.items():
                print(f"listener, {band}: hears speakers it never heard at {ear.trust:.0%} "
                      f"({26 * ear.trust:.1f} of 26), those recorded from a person at {ear.trust_recorded:.0%} "
                      f"({26 * ear.trust_recorded:.1f} of 26), trained without {own}")
            for j, per_voice in accuracy.items():
                own_counts = per_voice.get(name)
                print(f"{j} ({getattr(neural[j], 'model', '')}): natural letters right {natural_mean(per_voice)} of 26"
                      f" (full band / in band, mean of {len(per_voice)} voices)"
                      + (f"; this voice {own_counts[0]} / {own_counts[1]}" if own_counts else ""))
            print()
            print("\n".join(table(results)))
            print()
            spreads[name] = {}
            for who, heard_by in ([(RECOGNISER, hearer)] if hearer is not None else []) + list(neural.items()):
                counts = spread(sets, heard_by, heard_by.RATE if who in NEURAL else recogniser.RATE)
                spreads[name].update({(who, set_name): c for set_name, c in counts.items()})
                print("\n".join(spread_lines(counts, who)))
                print()
            for extra_judge in held_out:
                counts = []
                for set_name in sets.names():
                    got = sum(extra_judge.first(sound.at_rate(*sets.letter(set_name, letter), extra_judge.RATE)) == letter
                              for letter in LETTERS)
                    counts.append(f"{set_name} {got}/26")
                print(f"held out of every choice, whisper ({extra_judge.model}): right {', '.join(counts)}")
                print()
            for set_name, folder in folders:
                rows = sounds.check(name, lambda letter: letter_samples(folder, letter))
                print(f"consonants of {set_name} ({folder}):")
                print("\n".join(sounds.format_rows(rows)))
                print()
            summary.append((name, results, {band: ear.trust for band, ear in ears.items()}))
        if len(summary) > 1:
            print("## right N/26, every voice")
            print("\n".join(summary_table(summary, spreads)))
    except (RuntimeError, subprocess.CalledProcessError) as error:
        print(f"letter-report: {error}", file=sys.stderr)
        return 1
    return 0


def letter_samples(folder, letter):
    """A letter of a folder as (samples, rate) for the consonant check."""
    path = os.path.join(folder, f"{letter}.wav")
    try:
        return recording.read_wav_samples(path) / 32768.0, recording.RATE
    except (OSError, ValueError):
        return speak.speak(speak.voice("dir:" + folder), letter)


def summary_table(summary, spreads=None):
    """Every voice's right counts, per judge and set the letters it loses against the voice in full
    band, the trained listener's accuracy on speakers it never heard (full band / in band), and the
    mean of each judge's counts under the nudges (spreads: voice -> (judge, set) -> counts)."""
    spreads = spreads or {}
    columns = []
    for _, results, _ in summary:
        for c in order(results):
            if c not in columns:
                columns.append(c)
    losses = [c for c in columns if c[1] not in (SOURCE,)]
    nudged = []
    for counts in spreads.values():
        nudged += [n for n in counts if n not in nudged]
    heads = ([f"{j[:3]} {n}" for j, n in columns] + [f"{j[:3]} {n} lost" for j, n in losses]
             + ["lis unheard"] + [f"{j[:3]} {n} mean" for j, n in nudged])
    width = max(10, *(len(h) + 1 for h in heads))
    voice_width = max(len(name) for name, _, _ in summary) + 2
    lines = [" " * voice_width + "".join(f"{h:>{width}}" for h in heads)]
    for name, results, trust in summary:
        cells = [f"{right(results[c])}/26" if c in results else "-" for c in columns]
        cells += [str(len(lost(results[c], results[(c[0], SOURCE)]))) if c in results and (c[0], SOURCE) in results
                  else "-" for c in losses]
        cells.append("/".join(f"{26 * trust[b]:.1f}" for b in listener.RATES if b in trust) or "-")
        own = spreads.get(name, {})
        cells += [f"{sum(own[n]) / len(own[n]):.1f}" if own.get(n) else "-" for n in nudged]
        lines.append(f"{name:{voice_width}}" + "".join(f"{cell:>{width}}" for cell in cells))
    return lines


class Tee(io.TextIOBase):
    """Standard output as it is, also kept for the Markdown file of the figures."""

    def __init__(self, stream):
        self.stream = stream
        self.kept = io.StringIO()

    def write(self, text):
        self.kept.write(text)
        return self.stream.write(text)

    def flush(self):
        self.stream.flush()

    def isatty(self):
        return self.stream.isatty()


def measured_on():
    """The commit the figures are measured on (-dirty when tracked sources differ from it; the
    generated Markdown files themselves do not count), the UTC time and the machine."""
    def git(*args):
        try:
            return subprocess.run(["git", "-C", ROOT, *args], capture_output=True, text=True).stdout.strip()
        except OSError:
            return ""
    commit = git("rev-parse", "--short", "HEAD") or "an unknown commit"
    if git("status", "--porcelain", "--untracked-files=no", "--", ".", ":(exclude,glob)**/*.md"):
        commit += "-dirty"
    model = "an unknown CPU"
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as f:
            model = next((line.split(":", 1)[1].strip() for line in f if line.startswith("model name")), model)
    except OSError:
        pass
    return commit, time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()), f"{os.cpu_count()} cores, {model}"


def write_markdown(path, title, argv, text, python="/usr/bin/python3"):
    """The tool's output as a Markdown file: its "## " lines as headings, the rest as preformatted
    blocks, under the command and where it was measured."""
    commit, date, machine = measured_on()
    home = os.path.expanduser("~")
    # The interpreter as given: a venv's is named by its variable, not quoted.
    command = " ".join([python] + ["~" + a[len(home):] if a.startswith(home + "/") else shlex.quote(a)
                                   for a in [os.path.relpath(sys.argv[0], ROOT), *argv]])
    out = [f"# {title}", "",
           f"Written by `{command}`", f"at commit {commit} on {date} ({machine}).",
           "Generated: run the command again rather than editing it; `lab/README.md` says how to read it.", ""]
    block = []

    def close():
        while block and not block[-1].strip():
            block.pop()
        if block:
            out.extend(["```text", *block, "```", ""])
        block.clear()

    for line in text.replace(ROOT + os.sep, "").splitlines():
        if line.startswith("## "):
            close()
            out.extend([line, ""])
        elif block or line.strip():
            block.append(line.rstrip())
    close()
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(out))
