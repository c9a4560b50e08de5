#!/usr/bin/python3
"""How well can the letters be told apart? An objective check, no listener needed.

Each letter of a set is recognised against the same 26 letters spoken by other
espeak-ng voices: mel-cepstra over 0-4 kHz, dynamic time warping, nearest
letter wins. Three sets side by side:

  plain    espeak-ng's own voice (make-letters.py plain)
  8k-8bit  the plain voice cut to 8000 Hz and 8 bits
  chip     the shipped recordings, resources/letters

    letter-check.py [--chip DIR] [--plain DIR] [--voices V1,V2,...]

A cell shows the letter recognised and, when wrong, the rank the right letter got.
Needs espeak-ng, sox and numpy (make-letters.py installs the first two).
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
MAKE_LETTERS = os.path.join(ROOT, "tools", "make-letters", "make-letters.py")
LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
VOICES = ("en-gb", "en-gb-scotland", "en-gb-x-gbclan", "en-029", "en-us+f3")
RATE = 8000
HOP, WIN, FFT = 80, 200, 256
MELS, CEPSTRA = 24, 12
FLOOR_DB = 30.0


def to_8k(path_or_args):
    raw = subprocess.run(["sox", "-R", "-D", "-V1"] + path_or_args
                         + ["-t", "raw", "-e", "floating-point", "-b", "32", "-c", "1", "-", "rate", "-v", str(RATE)],
                         check=True, capture_output=True).stdout
    return np.frombuffer(raw, dtype="<f4").astype(np.float64)


def trim(x):
    m = np.abs(x)
    keep = np.nonzero(m > m.max() * 10 ** (-50 / 20))[0]
    return x[keep[0]:keep[-1] + 1]


def mel_bank():
    def mel(f):
        return 2595 * np.log10(1 + f / 700.0)

    edges = 700 * (10 ** (np.linspace(mel(60), mel(3800), MELS + 2) / 2595) - 1)
    freqs = np.fft.rfftfreq(FFT, 1.0 / RATE)
    bank = np.zeros((MELS, len(freqs)))
    for i in range(MELS):
        lo, mid, hi = edges[i:i + 3]
        bank[i] = np.clip(np.minimum((freqs - lo) / (mid - lo), (hi - freqs) / (hi - mid)), 0, None)
    return bank


BANK = mel_bank()
DCT = np.cos(np.pi / MELS * (np.arange(MELS)[None, :] + 0.5) * np.arange(1, CEPSTRA + 1)[:, None])


def features(x):
    x = trim(x)
    x = np.append(x[0], x[1:] - 0.97 * x[:-1])
    count = max(1, 1 + (len(x) - WIN) // HOP)
    x = np.concatenate([x, np.zeros(WIN)])
    frames = np.stack([x[i * HOP:i * HOP + WIN] for i in range(count)]) * np.hamming(WIN)
    power = np.abs(np.fft.rfft(frames, FFT)) ** 2
    mel = power @ BANK.T + 1e-8 * power.max()
    # Within a frame, what lies far below the strongest band is masked by it; without this floor the
    # depth of spectral valleys (tens of dB down) outweighs where the formants are.
    mel = np.maximum(mel, mel.max(axis=1, keepdims=True) * 10.0 ** (-FLOOR_DB / 10.0))
    logmel = np.log(mel)
    cep = logmel @ DCT.T
    return cep - cep.mean(axis=0)


def dtw_many(test, refs):
    """Normalised symmetric DTW distance from one utterance to each of many."""
    n = len(test)
    m = max(len(r) for r in refs)
    cost = np.full((len(refs), n, m), np.inf)
    for i, r in enumerate(refs):
        cost[i, :, :len(r)] = np.sqrt(((test[:, None, :] - r[None, :, :]) ** 2).sum(axis=2))
    d = np.full((len(refs), n + 1, m + 1), np.inf)
    d[:, 0, 0] = 0.0
    for i in range(1, n + 1):
        for j in range(1, m + 1):
            c = cost[:, i - 1, j - 1]
            d[:, i, j] = np.minimum(np.minimum(d[:, i - 1, j - 1] + 2 * c, d[:, i - 1, j] + c), d[:, i, j - 1] + c)
    lengths = np.array([len(r) for r in refs])
    return d[np.arange(len(refs)), n, lengths] / (n + lengths)


def recognise(test, refs, labels):
    distances = dtw_many(test, refs)
    best = {}
    for label, dist in zip(labels, distances):
        best[label] = min(best.get(label, np.inf), dist)
    return sorted(best, key=best.get)


def cut_8k_8bit(path):
    x = to_8k([path])
    peak = np.abs(x).max()
    return np.round(x / peak * 127) / 127 * peak


def references(voices, work):
    """The 26 letters as each voice says them: their features and their letters."""
    refs, labels = [], []
    for voice in voices:
        for letter in LETTERS:
            spoken = os.path.join(work, f"{voice}-{letter}.wav")
            subprocess.run(["espeak-ng", "-v", voice, "-s", "140", "-w", spoken, letter], check=True)
            refs.append(features(to_8k([spoken])))
            labels.append(letter)
    return refs, labels


def report(sets, refs, labels, lost_if, lost_name):
    """Prints each set's verdict per letter and the letters lost_if(ok) picks out; sets maps a
    name to a function giving a letter's samples at 8000 Hz."""
    print("letter  " + "  ".join(f"{name:>8}" for name in sets))
    right = {name: 0 for name in sets}
    lost = []
    for letter in LETTERS:
        cells = []
        ok = {}
        for name, load in sets.items():
            ranking = recognise(features(load(letter)), refs, labels)
            ok[name] = ranking[0] == letter
            right[name] += ok[name]
            cells.append(letter if ok[name] else f"{ranking[0]} ({ranking.index(letter) + 1})")
        if lost_if(ok):
            lost.append(letter)
        print(f"{letter:6}  " + "  ".join(f"{c:>8}" for c in cells))
    print("right   " + "  ".join(f"{right[n]:>5}/26" for n in sets))
    print(f"{lost_name}: " + (" ".join(lost) if lost else "none"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--chip", default=os.path.join(ROOT, "resources", "letters"))
    parser.add_argument("--plain", help="the plain voice's folder; made afresh when not given")
    parser.add_argument("--voices", default=",".join(VOICES))
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="letter-check-")
    try:
        plain = args.plain
        if plain is None:
            plain = os.path.join(work, "plain")
            subprocess.run([sys.executable, MAKE_LETTERS, "plain", plain], check=True, stdout=subprocess.DEVNULL)
        refs, labels = references(args.voices.split(","), work)
        sets = {
            "plain": lambda L: to_8k([os.path.join(plain, f"{L}.wav")]),
            "8k-8bit": lambda L: cut_8k_8bit(os.path.join(plain, f"{L}.wav")),
            "chip": lambda L: to_8k([os.path.join(args.chip, f"{L}.wav")]),
        }
        report(sets, refs, labels, lambda ok: ok["8k-8bit"] and not ok["chip"], "kept by 8k-8bit, lost by chip")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
