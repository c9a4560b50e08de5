"""How well the wav2vec2 judge hears natural voices, and where its spellings and offsets come from.

Run under the lab's virtual environment:

    $LEXIPHON_CACHE/lab-venv/bin/python lab/wav2vec2-calibrate.py [--voices V1,...] [--cache FILE] [--jobs N]
    $LEXIPHON_CACHE/lab-venv/bin/python lab/wav2vec2-calibrate.py --fit [--pad SECONDS] ...

Without --fit: the judge as it is (its SPELLINGS and OFFSETS) on every natural voice, in full band and
through the chip's band, letters right of 26. With --fit: the spellings chosen from CANDIDATES and
the offsets fitted on those voices' letters, printed as the module's constants, and the same table
under them. Nothing the encoder made is ever heard here.
"""

import argparse
import collections
import multiprocessing
import os
import sys

sys.dont_write_bytecode = True

import numpy as np  # noqa: E402

from letterlab import listener, report, sound, wav2vec2  # noqa: E402  (puts chipvoice on the path)

from chipvoice import speak  # noqa: E402
from chipvoice.recording import LETTERS  # noqa: E402

BANDS = ("full band", "in band")
# Ways each letter's name may come out in the model's characters: its own capital, what the model
# writes for natural voices when it writes the name as a word (--transcripts), and the homophones. No
# spelling serves two letters. The fit keeps those that help.
CANDIDATES = {
    "A": ["A", "AY", "EY", "EH", "AE", "EI", "EIGH"], "B": ["B", "BE", "BEE", "BI"],
    "C": ["C", "SEE", "SEA", "CE", "SI"], "D": ["D", "DEE", "DE", "DI"], "E": ["E", "EE", "EA", "YE"],
    "F": ["F", "EF", "EFF", "AF"], "G": ["G", "GEE", "JEE", "GE", "JI"],
    "H": ["H", "AITCH", "EICH", "ACH", "AYCH", "EACH", "HAITCH"], "I": ["I", "EYE", "AYE", "AI", "IY", "HI"],
    "J": ["J", "JAY", "JAYE", "JEY"], "K": ["K", "KAY", "KA", "KEY", "CAY"],
    "L": ["L", "EL", "ELL", "ELLE"], "M": ["M", "EM", "EMM", "EMME"],
    "N": ["N", "EN", "AN", "EHN", "IN"], "O": ["O", "OH", "OWE", "OW"],
    "P": ["P", "PE", "PEE", "PI", "PEA"], "Q": ["Q", "CUE", "QUEUE", "KEW", "KU", "KIU", "PEW", "CU"],
    "R": ["R", "AR", "ARE", "AH", "ARR", "OR"], "S": ["S", "ES", "ESS", "AS"], "T": ["T", "TEE", "TEA", "TE", "TI"],
    "U": ["U", "YOU", "YU", "YEW", "EW"], "V": ["V", "VE", "VEE", "VI"],
    "W": ["W", "DOUBLE U", "DOUBLE YOU", "DUBLE YOU", "DOUBLEYOU", "DOUBLE", "DUBLEYOU", "DUDLE YOU"],
    "X": ["X", "EX", "EKS", "ECS", "AX"], "Y": ["Y", "WHY", "WY", "WI", "WYE", "WAY"],
    "Z": ["Z", "ZED", "ZEE", "ZE", "ZI"],
}
# A spelling is kept when it wins at least this many letters over all voices and bands: one more
# letter is as likely the fit's luck.
MIN_GAIN = 2
# The offsets maximise the likelihood of the right letter under a softmax of this sharpness (the
# scores are log-probabilities, tens apart), pulled slightly towards zero.
SHARPNESS = 0.3
SHRINK = 1e-3


def natural_voices():
    """Debian's voices, and the neural voices where chipvoice knows them."""
    return sorted(speak.VOICES) + sorted(getattr(speak, "NEURAL", {}))


def letter_sets(voice, letter):
    """The natural letter as the judge hears it, in full band and through the chip's band, at RATE."""
    x, rate = speak.speak(voice, letter)
    x = sound.letter_only(x, rate)
    return {"full band": sound.at_rate(x, rate, wav2vec2.RATE),
            "in band": sound.at_rate(sound.at_rate(x, rate, sound.CHIP_RATE), sound.CHIP_RATE, wav2vec2.RATE)}


_JUDGE = None


def _log_probs(job):
    global _JUDGE
    voice, letter, pad = job
    if _JUDGE is None:
        _JUDGE = wav2vec2.Wav2Vec2()
    return {(voice, band, letter): _JUDGE.log_probs(x, pad).astype(np.float32)
            for band, x in letter_sets(voice, letter).items()}


