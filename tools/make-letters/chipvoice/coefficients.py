"""A frame's shape: the speech's reflection coefficients and spectra, and the chip's K indices chosen by
what the chip makes of them. The coefficients are found by linear prediction; the K1..K10 indices
first by the spectrum of the chip's excitation through its lattice against the speech's own
spectrum, then by the chip's harmonics against the speech's mel bands where the chip lands on the
frame's values."""

import dataclasses

import numpy as np

from . import mel, tables
from .lpc import autocorrelation, levinson

ORDER = 10
WINDOW = 240  # 30 ms analysis window
CHIRP_ORDER = 8
TARGET_ORDER = 18  # the speech's spectrum the chip is matched to: finer than the chip's 10 stages
GRID_POINTS = 64
MASKED_DB = 30.0
LAG_WINDOW_HZ = 40.0  # widens every formant a little, so no pole sits on a single harmonic
SEARCH_STEPS = (-3, -2, -1, 1, 2, 3)
# Band levels as the ear takes them in: 24 mel bands of a 25 ms window's power spectrum.
MEL_BANDS = 24
MEL_FFT = 256
MEL_WINDOW = 200
MEL_EMPHASIS = 0.97
# The speech a frame's K are matched to by ear lies this many samples past its analysis centre:
# the chip reaches a frame's values only in its last periods.
HEARD_AHEAD = 60


def step_up(ks):
    """The prediction error filter of reflection coefficients in the chip's sign."""
    a = np.array([1.0])
    for k in ks:
        a = np.concatenate([a, [0.0]]) + k * np.concatenate([[0.0], a[::-1]])
    return a


def _mel_grid():
    """Frequencies spaced as the ear spaces them, 60..3800 Hz, in radians per sample."""
    def mel(f):
        return 2595.0 * np.log10(1.0 + f / 700.0)

    mels = np.linspace(mel(60.0), mel(3800.0), GRID_POINTS)
    hz = 700.0 * (10.0 ** (mels / 2595.0) - 1.0)
    return 2.0 * np.pi * hz / tables.RATE


GRID = _mel_grid()
_GRID_TERMS = np.exp(-1j * GRID[:, None] * np.arange(TARGET_ORDER + 1)[None, :])


def grid_db(a):
    """The all-pole spectrum 1/A on the grid, in dB."""
    return -20.0 * np.log10(np.maximum(np.abs(_GRID_TERMS[:, :len(a)] @ a), 1e-9))


def _chirp_db():
    terms = np.exp(-1j * GRID[:, None] * np.arange(len(tables.CHIRP))[None, :])
    return 20.0 * np.log10(np.maximum(np.abs(terms @ np.array(tables.CHIRP, dtype=np.float64)), 1e-9))


CHIRP_DB = _chirp_db()


def _shape_distance(target, model):
    """How far apart two spectra (dB) sound: gains aligned at the peak, and what lies more than
    MASKED_DB below it counted only down to there, as the strongest formant masks it."""
    t = np.maximum(target - target.max(), -MASKED_DB)
    m = np.maximum(model - model.max(), -MASKED_DB)
    d = t - m
    return float(np.sqrt(np.mean(d * d)))


_MEL_FREQS = np.fft.rfftfreq(MEL_FFT, 1.0 / tables.RATE)
MEL_BANK = mel.mel_bank(MEL_BANDS, MEL_FFT, tables.RATE)
_EMPHASIS_POWER = np.abs(1.0 - MEL_EMPHASIS * np.exp(-2j * np.pi * _MEL_FREQS / tables.RATE)) ** 2


def _levels_db(bands):
    """Band powers in dB, what lies MASKED_DB below the strongest band raised to there, the mean
    removed: loudness is the energy's business."""
    levels = 10.0 * np.log10(np.maximum(bands, 1e-12))
    levels = np.maximum(levels, levels.max() - MASKED_DB)
    return levels - levels.mean()


def _band_db(power):
    """The band levels of an emphasised power spectrum."""
    return _levels_db(MEL_BANK @ power)


def mel_target(segment):
    """The band levels of a stretch of the speech as heard through a short window."""
    x = np.append(segment[0], segment[1:] - MEL_EMPHASIS * segment[:-1]) * np.hamming(len(segment))
    return _band_db(np.abs(np.fft.rfft(x, MEL_FFT)) ** 2)


_WINDOW_FFT = 8192
_WINDOW_SPECTRUM = np.abs(np.fft.fft(np.hamming(MEL_WINDOW), _WINDOW_FFT)) ** 2


def _line_bands(period):
    """How each harmonic of a pitch period lands in the bands through the analysis window:
    a matrix bands x harmonics, and the harmonics' frequencies (radians per sample)."""
    f0 = tables.RATE / period
    harmonics = np.arange(1, int(tables.RATE / 2 / f0) + 1) * f0
    offsets = _MEL_FREQS[:, None] - harmonics[None, :]
    spread = _WINDOW_SPECTRUM[np.round(offsets / tables.RATE * _WINDOW_FFT).astype(int) % _WINDOW_FFT]
    return (MEL_BANK * _EMPHASIS_POWER[None, :]) @ spread, 2.0 * np.pi * harmonics / tables.RATE


_NOISE_W = 2.0 * np.pi * _MEL_FREQS / tables.RATE


