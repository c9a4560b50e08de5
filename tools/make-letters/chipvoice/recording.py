"""From the chip's 8000 Hz DAC levels to a letter's WAV file.

Only integer arithmetic touches the samples, and the few constants computed in
floating point use nothing but IEEE basic operations, so the bytes come out the
same on every machine.
"""

import struct

import numpy as np

from . import tables

RATE = 44100
# Each letter's length in samples is its slot: fixed, the encoder fits the letter's frames into it and
# tests/LetterRecordingsTest.cpp checks it.
FRAMES = {
    "A": 20927, "B": 20978, "C": 22264, "D": 21026, "E": 19901, "F": 17008,
    "G": 19999, "H": 20738, "I": 21103, "J": 24045, "K": 23259, "L": 21159,
    "M": 18723, "N": 22187, "O": 19986, "P": 23309, "Q": 22202, "R": 21050,
    "S": 19140, "T": 18960, "U": 22225, "V": 25449, "W": 23301, "X": 20224,
    "Y": 23154, "Z": 19871,
}
LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"

PEAK = 24636  # -2.4 dBFS
FADE = 882  # 20 ms raised-cosine fade-out
ONSET_RATIO = 316  # -50 dB below the peak: the file opens on audible sound
TAIL_RATIO = 1000  # -60 dB: soft endings survive until the fade

SMPL_MANUFACTURER = 0x01000047
SMPL_PRODUCT = 148
SMPL_PERIOD_NS = 1000000000 // RATE
FIRST_UNITY_NOTE = 37

# 8000 -> 44100 Hz is 80 -> 441: output sample n sits at input position n * 80 / 441.
UP, DOWN = 441, 80
HALF_TAPS = 16  # input samples on each side of the kernel's centre
CUTOFF = 3800.0 / tables.RATE  # cycles per input sample, below the chip's 4 kHz edge
TAP_ONE = 1 << 15
# The toy's output stage: a one-pole high-pass of about 20 Hz at 8000 Hz, coefficient in 1/32768.
AC_POLE = 32253
LEVEL_SHIFT = 8  # fraction bits kept below the DAC's levels


class FitError(Exception):
    pass


def _sin(x):
    """sin by its Taylor series after reduction to [-pi/2, pi/2]: only IEEE basic operations."""
    pi = 3.141592653589793
    x = x - 2.0 * pi * int(x / (2.0 * pi))
    if x > pi:
        x -= 2.0 * pi
    elif x < -pi:
        x += 2.0 * pi
    if x > pi / 2:
        x = pi - x
    elif x < -pi / 2:
        x = -pi - x
    term, total, n = x, x, 1
    while abs(term) > 1e-18:
        term *= -x * x / ((2 * n) * (2 * n + 1))
        total += term
        n += 1
    return total


def _cos(x):
    return _sin(x + 3.141592653589793 / 2)


def _kernel():
    """Integer taps per output phase: a Blackman-windowed sinc, each phase summing to exactly 1."""
    pi = 3.141592653589793
    phases = []
    for phase in range(UP):
        offset = phase / UP  # where the output sits past its base input sample
        taps = []
        for j in range(-HALF_TAPS + 1, HALF_TAPS + 1):
            t = j - offset  # distance of input sample base + j from the output
            if t == 0.0:
                sinc = 2.0 * CUTOFF
            else:
                sinc = _sin(2.0 * pi * CUTOFF * t) / (pi * t)
            w = (t + HALF_TAPS) / (2 * HALF_TAPS)
            window = 0.42 - 0.5 * _cos(2.0 * pi * w) + 0.08 * _cos(4.0 * pi * w) if 0.0 <= w <= 1.0 else 0.0
            taps.append(sinc * window)
        total = sum(taps)
        ints = [int(round(TAP_ONE * v / total)) for v in taps]
        ints[HALF_TAPS - 1 + (1 if offset >= 0.5 else 0)] += TAP_ONE - sum(ints)
        phases.append(ints)
    return np.array(phases, dtype=np.int64)


_KERNEL = None


def kernel():
    global _KERNEL
    if _KERNEL is None:
        _KERNEL = _kernel()
    return _KERNEL


