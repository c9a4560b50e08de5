"""A voice's utterance of a letter -> the chip's frames.

The utterance comes twice: as the voice has it (full band, where people hear its consonants) and at
the chip's 8000 Hz. Each frame (timing.py: one per 25 ms, further apart where the utterance is longer
than its slot) is analysed at 8000 Hz for its pitch (pitch.py) and its shape (coefficients.py, the
voice's tilt taken out first: tilt.py), and heard in full band for its level and brightness
(energy.py). A frame whose sound lies mostly above 4 kHz (frication, a burst's aspiration) or that
does not repeat in full band takes the chip's noise source. Here the frames are put together: which
fall silent, the lead-in copies in front of an onset, each frame's energy step, the repeat frames.
"""

import dataclasses

import numpy as np

from . import coefficients, energy, pitch, tables, tilt, timing
from . import frames as fr
from . import speak as sp
from .recording import LETTERS

# A recorded letter's ends are cut where 10 ms blocks of the full band rise this far above the loudest
# block's level: below a fricative's hiss, above a recording's room.
GATE_DB = -48.0


@dataclasses.dataclass(frozen=True)
class Analysis:
    """One frame of an utterance. analyse() gives the speech at 8000 Hz; the fields after heard
    are the encoder's, once it has heard the full band (None before)."""
    band_rms: float  # the speech's level at 8000 Hz over the frame, uncompressed (0 for no sound)
    voiced: bool
    period: float  # the speech's own pitch period, samples at 8000 Hz
    ks: np.ndarray  # reflection coefficients of the brightened speech, the chip's sign
    ks_voiced: np.ndarray  # the same through the chirp's whitener: a voiced frame's
    target: np.ndarray  # the brightened speech's spectrum on coefficients.GRID (dB)
    heard: np.ndarray  # its mel band levels, coefficients.HEARD_AHEAD samples on
    level: float = None  # the full band's level against the loudest frame's, compressed
    bright: bool = None  # most of the frame's sound lies above the chip's band
    chip_period: float = None  # the period the chip plays: the speech's, the letter transposed


