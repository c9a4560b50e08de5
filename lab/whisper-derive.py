#!/usr/bin/python3
"""How Whisper writes a lone spoken letter, and which spellings to judge with: natural voices only.

Every voice's natural letters, in full band and through the chip's band, are transcribed greedily
(what Whisper writes unprompted) and scored against every text of whisper.CANDIDATES. Then: the
accuracy of the letters with a full stop alone, of every candidate, uncalibrated and calibrated
against silence, and the spellings left when any whose removal wins letters is dropped in turn
(whisper.SPELLINGS). Run it under the lab's virtual environment:

    ~/.cache/lexiphon/lab-venv/bin/python lab/whisper-derive.py [--model M] [--voices V1,...] [--cache DIR]

No chip letter is heard here.
"""

import argparse
import collections
import os
import sys

sys.dont_write_bytecode = True

import numpy as np  # noqa: E402

from letterlab import report, sound, whisper  # noqa: E402

from chipvoice import speak  # noqa: E402
from chipvoice.recording import LETTERS  # noqa: E402

SETS = (report.SOURCE, report.BAND)


def voice_rows(judge, name, cache, progress):
    """(raw scores of every candidate text, greedy text) of a voice's 52 natural letters."""
    path = None
    if cache:
        key = f"{judge.model}-{name}".replace("/", "_").replace(":", "_")
        path = os.path.join(cache, f"whisper-derive-{key}.npz")
        if os.path.isfile(path):
            kept = np.load(path)
            if list(kept["spellings"]) == [f"{l}|{t}" for l, t in judge.texts]:
                return kept["raw"], list(kept["greedy"])
    sets = report.Sets(name, {})
    raw, greedy = [], []
    for set_name in SETS:
        for letter in LETTERS:
            x, rate = sets.letter(set_name, letter)
            x = sound.at_rate(x, rate, whisper.RATE)
            cross = judge.states(x)
            raw.append(judge.sequence_scores(cross, judge.token_lists))
            greedy.append(judge.transcribe(x, limit=12, cross=cross))
            if progress:
                progress(f"{name} {set_name} {letter}")
    raw = np.asarray(raw)
    if path:
        os.makedirs(cache, exist_ok=True)
        np.savez(path + ".part.npz", raw=raw, greedy=np.asarray(greedy),
                 spellings=np.asarray([f"{l}|{t}" for l, t in judge.texts]))
        os.replace(path + ".part.npz", path)
    return raw, greedy


def right_counts(raw, offsets, keep, owner, truth):
    """Letters right per row: each letter's best kept spelling, less its offset."""
    scores = np.full((raw.shape[0], 26), -np.inf)
    for j in np.nonzero(keep)[0]:
        scores[:, owner[j]] = np.maximum(scores[:, owner[j]], raw[:, j] - offsets[j])
    return scores.argmax(axis=1) == truth


def main(argv=None):
    parser = argparse.ArgumentParser(prog="whisper-derive.py", description=__doc__.split("\n")[0])
    parser.add_argument("--model", default=whisper.DEFAULT)
    parser.add_argument("--voices", help="comma-separated (every voice chipvoice.speak knows, the piper voices too)")
    parser.add_argument("--cache", metavar="DIR", help="keep each voice's scores here between runs")
    parser.add_argument("--markdown", metavar="FILE",
                        help="also write the tables into FILE, with the commit and date they were measured on")
    args = parser.parse_args(argv)
    try:
        voices = [speak.voice(n).name for n in args.voices.split(",")] if args.voices else sorted(speak.KNOWN)
    except ValueError as error:
        parser.error(str(error))
    progress = None if not sys.stderr.isatty() else (
        lambda text: print(f"\r{text:60}", end="", file=sys.stderr, flush=True))
    try:
        judge = whisper.Whisper(args.model, spellings=whisper.CANDIDATES, calibrate=True)
        rows = [(v, *voice_rows(judge, v, args.cache, progress)) for v in voices]
    except RuntimeError as error:
        print(f"whisper-derive: {error}", file=sys.stderr)
        return 1
    if progress:
        print("\r" + " " * 61 + "\r", end="", file=sys.stderr)
    stdout = sys.stdout
    tee = sys.stdout = report.Tee(stdout)
    try:
        tables(args, judge, rows)
    finally:
        sys.stdout = stdout
    if args.markdown:
        report.write_markdown(args.markdown, f"Whisper on natural letters: {args.model}",
                              sys.argv[1:] if argv is None else argv, tee.kept.getvalue(),
                              python="$LEXIPHON_CACHE/lab-venv/bin/python")
    return 0


