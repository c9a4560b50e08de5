"""A panel of voices as judge: each letter is matched by dynamic time warping against the 26 letters
as several voices of several engines say them; the nearest letter over all voices is the one heard.

Features: 12 mel-cepstra from 24 bands over 60..3800 Hz at 8000 Hz (the chip's band), each frame's
bands floored 30 dB below its strongest, the mean removed per utterance.
"""

import os
import re

import numpy as np

from chipvoice import speak
from chipvoice.mel import mel_bank
from chipvoice.recording import LETTERS

from . import sound

RATE = sound.CHIP_RATE
HOP, WIN, FFT = 80, 200, 256
MELS, CEPSTRA = 24, 12
FLOOR_DB = 30.0
# Where a letter starts and ends for the panel: recorded voices carry breath and room noise well above
# a synthetic voice's silence, and a noise frame, floored like any other, weighs as much as a vowel.
# Cutting at 35 dB below the peak doubled what the panel hears right of four recorded voices and
# changed no espeak-ng voice's count by more than one.
TRIM_DB = -35.0

# Ten voices of three engines, men and women, American, British and Caribbean.
PANEL = ("espeak-ng:en-gb", "espeak-ng:en-gb-scotland", "espeak-ng:en-029", "espeak-ng:en-us+f3",
         "flite:awb", "flite:rms", "flite:slt", "flite:kal16",
         "festival:ked_diphone", "festival:cmu_us_slt_arctic_hts")

# Voices of one engine built from the same speaker's recordings.
_SPEAKERS = {"flite:kal": "kal", "flite:kal16": "kal", "festival:kal_diphone": "kal",
             "flite:slt": "slt", "festival:cmu_us_slt_arctic_hts": "slt"}


def speaker(v):
    """Who a voice is: a recorded speaker, an espeak-ng language voice (its variants are one voice
    with another pitch or formant scale), or the voice itself."""
    if v.name in _SPEAKERS:
        return "speaker:" + _SPEAKERS[v.name]
    if v.engine == "espeak-ng":
        return "espeak-ng:" + v.voice.split("+")[0]
    return v.name


def panel_for(source, names=PANEL):
    """The panel's voices that may judge a set made from source: none is the source's speaker."""
    source = speak.voice(source) if isinstance(source, str) else source
    return [speak.voice(n) for n in names if speaker(speak.voice(n)) != speaker(source)]


def file_name(voice_name):
    return re.sub(r"[^\w.+-]", "_", voice_name)


BANK = mel_bank(MELS, FFT, RATE)
DCT = np.cos(np.pi / MELS * (np.arange(MELS)[None, :] + 0.5) * np.arange(1, CEPSTRA + 1)[:, None])


def features(x):
    """Cepstra of samples at RATE, one row per 10 ms."""
    x = np.asarray(x, dtype=np.float64)
    loud = np.nonzero(np.abs(x) > np.abs(x).max() * 10.0 ** (TRIM_DB / 20.0))[0]
    x = x[loud[0]:loud[-1] + 1]
    x = np.append(x[0], x[1:] - 0.97 * x[:-1])
    count = max(1, 1 + (len(x) - WIN) // HOP)
    x = np.concatenate([x, np.zeros(WIN)])
    frames = np.stack([x[i * HOP:i * HOP + WIN] for i in range(count)]) * np.hamming(WIN)
    power = np.abs(np.fft.rfft(frames, FFT)) ** 2
    mel = power @ BANK.T + 1e-8 * power.max()
    # Within a frame, what lies far below the strongest band is masked by it; without this floor the
    # depth of spectral valleys (tens of dB down) outweighs where the formants are.
    mel = np.maximum(mel, mel.max(axis=1, keepdims=True) * 10.0 ** (-FLOOR_DB / 10.0))
    cep = np.log(mel) @ DCT.T
    return cep - cep.mean(axis=0)


def dtw_many(test, refs):
    """Symmetric DTW distance from one utterance to each of many, normalised by the summed lengths.
    Swept by anti-diagonals: every cell of one depends only on the two before it."""
    n = len(test)
    lengths = np.array([len(r) for r in refs])
    m = lengths.max()
    padded = np.zeros((len(refs), m, test.shape[1]))
    for i, r in enumerate(refs):
        padded[i, :len(r)] = r
    square = (test ** 2).sum(axis=1)[None, :, None] + (padded ** 2).sum(axis=2)[:, None, :]
    cost = np.sqrt(np.maximum(square - 2.0 * np.einsum("ik,rjk->rij", test, padded), 0.0))
    d = np.full((len(refs), n + 1, m + 1), np.inf)
    d[:, 0, 0] = 0.0
    for s in range(2, n + m + 1):
        i = np.arange(max(1, s - m), min(n, s - 1) + 1)
        j = s - i
        c = cost[:, i - 1, j - 1]
        d[:, i, j] = np.minimum(np.minimum(d[:, i - 1, j - 1] + 2 * c, d[:, i - 1, j] + c), d[:, i, j - 1] + c)
    return d[np.arange(len(refs)), n, lengths] / (n + lengths)


def ranking(test, refs, labels):
    """Every label, nearest first, each at its nearest reference."""
    best = {}
    for label, dist in zip(labels, dtw_many(test, refs)):
        best[label] = min(best.get(label, np.inf), dist)
    return sorted(best, key=best.get)


_FEATURES = f"trim{-TRIM_DB:g}-floor{FLOOR_DB:g}-{MELS}-{CEPSTRA}"  # cached features from other settings are not these


class Panel:
    """The references of some voices, each spoken once per run, or read from a cache folder that
    earlier runs filled (festival takes seconds a letter)."""

    _features = {}

    def __init__(self, voices, cache=None):
        self.voices = list(voices)
        self.refs, self.labels = [], []
        for v in self.voices:
            for letter in LETTERS:
                self.refs.append(self._reference(v, letter, cache))
                self.labels.append(letter)

    @staticmethod
    def _reference(v, letter, cache):
        key = (v.name, letter)
        if key in Panel._features:
            return Panel._features[key]
        path = os.path.join(cache, f"{file_name(v.name)}-{letter}-{_FEATURES}.npy") if cache else None
        if path and os.path.isfile(path):
            feats = np.load(path)
        else:
            x, rate = speak.speak(v, letter)
            feats = features(sound.at_rate(speak.trim(x), rate, RATE))
            if path:
                os.makedirs(cache, exist_ok=True)
                np.save(path, feats)
        Panel._features[key] = feats
        return feats

    def judge(self, samples, letter):
        """(letter heard, rank of the right letter) for samples at RATE."""
        order = ranking(features(samples), self.refs, self.labels)
        return order[0], order.index(letter) + 1