def analyse(samples, count, hop, emphasis=(), centres=None):
    """Per frame: its level, voicing, pitch period (the speech's own) and shape. The coefficients
    and spectra are those of the speech through 1 - mu z^-1 for each mu of emphasis (its tilt taken
    out); level and pitch are the speech's own. Frame i covers hop samples around centres[i] (by
    default (i + 0.5) * hop)."""
    if centres is None:
        centres = [(i + 0.5) * hop for i in range(count)]
    pad = max(pitch.WINDOW, coefficients.WINDOW)
    padded = np.concatenate([np.zeros(pad), samples, np.zeros(pad)])
    middles = [int(round(centres[i])) + pad for i in range(count)]
    envelopes = coefficients.envelopes(tilt.brighten(padded, emphasis), middles, pad + len(samples))
    detector = pitch.Detector(padded)
    pitches, levels = [], []
    for centre, envelope in zip(middles, envelopes):
        if envelope is None:
            pitches.append(pitch.Pitch(False, 0, []))
            levels.append(0.0)
            continue
        region = padded[centre - int(hop // 2):centre + int(hop - hop // 2)]
        levels.append(float(np.sqrt(np.mean(region ** 2))))
        pitches.append(detector.frame(centre))
    pitch.track(pitches, levels)
    out = []
    for level, p, e in zip(levels, pitches, envelopes):
        e = e or coefficients.SILENT
        out.append(Analysis(level, p.voiced, p.period, e.ks, e.ks_voiced, e.target, e.heard))
    return out


def hear_full_band(analysis, centres, hop, full, rate):
    """The analysis completed for the chip: each frame's level and brightness from the full band
    (full at rate), its voicing dropped where its sound lies mostly above the chip's band or does
    not repeat there, and its period as the chip plays it."""
    factor = pitch.transposition(analysis, [a.band_rms for a in analysis])
    regions = timing.regions(centres, hop, full, rate)
    return [dataclasses.replace(a, level=level, bright=bright, chip_period=a.period / factor,
                                voiced=a.voiced and not (bright or pitch.aperiodic(region, rate)))
            for a, region, (level, bright) in zip(analysis, regions, energy.full_band(regions, rate))]


def encode(samples, count, stages=None, full=None, noisy_sides=("after",)):
    """The frames for an utterance (trimmed, at 8000 Hz) in at most `count` speech frames; stages are
    the voice's pre-emphasis (see tilt.emphasis()), the utterance's own unless given; full is the same
    utterance as (samples, rate) in full band, the 8000 Hz one unless given; noisy_sides the sides of
    the vowel where the name has a noise consonant (sounds.consonants), "after" unless given."""
    centres, hop = timing.layout(samples, count - 1)  # the lead-in frame below takes one
    analysis = analyse(samples, len(centres), hop, tilt.emphasis([samples]) if stages is None else stages, centres)
    analysis = hear_full_band(analysis, centres, hop, *(full or (samples, tables.RATE)))
    loudest = max(a.level for a in analysis)
    floor = loudest * 10.0 ** (timing.SILENCE_DB * energy.COMPRESSION / 20.0)
    analysis = voice_dull_edges(analysis, floor, noisy_sides)

    shapes = []
    for a in analysis:
        if a.level < floor:
            shapes.append(None)
            continue
        shapes.append(coefficients.choose(a, tables.PITCH[pitch.index(a.chip_period)] if a.voiced else 0))
    # A silent frame only ramps the energy down over its 25 ms: before a pause inside the letter (a
    # stop's closure) the frame in front of it already falls silent, so the sound is gone when the
    # speech pauses.
    for i in range(1, len(shapes) - 1):
        if shapes[i] is not None and shapes[i + 1] is None and any(s is not None for s in shapes[i + 1:]):
            shapes[i] = None
    # After a silent frame the chip holds a frame's parameters at zero until its last period: the
    # onset (a letter's first consonant, a burst after its closure) would last 3 ms. A copy in front
    # plays it whole: at the start an extra frame, after a closure its last silent frame.
    leads = set()
    for i in range(2, len(shapes)):
        if shapes[i] is not None and shapes[i - 1] is None and shapes[i - 2] is None:
            analysis[i - 1], shapes[i - 1] = analysis[i], shapes[i]
            leads.add(i - 1)
    if shapes[0] is not None:
        analysis.insert(0, analysis[0])
        shapes.insert(0, shapes[0])
        leads = {0} | {i + 1 for i in leads}

    frames = energy.choose(analysis, shapes, leads, loudest, _frame)
    return energy.unclip(_repeats(frames, analysis, shapes, leads) + [fr.STOP])


def voice_dull_edges(analysis, floor, noisy_sides):
    """Dull frames that do not repeat, after the voice's last voiced frame and between its stretches,
    voiced at the pitch of the voiced frame before them. A neural voice ends its vowels breathy or
    creaky (john's I ends in six such frames 11-18 dB down), and the chip's noise through the vowel's
    shape plays them as a whispered "h" louder than the voice's own; where the name has a fricative,
    affricate or burst after the vowel (noisy_sides), that noise is the consonant and stays. A bright
    frame (frication, aspiration) is never voiced, and a sounding stretch ends at a silent frame. The
    onset is left as it is: a frame or two of breath before a vowel is the voice's own soft start."""
    out = list(analysis)
    voiced = [i for i, a in enumerate(out) if a.voiced]
    if not voiced:
        return out

    def dull(i):
        return i < len(out) and not out[i].voiced and not out[i].bright and out[i].level >= floor

    def voice_from(i, j):
        out[i] = dataclasses.replace(out[i], voiced=True, period=out[j].period, chip_period=out[j].chip_period)

    if "after" not in noisy_sides:
        for i in range(voiced[-1] + 1, len(out)):
            if not dull(i):
                break
            voice_from(i, i - 1)
    i = voiced[0] + 1
    while i < voiced[-1]:
        if not dull(i):
            i += 1
            continue
        j = i
        while dull(j):
            j += 1
        if out[i - 1].voiced and out[j].voiced:
            for k in range(i, j):
                voice_from(k, i - 1)
        i = j
    return out


def _repeats(frames, analysis, shapes, leads):
    """The frames with each that has the same K and voicing as the sounding frame before it a repeat
    frame, which synthesises exactly the same. A lead-in stays whole: it starts the sound."""
    out = []
    last_k = last_voiced = None
    for i, (frame, a, shape) in enumerate(zip(frames, analysis, shapes)):
        if shape is None:
            last_voiced = None
        elif i in leads:
            last_k, last_voiced = tuple(shape), a.voiced
        else:
            if last_k is not None and last_voiced == a.voiced and last_k == tuple(shape):
                frame = fr.repeat(frame.energy, frame.pitch)
            else:
                last_k = tuple(shape)
            last_voiced = a.voiced
        out.append(frame)
    return out


def _frame(a, indices, step):
    if a.voiced:
        return fr.voiced(step, pitch.index(a.chip_period), indices)
    return fr.unvoiced(step, indices)


def utterance(voice, letter):
    """The letter's name in a voice, trimmed: at the chip's rate, and in full band as (samples, rate)
    over the same stretch of time."""
    samples, rate = sp.speak(voice, letter)
    # Cut where the full band is silent: a recorded voice's room noise would take frames (and the
    # slot's room) from the letter, but a fricative is often quiet in band alone.
    full = sp.gate(sp.trim(samples), rate, GATE_DB, sp.ROOM_DB)
    return sp.resample(full, rate, tables.RATE), (full, rate)


_EMPHASIS = {}


def voice_emphasis(voice):
    """The pre-emphasis of a voice over all its letters: one brightening for the whole set."""
    voice = sp.voice(voice) if isinstance(voice, str) else voice
    if voice not in _EMPHASIS:
        _EMPHASIS[voice] = tilt.emphasis([utterance(voice, letter)[0] for letter in LETTERS])
    return _EMPHASIS[voice]


def encode_letter(letter, voice=sp.DEFAULT):
    from . import sounds

    samples, full = utterance(voice, letter)
    noisy = {side for _, _, side in sounds.consonants(letter)}
    return encode(samples, timing.frame_budget(letter), voice_emphasis(voice), full, noisy)