def tables(args, judge, rows):
    """What the model writes, the accuracy of each choice of spellings, the spellings kept, and the
    count per voice with them."""
    raw = np.concatenate([r for _, r, _ in rows])
    greedy = [g for _, _, gs in rows for g in gs]
    truth = np.tile(np.arange(26), 2 * len(rows))
    band = np.tile(np.repeat([0, 1], 26), len(rows))
    owner = np.asarray([LETTERS.index(l) for l, _ in judge.texts])

    print(f"## {args.model}: what it writes for a lone letter, greedily ({len(rows)} voices, full band and in band)")
    for i, letter in enumerate(LETTERS):
        said = collections.Counter(g.strip() for g, t in zip(greedy, truth) if t == i)
        print(f"  {letter}: " + ", ".join(f"{text!r} {n}" for text, n in said.most_common(6)))
    print()

    def figure(ok):
        return f"{26 * ok[band == 0].mean():5.1f} / {26 * ok[band == 1].mean():5.1f}"

    dotted = np.asarray([t.strip() == f"{l}." for l, t in judge.texts])
    every = np.ones(len(judge.texts), dtype=bool)
    zero = np.zeros(len(judge.texts))
    print("## right of 26, mean of the voices, full band / in band")
    print(f"  letter and full stop alone, uncalibrated   {figure(right_counts(raw, zero, dotted, owner, truth))}")
    print(f"  letter and full stop alone, calibrated     {figure(right_counts(raw, judge.offsets, dotted, owner, truth))}")
    print(f"  every candidate, uncalibrated              {figure(right_counts(raw, zero, every, owner, truth))}")
    print(f"  every candidate, calibrated                {figure(right_counts(raw, judge.offsets, every, owner, truth))}")
    # Drop, one at a time, the spelling whose removal wins most letters (two at least, so that one
    # letter's noise chooses nothing); a letter's spelling with a full stop always stays.
    keep = every.copy()
    while True:
        base = right_counts(raw, judge.offsets, keep, owner, truth).sum()
        best, gain = None, 1
        for j in np.nonzero(keep & ~dotted)[0]:
            trial = keep.copy()
            trial[j] = False
            won = right_counts(raw, judge.offsets, trial, owner, truth).sum() - base
            if won > gain:
                best, gain = j, won
        if best is None:
            break
        keep[best] = False
        print(f"  without {judge.texts[best][1]!r:14} (wins {gain})          "
              f"{figure(right_counts(raw, judge.offsets, keep, owner, truth))}")
    print()
    print("## the spellings (whisper.SPELLINGS)")
    chosen = {letter: tuple(t for (l, t), k in zip(judge.texts, keep) if k and l == letter) for letter in LETTERS}
    print("SPELLINGS = {")
    for letter in LETTERS:
        print(f"    {letter!r}: {chosen[letter]!r},")
    print("}")
    ok = right_counts(raw, judge.offsets, keep, owner, truth)
    print()
    print("## right of 26 with them, per voice, full band / in band")
    for k, (v, _, _) in enumerate(rows):
        mine = ok[52 * k:52 * (k + 1)]
        print(f"  {v:32} {mine[:26].sum():2} / {mine[26:].sum():2}")


if __name__ == "__main__":
    sys.exit(main())
