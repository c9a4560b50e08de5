#!/usr/bin/python3
"""How far can any encoder take a pulse-excited voice on letter-check?

The chip's only voiced source is one chirp per pitch period. This tool takes
that source on its own: each letter of the plain voice is analysed every 25 ms
into ten reflection coefficients (make-letters' own analysis, voicing and
pitch), which move to each frame's values in eight steps as the chip's do and
drive a floating-point copy of the chip's lattice: no tables, no integer
arithmetic, no 8-bit output. Two sources, each scaled to the speech's level:

  pulse  one impulse per pitch period, noise where unvoiced
  chirp  the chip's chirp per pitch period, the coefficients of voiced frames
         taken from the chirp-whitened speech as make-letters takes them

Each set is recognised as letter-check recognises its sets. A letter that the
plain voice keeps and both sources lose is put at risk by the excitation itself,
before any table or choice of frames; the encoder has to win it back by
choosing frames by what the chip makes of them, and may not manage to.

    excitation-check.py [--plain DIR] [--voices V1,V2,...]

Needs espeak-ng, sox and numpy, as letter-check does.
"""

import argparse
import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tools", "make-letters"))

from chipvoice import encode, tables  # noqa: E402

STEPS = 8  # interpolation steps per frame, as the chip's periods
STEP = tables.FRAME_SAMPLES // STEPS


def _letter_check():
    spec = importlib.util.spec_from_file_location(
        "letter_check", os.path.join(ROOT, "tools", "letter-check", "letter-check.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def lattice(excitation, ks):
    """The chip's all-pole lattice in floating point; ks holds each sample's ten coefficients
    (the chip's sign, as reflection coefficients rather than table values)."""
    u = np.zeros(11)
    x = np.zeros(10)
    out = np.empty(len(excitation))
    for n, (e, k) in enumerate(zip(excitation, ks)):
        u[10] = e
        for i in range(9, -1, -1):
            u[i] = u[i + 1] - k[i] * x[i]
        x[1:] = x[:-1] + k[:-1] * u[:9]
        x[0] = u[0]
        out[n] = u[0]
    return out


def coefficients(frames, key, count):
    """Per sample: each frame's coefficients reached in STEPS equal steps from the frame before."""
    ks = np.zeros((count, 10))
    previous = np.zeros(10)
    for f, frame in enumerate(frames):
        target = frame[key] if frame["voiced"] else frame["ks"]
        for step in range(STEPS):
            start = f * tables.FRAME_SAMPLES + step * STEP
            if start >= count:
                return ks
            ks[start:start + STEP] = previous + (target - previous) * (step + 1) / STEPS
        previous = target
    return ks


def source(frames, count, pulse):
    """One pulse (or the chirp) per pitch period in voiced frames, signs of noise elsewhere."""
    noise = np.random.default_rng(1).choice((-1.0, 1.0), size=count)
    chirp = np.array(tables.CHIRP, dtype=np.float64)
    out = np.zeros(count)
    counter = 0
    for n in range(count):
        frame = frames[min(n // tables.FRAME_SAMPLES, len(frames) - 1)]
        if not frame["voiced"]:
            out[n] = noise[n]
            continue
        if pulse:
            out[n] = 1.0 if counter == 0 else 0.0
        elif counter < len(chirp):
            out[n] = chirp[counter]
        counter += 1
        if counter >= frame["period"]:
            counter = 0
    return out


def level_to(speech, sound):
    """Scales the sound, frame by frame with the gain moving linearly between frame centres,
    to the speech's level."""
    frame = tables.FRAME_SAMPLES
    count = int(np.ceil(len(speech) / frame))
    gains = []
    for f in range(count):
        a, b = speech[f * frame:(f + 1) * frame], sound[f * frame:(f + 1) * frame]
        gains.append(np.sqrt(np.mean(a * a)) / max(np.sqrt(np.mean(b * b)), 1e-12))
    centres = (np.arange(count) + 0.5) * frame
    return sound * np.interp(np.arange(len(sound)), centres, gains)


def vocode(speech, pulse):
    count = int(np.ceil(len(speech) / tables.FRAME_SAMPLES))
    frames = encode.analyse(speech, count, float(tables.FRAME_SAMPLES))
    ks = coefficients(frames, "ks" if pulse else "ks_voiced", len(speech))
    return level_to(speech, lattice(source(frames, len(speech), pulse), ks))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--plain", help="the plain voice's folder; made afresh when not given")
    parser.add_argument("--voices", default=None, help="letter-check's voices when not given")
    args = parser.parse_args()
    check = _letter_check()
    voices = args.voices.split(",") if args.voices else check.VOICES
    work = tempfile.mkdtemp(prefix="excitation-check-")
    try:
        plain = args.plain
        if plain is None:
            plain = os.path.join(work, "plain")
            subprocess.run([sys.executable, check.MAKE_LETTERS, "plain", plain], check=True, stdout=subprocess.DEVNULL)
        refs, labels = check.references(voices, work)
        sounds = {}

        def vocoded(letter, pulse):
            if letter not in sounds:
                sounds[letter] = encode.trim(check.to_8k([os.path.join(plain, f"{letter}.wav")]))
            speech = sounds[letter]
            return speech if pulse is None else vocode(speech, pulse)

        sets = {
            "plain": lambda L: vocoded(L, None),
            "pulse": lambda L: vocoded(L, True),
            "chirp": lambda L: vocoded(L, False),
        }
        check.report(sets, refs, labels, lambda ok: ok["plain"] and not ok["pulse"] and not ok["chirp"],
                     "kept by plain, lost by both sources")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