def log_probs(voices, pad, cache=None, jobs=1):
    """(voice, band, letter) -> the model's per-frame log-probabilities, read from the cache file
    where it has them (for the same padding)."""
    out = {}
    if cache and os.path.exists(cache):
        with np.load(cache) as saved:
            for key in saved.files:
                voice, band, saved_pad, letter = key.split("|")
                if float(saved_pad) == pad:
                    out[(voice, band, letter)] = saved[key]
    todo = [(v, letter, pad) for v in voices for letter in LETTERS if (v, BANDS[0], letter) not in out]
    if todo:
        with multiprocessing.Pool(jobs) if jobs > 1 else _Serial() as pool:
            for done in pool.imap(_log_probs, todo):
                out.update(done)
        if cache:
            np.savez(cache, **{f"{v}|{b}|{pad}|{letter}": lp for (v, b, letter), lp in out.items()})
    return out


class _Serial:
    def __enter__(self):
        return self

    def __exit__(self, *exc):
        return False

    def imap(self, f, items):
        return map(f, items)


def spelling_table(judge, lps, spellings):
    """{(voice, band, letter): {(letter, spelling): CTC score}} for the spellings given."""
    saved = dict(wav2vec2.SPELLINGS)
    try:
        wav2vec2.SPELLINGS.update({letter: tuple(s) for letter, s in spellings.items()})
        judge._transcripts, judge._owner = judge._variants()
        return {key: judge.spelling_scores(lp.astype(np.float64)) for key, lp in lps.items()}
    finally:
        wav2vec2.SPELLINGS.clear()
        wav2vec2.SPELLINGS.update(saved)
        judge._transcripts, judge._owner = judge._variants()


class Fit:
    """The natural letters' spelling scores as arrays, and the choice of spellings and offsets."""

    def __init__(self, table, candidates):
        self.keys = sorted(table)
        self.candidates = candidates
        self.truth = np.array([LETTERS.index(k[2]) for k in self.keys])
        self.scores = {letter: np.array([[table[k][(letter, s)] for s in candidates[letter]] for k in self.keys])
                       for letter in LETTERS}

    def raw(self, chosen):
        out = np.empty((len(self.keys), len(LETTERS)))
        for i, letter in enumerate(LETTERS):
            out[:, i] = self.scores[letter][:, chosen[letter]].max(axis=1)
        return np.maximum(out, -1e4)  # a spelling too long for the frames is -inf

    def offsets(self, raw, steps=300):
        b = np.zeros(len(LETTERS))
        onehot = np.eye(len(LETTERS))[self.truth]
        for _ in range(steps):
            z = SHARPNESS * (raw + b)
            p = np.exp(z - z.max(axis=1, keepdims=True))
            p /= p.sum(axis=1, keepdims=True)
            b -= (p - onehot).mean(axis=0) + SHRINK * b / SHARPNESS
            b -= b.mean()
        return b

    def right(self, raw, b):
        return int(np.sum(np.argmax(raw + b, axis=1) == self.truth))

    def likelihood(self, raw, b):
        z = SHARPNESS * (raw + b)
        z -= z.max(axis=1, keepdims=True)
        return float(np.mean(z[np.arange(len(z)), self.truth] - np.log(np.exp(z).sum(axis=1))))

    def choose(self, progress=None):
        """Forward selection from each letter's own capital: the spelling that wins the most letters
        (the likelihood breaking ties) is added while it wins MIN_GAIN or more."""
        chosen = {letter: [0] for letter in LETTERS}
        raw = self.raw(chosen)
        b = self.offsets(raw)
        best = (self.right(raw, b), self.likelihood(raw, b))
        while True:
            found = None
            for letter in LETTERS:
                for k in range(len(self.candidates[letter])):
                    if k in chosen[letter]:
                        continue
                    trial = dict(chosen, **{letter: chosen[letter] + [k]})
                    raw = self.raw(trial)
                    b = self.offsets(raw, steps=100)
                    score = (self.right(raw, b), self.likelihood(raw, b))
                    if found is None or score > found[0]:
                        found = (score, letter, k)
            if found is None or found[0][0] < best[0] + MIN_GAIN:
                break
            best, letter, k = found
            chosen[letter] = chosen[letter] + [k]
            if progress:
                progress(f"{letter} {self.candidates[letter][k]}: {best[0]} right of {len(self.keys)}")
        raw = self.raw(chosen)
        b = self.offsets(raw, steps=2000)
        return {letter: tuple(self.candidates[letter][k] for k in chosen[letter]) for letter in LETTERS}, \
            {letter: round(float(v), 2) for letter, v in zip(LETTERS, b)}


def verdicts(table, add):
    """(voice, band, letter) -> the letter heard: the best spelling's score per letter, plus add."""
    out = {}
    for key, scores in table.items():
        raw = np.full(len(LETTERS), -np.inf)
        for (letter, _), value in scores.items():
            raw[LETTERS.index(letter)] = max(raw[LETTERS.index(letter)], value)
        out[key] = LETTERS[int(np.argmax(raw + add))]
    return out


