"""The speech's pitch: each frame's voicing and candidate periods, one track through them per voiced
stretch, and the transposition that brings a letter into the chip's pitch table."""

import dataclasses

import numpy as np

from . import sounds, tables

WINDOW = 384
# The speech's own pitch is looked for over 47..500 Hz and only then mapped into the chip's table.
MIN_LAG, MAX_LAG = 16, 170
CANDIDATES = 6
LOW_PASS_HZ = 900.0
# Per octave: a longer lag's peak must be this much stronger to win (a period's multiples repeat
# nearly as well as the period itself) ...
OCTAVE_COST = 0.15
# ... and a change of pitch between neighbouring frames costs this much, so a voiced stretch keeps
# one octave unless the speech itself leaves it.
JUMP_COST = 1.0
# A frame this far below the letter's loudest weighs less in the track: a fading tail's peaks are
# unsure and should follow the loud frames, not lead them.
TRACK_LOUD_DB = -20.0
# A frame's period may be at most this much longer than the letter's loud voiced frames' median.
SUBHARMONIC = 1.7
# The chip's pitch table ends at 195 Hz (period 41). A letter whose voice goes higher is transposed
# down as a whole, so its top (the 95th percentile of its frames) sits here.
TOP_HZ = 185.0
VOICING_THRESHOLD = 0.5
FULL_BAND_THRESHOLD = 0.3


@dataclasses.dataclass
class Pitch:
    """A frame's pitch as the track sees it."""
    voiced: bool
    period: float  # samples at 8000 Hz: its strongest peak's lag, voiced or not; 0 where silent
    candidates: list  # (lag, value) peaks of the normalised autocorrelation, strongest first