def _envelope_power(values, w):
    """|1/A|^2 at frequencies w for reflection coefficients in the chip's sign."""
    a = step_up(values)
    return 1.0 / np.maximum(np.abs(np.exp(-1j * np.outer(w, np.arange(len(a)))) @ a) ** 2, 1e-18)


def refine_k(indices, target, period):
    """Moves single K indices while the chip's output (the chirp's harmonics or flat noise through
    the lattice) comes closer, band by band, to what the speech sounds like through the same window."""
    indices = list(indices)
    count = len(indices)
    if period:
        lines, w = _line_bands(period)
        chirp = np.array(tables.CHIRP, dtype=np.float64)
        source = np.abs(np.exp(-1j * np.outer(w, np.arange(len(chirp)))) @ chirp) ** 2
    else:
        w = _NOISE_W

    def heard(values):
        if period:
            return _levels_db(lines @ (source * _envelope_power(values, w)))
        return _band_db(_envelope_power(values, w) * _EMPHASIS_POWER)

    def distance(idx):
        values = [tables.K[i][j] / 512.0 for i, j in enumerate(idx)]
        d = heard(values) - target
        return float(np.sqrt(np.mean(d * d)))

    return _search_k(indices, count, distance)


def _search_k(indices, count, distance):
    """Moves one K index at a time by SEARCH_STEPS while that lowers distance; returns the
    indices and their distance."""
    best = distance(indices)
    improved = True
    while improved:
        improved = False
        for i in range(count):
            for step in SEARCH_STEPS:
                j = indices[i] + step
                if not 0 <= j < len(tables.K[i]):
                    continue
                trial = list(indices)
                trial[i] = j
                d = distance(trial)
                if d < best - 1e-9:
                    best, indices, improved = d, trial, True
    return indices, best


def quantise_k(ks, count, target, voiced):
    """Table indices for K1..K<count>, the rest 0. Starts from the nearest table values and
    then moves single coefficients while that brings what the chip makes (the chirp or flat
    noise through the lattice) closer to the speech's own spectrum, on a mel grid."""
    indices = []
    for i in range(count):
        table = np.array(tables.K[i]) / 512.0
        indices.append(int(np.argmin(np.abs(table - ks[i]))))
    source = CHIRP_DB if voiced else 0.0

    def distance(idx):
        values = [tables.K[i][j] / 512.0 for i, j in enumerate(idx)]
        return _shape_distance(target, source + grid_db(step_up(values)))

    return _search_k(indices, count, distance)


def _chirp_whitener():
    """The inverse of the chirp's spectral envelope. Voiced frames are analysed through it, so
    that the chirp's own colour (little below 300 Hz, a hump near 600 Hz) is not added twice."""
    chirp = np.array(tables.CHIRP, dtype=np.float64)
    return levinson(autocorrelation(chirp, CHIRP_ORDER, 1.001), CHIRP_ORDER)[1]


@dataclasses.dataclass(frozen=True)
class Envelope:
    """A frame of the (brightened) speech as the K search needs it."""
    ks: np.ndarray  # reflection coefficients, the chip's sign
    ks_voiced: np.ndarray  # the same through the chirp's whitener: a voiced frame's
    target: np.ndarray  # the spectrum (dB) on GRID, of order TARGET_ORDER
    heard: np.ndarray  # the mel band levels HEARD_AHEAD samples on


SILENT = Envelope(np.zeros(ORDER), np.zeros(ORDER), np.zeros(GRID_POINTS), np.zeros(MEL_BANDS))


def envelopes(bright, centres, end):
    """Each frame's Envelope: bright is the speech (padded, its tilt taken out), centres the frames'
    centres in it, end where the speech ends in it. None for a frame whose window holds no sound."""
    half = WINDOW // 2
    window = np.hamming(WINDOW)
    whitened = np.convolve(bright, _chirp_whitener())[:len(bright)]
    lag_window = np.exp(-0.5 * (2 * np.pi * LAG_WINDOW_HZ * np.arange(ORDER + 1) / tables.RATE) ** 2)
    out = []
    for centre in centres:
        segment = bright[centre - half:centre + half] * window
        r = autocorrelation(segment, ORDER, 1.0001) * lag_window
        if r[0] <= 1e-12:
            out.append(None)
            continue
        r_voiced = autocorrelation(whitened[centre - half:centre + half] * window, ORDER, 1.0001) * lag_window
        target = grid_db(levinson(autocorrelation(segment, TARGET_ORDER, 1.000001), TARGET_ORDER)[1])
        # Not past the utterance's end: a window of padding has no spectrum to match.
        at = min(centre + HEARD_AHEAD, end - MEL_WINDOW // 2)
        heard = mel_target(bright[at - MEL_WINDOW // 2:at + MEL_WINDOW // 2])
        out.append(Envelope(levinson(r, ORDER)[0], levinson(r_voiced, ORDER)[0], target, heard))
    return out


def choose(envelope, period):
    """The chip's K indices for a frame: voiced (all ten) at the chip's pitch period, or unvoiced
    (tables.UNVOICED_K of them) where period is 0."""
    if period:
        indices, _ = quantise_k(envelope.ks_voiced, ORDER, envelope.target, True)
    else:
        indices, _ = quantise_k(envelope.ks, tables.UNVOICED_K, envelope.target, False)
    return refine_k(indices, envelope.heard, period)[0]
