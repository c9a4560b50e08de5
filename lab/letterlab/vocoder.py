"""A float copy of the chip's lattice driven by a pulse train or the chip's chirp, its coefficients
taken from make-letters' own analysis of a voice: what the chip's source costs, before any table,
integer arithmetic or choice of frames does.
"""

import numpy as np

from chipvoice import encode, tables

STEPS = 8  # interpolation steps per frame, as the chip's periods
STEP = tables.FRAME_SAMPLES // STEPS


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
        target = getattr(frame, key) if frame.voiced else frame.ks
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
        if not frame.voiced:
            out[n] = noise[n]
            continue
        if pulse:
            out[n] = 1.0 if counter == 0 else 0.0
        elif counter < len(chirp):
            out[n] = chirp[counter]
        counter += 1
        if counter >= frame.period:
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