class Detector:
    """Each frame's voicing and candidate periods in a (padded) utterance at 8000 Hz."""

    def __init__(self, padded):
        self.padded = padded
        spectrum = np.fft.rfft(padded)
        freqs = np.fft.rfftfreq(len(padded), 1.0 / tables.RATE)
        self.low = np.fft.irfft(spectrum * (freqs < LOW_PASS_HZ), len(padded))

    def frame(self, centre):
        seg = self.low[centre - WINDOW // 2:centre + WINDOW // 2]
        seg = seg - seg.mean()
        energy0 = np.dot(seg, seg)
        peaks = candidates(seg)
        best_lag, best_value = max(peaks, key=lambda c: c[1]) if peaks else (0, 0.0)
        full = self.padded[centre - WINDOW // 2:centre + WINDOW // 2]
        low_share = energy0 / max(np.dot(full, full), 1e-12)
        # Noise correlates at short lags through the low-pass alone: a voiced frame also repeats
        # across the whole band.
        voiced = (best_value > VOICING_THRESHOLD and low_share > 0.2
                  and _correlation(full - full.mean(), best_lag) > FULL_BAND_THRESHOLD)
        return Pitch(voiced, best_lag, peaks)


def aperiodic(region, rate):
    """Whether a frame's stretch of the full band fails to repeat at any pitch lag (a burst,
    aspiration), where it is long enough to tell."""
    return len(region) > rate / sounds.MIN_HZ + 1 and not sounds.periodic(region, rate)


def _correlation(seg, lag):
    a, b = seg[:-lag], seg[lag:]
    denom = np.sqrt(np.dot(a, a) * np.dot(b, b))
    return float(np.dot(a, b) / denom) if denom > 0 else 0.0


def candidates(seg):
    """The true peaks of the normalised autocorrelation over MIN_LAG..MAX_LAG, strongest first:
    (lag, value). A maximum at the range's edge is only the slope of a nearer or farther peak."""
    lags = np.arange(MIN_LAG - 1, MAX_LAG + 2)
    values = np.array([_correlation(seg, lag) for lag in lags])
    inner = (values[1:-1] >= values[:-2]) & (values[1:-1] >= values[2:]) & (values[1:-1] > 0.2)
    peaks = [(int(lags[1 + i]), float(values[1 + i])) for i in np.nonzero(inner)[0]]
    return sorted(peaks, key=lambda p: -p[1])[:CANDIDATES]


def track(pitches, levels):
    """Each frame's voicing and period settled across the letter: lone slips smoothed, each voiced
    stretch tracked, and the track again where a frame below the voice lost its period. levels are
    the frames' own (the loud frames lead)."""
    _smooth_voicing(pitches)
    _track(pitches, levels)
    if _drop_subharmonics(pitches, levels):
        _track(pitches, levels)


def _smooth_voicing(pitches):
    """A lone frame of the other voicing between two alike is taken for an analysis slip."""
    for i in range(1, len(pitches) - 1):
        before, here, after = pitches[i - 1], pitches[i], pitches[i + 1]
        if before.voiced == after.voiced != here.voiced:
            here.voiced = before.voiced
            if here.voiced:
                here.period = before.period
                here.candidates = before.candidates


def _loud_periods(pitches, levels):
    """The periods of the voiced frames within TRACK_LOUD_DB of the loudest."""
    loudest = max(levels, default=0.0)
    floor = loudest * 10.0 ** (TRACK_LOUD_DB / 20.0)
    return [p.period for p, level in zip(pitches, levels) if p.voiced and p.period and level >= floor]


def _drop_subharmonics(pitches, levels):
    """A frame tracked more than SUBHARMONIC below the letter's loud voiced frames is not its voice:
    a burst's thump, a recording's rumble or a creaky tail repeat at a long lag, and the chip would
    buzz them at its lowest pitch. Such a frame keeps a candidate in the voice's range if it has a
    strong one, else it is unvoiced. Returns whether any frame changed."""
    periods = _loud_periods(pitches, levels)
    if not periods:
        return False
    longest = SUBHARMONIC * float(np.median(periods))
    changed = False
    for p in pitches:
        if p.voiced and p.period > longest:
            kept = [c for c in p.candidates if c[0] <= longest and c[1] > VOICING_THRESHOLD]
            p.candidates = kept
            if kept:
                p.period = max(kept, key=lambda c: c[1])[0]
            else:
                p.voiced = False
            changed = True
    return changed


def _track(pitches, levels):
    """Each voiced stretch's periods, chosen among each frame's candidates by dynamic programming:
    strong peaks, short lags before their multiples, and few changes of pitch."""
    loudest = max(levels, default=0.0)
    reference = max(loudest * 10.0 ** (TRACK_LOUD_DB / 20.0), 1e-12)
    i = 0
    while i < len(pitches):
        if not pitches[i].voiced:
            i += 1
            continue
        j = i
        while j < len(pitches) and pitches[j].voiced:
            j += 1
        run = pitches[i:j]
        options = [p.candidates or [(p.period, 0.0)] for p in run]
        weights = [min(1.0, max(0.05, level / reference)) for level in levels[i:j]]

        def local(c):
            return -(c[1] - OCTAVE_COST * np.log2(c[0] / MIN_LAG))

        cost = [weights[0] * local(c) for c in options[0]]
        back = []
        for k in range(1, len(run)):
            step_cost, step_back = [], []
            w = min(weights[k], weights[k - 1])
            for c in options[k]:
                moves = [cost[m] + w * JUMP_COST * abs(np.log2(c[0] / p[0])) for m, p in enumerate(options[k - 1])]
                m = int(np.argmin(moves))
                step_cost.append(moves[m] + weights[k] * local(c))
                step_back.append(m)
            cost, back = step_cost, back + [step_back]
        m = int(np.argmin(cost))
        for k in range(len(run) - 1, -1, -1):
            run[k].period = options[k][m][0]
            if k:
                m = back[k - 1][m]
        i = j


def transposition(pitches, levels):
    """The factor the speech's periods are divided by for the chip: 1, or, when the letter goes above
    the table's top, the one that brings the top there (the intonation's shape kept). Only the loud
    frames set it: a fading frame's pitch is the least sure."""
    periods = _loud_periods(pitches, levels)
    if not periods:
        return 1.0
    top = np.percentile(tables.RATE / np.array(periods, dtype=np.float64), 95)
    return min(1.0, TOP_HZ / top)


def index(period):
    """The chip's pitch table index nearest a period (samples at 8000 Hz)."""
    table = np.array(tables.PITCH[1:], dtype=np.float64)
    return 1 + int(np.argmin(np.abs(np.log(table / period))))
