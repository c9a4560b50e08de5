"""A real speech recogniser's forced choice among the 26 letter names.

pocketsphinx with Debian's en-us acoustic model (a 16 kHz one), the pronunciations its CMU dictionary
gives "a." .. "z.", and a grammar that allows exactly one letter name. The letter heard is the
grammar's best path; the rank of any other is found by taking the letters heard so far out of the
grammar and decoding again. Nothing in the decoder is random (no dither), and each decode starts
afresh, so a verdict is the same every run and whatever was heard before.
"""

import os
import tempfile

import numpy as np

from chipvoice.recording import LETTERS

RATE = 16000
MODEL = "/usr/share/pocketsphinx/model/en-us"
LEVEL = 0.5  # peak of what the decoder is fed; its cepstral mean removal makes the level moot


def _import_decoder():
    try:
        from pocketsphinx import Decoder
    except ImportError:
        raise RuntimeError("pocketsphinx is missing: install the Debian packages python3-pocketsphinx and "
                           "pocketsphinx-en-us (scripts/setup.sh)") from None
    for path in (os.path.join(MODEL, "en-us"), os.path.join(MODEL, "cmudict-en-us.dict")):
        if not os.path.exists(path):
            raise RuntimeError(f"{path} is missing: install the Debian package pocketsphinx-en-us (scripts/setup.sh)")
    return Decoder


def letter_pronunciations(dictionary):
    """Letter -> phones, from the dictionary's "a." .. "z." entries (its first pronunciation)."""
    out = {}
    with open(dictionary, encoding="utf-8") as f:
        for line in f:
            word, *phones = line.split()
            if len(word) == 2 and word[1] == "." and word[0].upper() in LETTERS and word[0].upper() not in out:
                out[word[0].upper()] = phones
    missing = [letter for letter in LETTERS if letter not in out]
    if missing:
        raise RuntimeError(f"{dictionary} has no pronunciation of {', '.join(missing)}")
    return out


def grammar(letters):
    return ("#JSGF V1.0;\ngrammar letters;\npublic <letter> = "
            + " | ".join(f"{letter.lower()}." for letter in sorted(letters)) + " ;\n")


def to_pcm(samples):
    """16-bit PCM bytes at a fixed peak. No silence is added around the letter: with digital silence
    either side the decoder hears fewer letters right, on every voice tried."""
    x = np.asarray(samples, dtype=np.float64)
    peak = np.abs(x).max()
    if peak > 0.0:
        x = x / peak * LEVEL
    return np.round(x * 32767.0).astype("<i2").tobytes()


def _silence_before(ms):
    return lambda x: np.concatenate([np.zeros(ms * RATE // 1000), x])


def _paced(step):
    return lambda x: np.interp(np.arange(0.0, len(x) - 1, step), np.arange(len(x)), x)


def _tilted(mu):
    return lambda x: np.concatenate([x[:1], x[1:] - mu * x[:-1]])


def _noise_down(db):
    return lambda x: x + np.random.default_rng(7).standard_normal(len(x)) * np.abs(x).max() * 10.0 ** (db / 20.0)


# Changes to a letter that no listener notices, under which the decoder's verdicts are taken again.
# One count of 26 moves by two or three letters under them; their spread says how far a count can be
# trusted.
_NUDGES = {
    "3 ms of silence before": _silence_before(3),
    "8 ms of silence before": _silence_before(8),
    "1.5 % slower": _paced(0.985),
    "1.5 % faster": _paced(1.015),
    "noise 50 dB down": _noise_down(-50.0),
    "tilted up": _tilted(0.3),
    "tilted down": _tilted(-0.3),
}
NUDGES = tuple(_NUDGES)


def nudge(samples, which):
    """The samples (at RATE) changed as NUDGES[which] says; the same every run."""
    return _NUDGES[NUDGES[which]](np.asarray(samples, dtype=np.float64))


class Recogniser:
    """Each decode runs on a decoder of its own, which hears the letter twice and gives its verdict on
    the second hearing. The decoder's cepstral mean carries over from one utterance to the next: a
    shared decoder's verdict on a letter moved with the letters it had heard before (one to seven
    letters of 26 in the voices tried), and a new decoder's first hearing starts from the model's
    initial mean, which suits no voice here. Heard twice, the mean is the letter's own and the verdict
    depends on the letter alone. A decoder takes some 70 ms to make."""

    def __init__(self):
        self._Decoder = _import_decoder()
        names = letter_pronunciations(os.path.join(MODEL, "cmudict-en-us.dict"))
        self._work = tempfile.TemporaryDirectory(prefix="letter-recogniser-")
        self._dictionary = os.path.join(self._work.name, "letters.dict")
        with open(self._dictionary, "w", encoding="utf-8") as f:
            for letter, phones in names.items():
                f.write(f"{letter.lower()}. {' '.join(phones)}\n")

    def _decoder(self, letters):
        config = self._Decoder.default_config()
        config.set_string("-hmm", os.path.join(MODEL, "en-us"))
        config.set_string("-dict", self._dictionary)
        config.set_string("-logfn", os.devnull)
        decoder = self._Decoder(config)
        decoder.set_jsgf_string("letters", grammar(letters))
        decoder.set_search("letters")
        return decoder

    def heard(self, pcm, letters):
        """The letter of those allowed that the decoder hears in the PCM, or None."""
        decoder = self._decoder(letters)
        for _ in range(2):
            decoder.start_utt()
            decoder.process_raw(pcm, False, True)
            decoder.end_utt()
        hyp = decoder.hyp()
        word = hyp.hypstr.strip() if hyp is not None else ""
        return word[0].upper() if len(word) == 2 and word[0].upper() in letters else None

    def first(self, samples):
        """The letter heard among all 26, or "-"."""
        return self.heard(to_pcm(samples), set(LETTERS)) or "-"

    def spread(self, letters):
        """The letters heard right of a set (letter -> samples at RATE) as it is and under each of
        NUDGES: a list of counts, the set as it is first."""
        counts = []
        for which in [None] + list(range(len(NUDGES))):
            counts.append(sum(self.first(x if which is None else nudge(x, which)) == letter
                              for letter, x in letters.items()))
        return counts

    def judge(self, samples, letter):
        """(letter heard, rank of the right letter) for samples at RATE. When the decoder hears none
        of the letters left, the right one shares the remaining ranks and is given the first of them."""
        pcm = to_pcm(samples)
        left = set(LETTERS)
        first = None
        rank = 1
        while left:
            got = self.heard(pcm, left)
            if first is None:
                first = got or "-"
            if got is None or got == letter:
                return first, rank
            left.discard(got)
            rank += 1
        return first, rank