def ac_couple(levels):
    """High-passes the DAC levels; the result carries LEVEL_SHIFT fraction bits."""
    out = []
    previous = 0
    y = 0
    for level in levels:
        x = level << LEVEL_SHIFT
        y = x - previous + ((AC_POLE * y + (1 << 14)) >> 15)
        previous = x
        out.append(y)
    return out


def resample(samples):
    """8000 -> 44100 Hz with the integer kernel; the result is scaled by TAP_ONE."""
    x = np.array(samples, dtype=np.int64)
    count = (len(x) + HALF_TAPS) * UP // DOWN
    n = np.arange(count, dtype=np.int64)
    base = n * DOWN // UP
    phase = n * DOWN % UP
    index = base[:, None] + np.arange(-HALF_TAPS + 1, HALF_TAPS + 1, dtype=np.int64)[None, :]
    padded = np.concatenate([np.zeros(HALF_TAPS, np.int64), x, np.zeros(2 * HALF_TAPS, np.int64)])
    return (padded[index + HALF_TAPS] * kernel()[phase]).sum(axis=1)


def _fade_table(length):
    pi = 3.141592653589793
    return [int(round(TAP_ONE * (0.5 - 0.5 * _cos(pi * k / length)))) for k in range(length)]


def _round_div(a, b):
    """a / b rounded half away from zero, for numpy int64 arrays and a positive b."""
    return np.sign(a) * ((np.abs(a) * 2 + b) // (2 * b))


def fit(levels, frames):
    """The chip's output as a letter of exactly `frames` 16-bit samples: sound from the first
    sample, peak at PEAK, an end faded to zero, zeros after it."""
    wave = resample(ac_couple(levels))
    magnitude = np.abs(wave)
    peak = int(magnitude.max())
    if peak == 0:
        raise FitError("the frames make no sound")
    loud = np.nonzero(magnitude * ONSET_RATIO > peak)[0]
    audible = np.nonzero(magnitude * TAIL_RATIO > peak)[0]
    first, end = int(loud[0]), int(audible[-1]) + 1
    wave = wave[first:end].copy()
    if len(wave) > frames:
        raise FitError(f"the sound lasts {len(wave)} samples, the letter's slot {frames}")
    fade = min(FADE, len(wave) // 4)
    gains = np.array(_fade_table(fade), dtype=np.int64)
    # Reaches exactly zero on the utterance's last sample.
    tail = wave[len(wave) - fade:][::-1]
    wave[len(wave) - fade:] = _round_div(tail * gains, TAP_ONE)[::-1]
    peak = int(np.abs(wave).max())
    pcm = _round_div(wave * PEAK, peak)
    return np.concatenate([pcm, np.zeros(frames - len(pcm), np.int64)]).astype("<i2")


def wav_bytes(index, pcm):
    """The letter's WAV file: RIFF, fmt, smpl and data, nothing else."""
    frames = len(pcm)
    unity = FIRST_UNITY_NOTE + index
    sampler_data = bytes([1, 0, unity]) + bytes(6) + bytes([1]) + bytes(4) + struct.pack("<I", frames - 1)
    smpl = struct.pack("<9I", SMPL_MANUFACTURER, SMPL_PRODUCT, SMPL_PERIOD_NS, unity, 0, 0, 0, 0,
                       len(sampler_data)) + sampler_data
    fmt = struct.pack("<HHIIHH", 1, 1, RATE, RATE * 2, 2, 16)
    data = np.asarray(pcm).astype("<i2").tobytes()
    body = (b"WAVE"
            + b"fmt " + struct.pack("<I", len(fmt)) + fmt
            + b"smpl" + struct.pack("<I", len(smpl)) + smpl
            + b"data" + struct.pack("<I", len(data)) + data)
    out = b"RIFF" + struct.pack("<I", len(body)) + body
    assert len(out) == 106 + 2 * frames
    return out


def read_wav_samples(path):
    """The 16-bit samples of a file this module wrote."""
    with open(path, "rb") as f:
        data = f.read()
    return np.frombuffer(data[106:], dtype="<i2").astype(np.int64)
