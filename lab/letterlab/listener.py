"""A listener the lab trains itself: a linear classifier of the 26 letter names, trained on every voice
the machine has (chipvoice.speak's VOICES) and on more speakers made from them by perturbing each
utterance's vocal-tract length, pitch and rate. It never hears a chip letter or anything the encoder
made. Two of them: one hears the full band (16 kHz), one the chip's band (8 kHz).

Features: mel-cepstra (13, c0 included) of 25 ms frames every 10 ms from 60 Hz to just under the
band's top, over the stretch within 35 dB of the utterance's loudest frame, each coefficient
normalised per utterance (mean and spread: the level and the voice's own colour go), then averaged
over six equal stretches of the letter, with their changes from stretch to stretch: a fixed-length
picture of the letter whatever its pace. The classifier is a linear discriminant with a shrunken
shared covariance, every speaker weighing the same.

How far it can be trusted is its accuracy on speakers it never heard: every speaker is left out in
turn (with all its voices and perturbations), the listener trained on the rest, and the speaker's own
natural letters judged.
"""

import os

import numpy as np

from chipvoice import speak
from chipvoice.mel import mel_bank
from chipvoice.recording import LETTERS

from . import panel, sound

FULL, BAND = "full band", "in band"
RATES = {FULL: 16000, BAND: 8000}
TOPS = {FULL: 7600.0, BAND: 3800.0}
BANDS = {FULL: 32, BAND: 24}
CEPSTRA = 13
HOP_S, WINDOW_S = 0.010, 0.025
TRIM_DB = -35.0
SEGMENTS = 6
SHRINK = 0.2
# Perturbations: vocal-tract lengths (a warp of the frequency axis), pitch (semitones, sox's pitch
# shift) and rate (the frames resampled in time).
TRACTS = (0.88, 0.94, 1.0, 1.06, 1.12)
PITCHES = (-3.0, 0.0, 3.0)
RATES_OF_SPEECH = (0.8, 1.25)
# Voices of one speaker (panel.speaker) and espeak-ng's en, which is its en-gb.
_SAME = {"espeak-ng:en": "espeak-ng:en-gb"}


def speaker(v):
    name = panel.speaker(v)
    return _SAME.get(name, name)


def _bank(band, warp):
    """The mel bank with its frequencies scaled by 1/warp: a tract warp times longer moves every
    formant down by warp, so the bank moved down reads the warped speaker as the plain one, and the
    plain speaker through it as one with another tract."""
    rate = RATES[band]
    fft = 512 if band == FULL else 256
    freqs = np.fft.rfftfreq(fft, 1.0 / rate)
    plain = mel_bank(BANDS[band], fft, rate, 60.0, TOPS[band])
    if warp == 1.0:
        return plain
    # Sample the plain bank at warped frequencies.
    out = np.zeros_like(plain)
    for i in range(plain.shape[0]):
        out[i] = np.interp(freqs * warp, freqs, plain[i], right=0.0)
    return out


_BANKS = {}