def held_out(table, spellings, voices):
    """The verdicts on each speaker's letters under offsets fitted on every other speaker's."""
    candidates = {letter: list(spellings[letter]) for letter in LETTERS}
    every = {letter: list(range(len(candidates[letter]))) for letter in LETTERS}
    out = {}
    for who in sorted({listener.speaker(speak.voice(v)) for v in voices}):
        mine = {v for v in voices if listener.speaker(speak.voice(v)) == who}
        fit = Fit({k: s for k, s in table.items() if k[0] not in mine}, candidates)
        add = fit.offsets(fit.raw(every), steps=2000)
        out.update(verdicts({k: s for k, s in table.items() if k[0] in mine}, add))
    return out


def transcript_lines(judge, lps):
    """A row per letter: the model's best-path texts for it over every voice and band, the most
    often written first ("-" for nothing at all). The candidates' first source."""
    lines = []
    for letter in LETTERS:
        texts = collections.Counter(wav2vec2.greedy(lp, judge.vocab).strip(wav2vec2.SEPARATOR).replace(
            wav2vec2.SEPARATOR, " ") or "-" for (_, _, x), lp in lps.items() if x == letter)
        lines.append(f"    {letter}  " + ", ".join(f"{t} {n}" for t, n in texts.most_common(10)))
    return lines


def accuracy_table(verdicts, voices):
    """verdicts: (voice, band, letter) -> letter heard. A row per voice: right of 26 in each band."""
    lines = [f"    {'voice':34} " + " ".join(f"{b:>10}" for b in BANDS)]
    totals = {b: 0 for b in BANDS}
    for v in voices:
        cells = []
        for b in BANDS:
            right = sum(verdicts[(v, b, letter)] == letter for letter in LETTERS)
            totals[b] += right
            cells.append(f"{right:>7}/26")
        lines.append(f"    {v:34} " + " ".join(cells))
    lines.append(f"    {'mean':34} " + " ".join(f"{totals[b] / len(voices):7.1f}/26" for b in BANDS))
    return lines


def main(argv=None):
    parser = argparse.ArgumentParser(prog="wav2vec2-calibrate.py", description=__doc__.split("\n")[0])
    parser.add_argument("--voices", help="natural voices, comma-separated (default: every voice chipvoice knows, "
                                         "Debian's and piper's)")
    parser.add_argument("--fit", action="store_true", help="choose the spellings and fit the offsets afresh")
    parser.add_argument("--pad", type=float, default=wav2vec2.PAD_SECONDS,
                        help="silence either side of a letter, in seconds (default: the judge's)")
    parser.add_argument("--cache", metavar="FILE", help="keep the model's outputs in this .npz between runs")
    parser.add_argument("--jobs", type=int, default=1, help="processes, each with its own model")
    parser.add_argument("--held-out", action="store_true",
                        help="also each speaker's letters under offsets fitted without that speaker")
    parser.add_argument("--transcripts", action="store_true",
                        help="also what the model writes for each letter by its best path, most often first")
    parser.add_argument("--markdown", metavar="FILE",
                        help="also write the tables into FILE, with the commit and date it was measured on")
    args = parser.parse_args(argv)
    voices = args.voices.split(",") if args.voices else natural_voices()
    try:
        for v in voices:
            speak.voice(v)
        judge = wav2vec2.Wav2Vec2()
        lps = log_probs(voices, args.pad, args.cache, args.jobs)
    except (RuntimeError, ValueError) as error:
        print(f"wav2vec2-calibrate: {error}", file=sys.stderr)
        return 1
    lps = {k: v for k, v in lps.items() if k[0] in voices}
    if args.fit:
        fit = Fit(spelling_table(judge, lps, CANDIDATES), CANDIDATES)
        spellings, offsets = fit.choose(progress=lambda line: print(line, file=sys.stderr, flush=True))
        print(f"PAD_SECONDS = {args.pad}")
        print("SPELLINGS = {")
        for letter in LETTERS:
            print(f"    {letter!r}: {spellings[letter]!r},")
        print("}")
        print("OFFSETS = {")
        for row in range(0, 26, 9):
            print("    " + " ".join(f"{letter!r}: {offsets[letter]}," for letter in LETTERS[row:row + 9]))
        print("}")
        table = spelling_table(judge, lps, spellings)
        add = np.array([offsets[letter] for letter in LETTERS])
    else:
        spellings = wav2vec2.SPELLINGS
        table = spelling_table(judge, lps, spellings)
        add = np.array([wav2vec2.OFFSETS[letter] for letter in LETTERS])
    lines = ["## Natural letters right of 26, the judge's spellings and offsets", ""]
    lines += accuracy_table(verdicts(table, add), voices)
    if args.held_out:
        lines += ["", "## Each speaker under offsets fitted without it, the spellings as above", ""]
        lines += accuracy_table(held_out(table, spellings, voices), voices)
    if args.transcripts:
        lines += ["", "## What the model writes for each letter (best path; how many of the voices and bands)", ""]
        lines += transcript_lines(judge, lps)
    print("\n".join(lines))
    if args.markdown:
        report.write_markdown(args.markdown, "The wav2vec2 judge on natural voices",
                              sys.argv[1:] if argv is None else argv, "\n".join(lines),
                              python="$LEXIPHON_CACHE/lab-venv/bin/python")
    return 0


if __name__ == "__main__":
    sys.exit(main())