def features(x, band, warp=1.0, rate_of_speech=1.0):
    """The fixed-length picture of samples at RATES[band]."""
    key = (band, warp)
    if key not in _BANKS:
        _BANKS[key] = _bank(band, warp)
    bank = _BANKS[key]
    rate = RATES[band]
    fft = 512 if band == FULL else 256
    hop, win = int(rate * HOP_S), int(rate * WINDOW_S)
    x = np.asarray(x, dtype=np.float64)
    x = np.append(x[0], x[1:] - 0.97 * x[:-1])
    count = max(1, 1 + (len(x) - win) // hop)
    x = np.concatenate([x, np.zeros(win)])
    frames = np.stack([x[i * hop:i * hop + win] for i in range(count)]) * np.hamming(win)
    power = np.abs(np.fft.rfft(frames, fft)) ** 2
    mel = power @ bank.T + 1e-10 * max(power.max(), 1e-20)
    energy = 10.0 * np.log10(mel.sum(axis=1))
    loud = np.nonzero(energy > energy.max() + TRIM_DB)[0]
    mel = mel[loud[0]:loud[-1] + 1]
    dct = np.cos(np.pi / mel.shape[1] * (np.arange(mel.shape[1])[None, :] + 0.5) * np.arange(CEPSTRA)[:, None])
    cep = np.log(mel) @ dct.T
    if rate_of_speech != 1.0 and len(cep) > 1:
        t = np.linspace(0, len(cep) - 1, max(2, int(round(len(cep) / rate_of_speech))))
        cep = np.stack([np.interp(t, np.arange(len(cep)), cep[:, j]) for j in range(CEPSTRA)], axis=1)
    cep = (cep - cep.mean(axis=0)) / np.maximum(cep.std(axis=0), 1e-6)
    edges = np.linspace(0, len(cep), SEGMENTS + 1)
    means = np.stack([cep[int(a):max(int(a) + 1, int(b))].mean(axis=0) if len(cep) else np.zeros(CEPSTRA)
                      for a, b in zip(edges[:-1], edges[1:])])
    return np.concatenate([means.ravel(), np.diff(means, axis=0).ravel()])


class Discriminant:
    """A linear discriminant: class means and one covariance, shrunk toward its diagonal. With groups
    (the speakers) every group weighs the same: espeak-ng's en-us alone has six variants, and a listener
    weighted by utterance hears its engine best."""

    def __init__(self, x, y, groups=None):
        self.labels = sorted(set(y))
        y = np.asarray(y)
        if groups is None:
            w = np.full(len(x), 1.0 / len(x))
        else:
            _, index, counts = np.unique(groups, return_inverse=True, return_counts=True)
            w = 1.0 / counts[index]
            w /= w.sum()
        self.mean = (w[:, None] * x).sum(axis=0)
        self.scale = np.maximum(np.sqrt((w[:, None] * (x - self.mean) ** 2).sum(axis=0)), 1e-9)
        z = (x - self.mean) / self.scale
        self.centres = np.stack([(w[y == c, None] * z[y == c]).sum(axis=0) / w[y == c].sum() for c in self.labels])
        within = z - self.centres[[self.labels.index(c) for c in y]]
        cov = (w[:, None] * within).T @ within
        cov = (1.0 - SHRINK) * cov + SHRINK * np.diag(np.diag(cov))
        self.inverse = np.linalg.inv(cov)

    def scores(self, x):
        z = (np.atleast_2d(x) - self.mean) / self.scale
        w = self.centres @ self.inverse
        return z @ w.T - 0.5 * np.sum(w * self.centres, axis=1)[None, :]

    def ranking(self, x):
        s = self.scores(x)[0]
        return [self.labels[i] for i in np.argsort(-s)]


# Cached features from other settings are not these.
_FEATURES = f"gate{-sound.GATE_DB:g}-trim{-TRIM_DB:g}-{SEGMENTS}x{CEPSTRA}-{len(TRACTS)}.{len(PITCHES)}.{len(RATES_OF_SPEECH)}"


def _pitched(x, rate, semitones):
    if semitones == 0.0:
        return x
    import subprocess
    data = np.asarray(x, dtype="<f4").tobytes()
    raw = subprocess.run(["sox", "-R", "-D", "-V1", "-t", "raw", "-e", "floating-point", "-b", "32", "-c", "1",
                          "-r", str(rate), "-", "-t", "raw", "-e", "floating-point", "-b", "32", "-",
                          "pitch", str(int(round(semitones * 100)))], input=data, check=True,
                         capture_output=True).stdout
    return np.frombuffer(raw, dtype="<f4").astype(np.float64)


def corpus(voices, cache=None, progress=None):
    """{band: (features, letters, speakers, natural)} over every voice's letters and perturbations;
    natural marks the unperturbed utterances."""
    out = {band: ([], [], [], []) for band in RATES}
    for v in voices:
        path = os.path.join(cache, f"listener-{panel.file_name(v.name)}-{_FEATURES}.npz") if cache else None
        if path and os.path.isfile(path):
            data = np.load(path)
            rows = {band: (data[f"{band}-x"], list(data[f"{band}-y"]), list(data[f"{band}-n"])) for band in RATES}
        else:
            rows = {band: ([], [], []) for band in RATES}
            for letter in LETTERS:
                x, rate = speak.speak(v, letter)
                x = sound.letter_only(x, rate)
                for band in RATES:
                    y = sound.at_rate(x, rate, RATES[band])
                    for semitones in PITCHES:
                        z = _pitched(y, RATES[band], semitones)
                        for warp in TRACTS:
                            rows[band][0].append(features(z, band, warp))
                            rows[band][1].append(letter)
                            rows[band][2].append(semitones == 0.0 and warp == 1.0)
                    for pace in RATES_OF_SPEECH:
                        rows[band][0].append(features(y, band, 1.0, pace))
                        rows[band][1].append(letter)
                        rows[band][2].append(False)
                if progress:
                    progress(f"listener {v.name} {letter}")
            rows = {band: (np.array(r[0]), r[1], r[2]) for band, r in rows.items()}
            if path:
                os.makedirs(cache, exist_ok=True)
                np.savez(path, **{f"{band}-{k}": np.asarray(val) for band, r in rows.items()
                                  for k, val in zip("xyn", r)})
        for band, (x, y, n) in rows.items():
            out[band][0].append(x)
            out[band][1].extend(y)
            out[band][2].extend([speaker(v)] * len(y))
            out[band][3].extend(n)
    return {band: (np.concatenate(x), np.array(y), np.array(s), np.array(n, dtype=bool))
            for band, (x, y, s, n) in out.items()}


def leave_one_speaker_out(data, without=()):
    """Per speaker: (right, heard) on its natural letters by a listener trained on every other speaker
    (less those in without)."""
    x, y, who, natural = data
    out = {}
    for s in sorted(set(who) - set(without)):
        train = (who != s) & ~np.isin(who, list(without))
        model = Discriminant(x[train], y[train], who[train])
        test = (who == s) & natural
        right = sum(1 for f, letter in zip(x[test], y[test]) if model.ranking(f)[0] == letter)
        out[s] = (right, int(test.sum()))
    return out


def accuracy(per_speaker):
    right = sum(r for r, _ in per_speaker.values())
    heard = sum(n for _, n in per_speaker.values())
    return right / max(heard, 1)


def recorded(per_speaker):
    """The speakers recorded from a person: every one but espeak-ng's, whose voices are made by rule.
    A chip set made from a recorded voice is best compared with how these are heard."""
    return {s: v for s, v in per_speaker.items() if not s.startswith("espeak-ng:")}


class Listener:
    """The trained listener for one band, trained without the speakers given (the source's own)."""

    def __init__(self, data, band, without=()):
        x, y, who, natural = data[band]
        keep = ~np.isin(who, list(without))
        self.band = band
        self.model = Discriminant(x[keep], y[keep], who[keep])
        self.loso = leave_one_speaker_out(data[band], without)
        self.trust = accuracy(self.loso)
        self.trust_recorded = accuracy(recorded(self.loso))

    def judge(self, samples, letter):
        """(letter heard, rank of the right one) for samples at RATES[self.band]."""
        order = self.model.ranking(features(samples, self.band))
        return order[0], order.index(letter) + 1
