"""A voice's utterance of a letter -> the chip's frames.

The utterance comes twice: as the voice has it (full band, where people hear its consonants) and at
the chip's 8000 Hz. Linear prediction at 8000 Hz, one frame per 25 ms (frames further apart where
the utterance is longer than its slot), gives each frame's shape, each parameter then chosen by what
the chip makes of it: K1..K10 by the spectrum of the chip's excitation through its lattice against the
speech's own spectrum, then by the chip's harmonics against the speech's mel bands where the chip
lands on the frame's values. A frame's level is the full band's, compressed into the chip's energy
steps: much of a voice's hiss lies above 4 kHz, and a level taken in band would leave an "s" 45 dB
under its vowel, where nobody hears it. A frame whose sound lies mostly above 4 kHz (frication, a
burst's aspiration) takes the chip's noise source. The energy comes from running the chip itself over
the frame, after the frames before it, never clipping and never so quiet that the 8-bit DAC leaves
only grain.
"""

import dataclasses

import numpy as np

from . import frames as fr
from . import speak as sp
from . import coefficients, sounds, synth, tables, tilt, timing
from .recording import LETTERS

PITCH_WINDOW = 384
# The speech's own pitch is looked for over 47..500 Hz and only then mapped into the chip's table.
MIN_LAG, MAX_LAG = 16, 170
CANDIDATES = 6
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
PITCH_TOP_HZ = 185.0
VOICING_THRESHOLD = 0.5
FULL_BAND_THRESHOLD = 0.3
# A frame's full-band level this many dB below the loudest becomes COMPRESSION times as many: the
# chip's steps and DAC leave a consonant 40 dB down little but grain.
COMPRESSION = 0.5
# A frame with this share of its full-band energy above the chip's band is frication or aspiration;
# so is one whose full band does not repeat at a pitch lag (sounds.periodic: a burst, aspiration).
HIGH_SHARE = 0.15
HIGH_HZ = 4000.0
# A recorded letter's ends are cut where 10 ms blocks of the full band rise this far above the loudest
# block's level: below a fricative's hiss, above a recording's room.
GATE_DB = -48.0
QUIET_FLOOR = 10.0 ** (-26.0 / 20.0)  # relative to the loudest frame
# A bright frame (frication, aspiration) no quieter than this against the loudest: the chip's noise
# through its band is heard much less than the voice's own hiss, and the consonant check asks for a
# consonant within 24 dB of the letter's loudest block.
NOISE_FLOOR = 10.0 ** (-14.0 / 20.0)
UNCLIP_STEPS = 2


def analyse(samples, count, hop, emphasis=(), centres=None):
    """Per frame: rms, voicing, pitch period (the speech's own), reflection coefficients. The
    coefficients and spectra are those of the speech through 1 - mu z^-1 for each mu of emphasis
    (its tilt taken out); rms and pitch are the speech's own. Frame i covers hop samples around
    centres[i] (by default (i + 0.5) * hop)."""
    if centres is None:
        centres = [(i + 0.5) * hop for i in range(count)]
    pad = max(PITCH_WINDOW, coefficients.WINDOW)
    padded = np.concatenate([np.zeros(pad), samples, np.zeros(pad)])
    middles = [int(round(centres[i])) + pad for i in range(count)]
    shapes = coefficients.envelopes(tilt.brighten(padded, emphasis), middles, pad + len(samples))
    spectrum = np.fft.rfft(padded)
    freqs = np.fft.rfftfreq(len(padded), 1.0 / tables.RATE)
    low = np.fft.irfft(spectrum * (freqs < 900.0), len(padded))
    out = []
    for centre, e in zip(middles, shapes):
        region = padded[centre - int(hop // 2):centre + int(hop - hop // 2)]
        rms = float(np.sqrt(np.mean(region ** 2)))
        if e is None:
            e = coefficients.SILENT
            out.append(dict(rms=0.0, voiced=False, period=0, candidates=[], ks=e.ks,
                            ks_voiced=e.ks_voiced, target=e.target, heard=e.heard))
            continue
        seg = low[centre - PITCH_WINDOW // 2:centre + PITCH_WINDOW // 2]
        seg = seg - seg.mean()
        energy0 = np.dot(seg, seg)
        candidates = _pitch_candidates(seg)
        best_lag, best_value = max(candidates, key=lambda c: c[1]) if candidates else (0, 0.0)
        full = padded[centre - PITCH_WINDOW // 2:centre + PITCH_WINDOW // 2]
        low_share = energy0 / max(np.dot(full, full), 1e-12)
        # Noise correlates at short lags through the low-pass alone: a voiced frame also repeats
        # across the whole band.
        voiced = (best_value > VOICING_THRESHOLD and low_share > 0.2
                  and _correlation(full - full.mean(), best_lag) > FULL_BAND_THRESHOLD)
        out.append(dict(rms=rms, voiced=voiced, period=best_lag, candidates=candidates, ks=e.ks,
                        ks_voiced=e.ks_voiced, target=e.target, heard=e.heard))
    _smooth_voicing(out)
    track_pitch(out)
    if _drop_subharmonics(out):
        track_pitch(out)
    return out


def _drop_subharmonics(analysis):
    """A frame tracked more than SUBHARMONIC below the letter's loud voiced frames is not its voice:
    a burst's thump, a recording's rumble or a creaky tail repeat at a long lag, and the chip would
    buzz them at its lowest pitch. Such a frame keeps a candidate in the voice's range if it has a
    strong one, else it is unvoiced. Returns whether any frame changed."""
    loudest = max((a["rms"] for a in analysis), default=0.0)
    floor = loudest * 10.0 ** (TRACK_LOUD_DB / 20.0)
    periods = [a["period"] for a in analysis if a["voiced"] and a["period"] and a["rms"] >= floor]
    if not periods:
        return False
    longest = SUBHARMONIC * float(np.median(periods))
    changed = False
    for a in analysis:
        if a["voiced"] and a["period"] > longest:
            kept = [c for c in a["candidates"] if c[0] <= longest and c[1] > VOICING_THRESHOLD]
            a["candidates"] = kept
            if kept:
                a["period"] = max(kept, key=lambda c: c[1])[0]
            else:
                a["voiced"] = False
            changed = True
    return changed


def _correlation(seg, lag):
    a, b = seg[:-lag], seg[lag:]
    denom = np.sqrt(np.dot(a, a) * np.dot(b, b))
    return float(np.dot(a, b) / denom) if denom > 0 else 0.0


def _pitch_candidates(seg):
    """The true peaks of the normalised autocorrelation over MIN_LAG..MAX_LAG, strongest first:
    (lag, value). A maximum at the range's edge is only the slope of a nearer or farther peak."""
    lags = np.arange(MIN_LAG - 1, MAX_LAG + 2)
    values = np.array([_correlation(seg, lag) for lag in lags])
    inner = (values[1:-1] >= values[:-2]) & (values[1:-1] >= values[2:]) & (values[1:-1] > 0.2)
    peaks = [(int(lags[1 + i]), float(values[1 + i])) for i in np.nonzero(inner)[0]]
    return sorted(peaks, key=lambda p: -p[1])[:CANDIDATES]


def track_pitch(analysis):
    """Each voiced stretch's periods, chosen among each frame's candidates by dynamic programming:
    strong peaks, short lags before their multiples, and few changes of pitch."""
    loudest = max((a["rms"] for a in analysis), default=0.0)
    reference = max(loudest * 10.0 ** (TRACK_LOUD_DB / 20.0), 1e-12)
    i = 0
    while i < len(analysis):
        if not analysis[i]["voiced"]:
            i += 1
            continue
        j = i
        while j < len(analysis) and analysis[j]["voiced"]:
            j += 1
        run = analysis[i:j]
        options = [a["candidates"] or [(a["period"], 0.0)] for a in run]
        weights = [min(1.0, max(0.05, a["rms"] / reference)) for a in run]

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
            run[k]["period"] = options[k][m][0]
            if k:
                m = back[k - 1][m]
        i = j


def pitch_map(analysis):
    """The chip's period for each voiced frame: the speech's own, or, when the letter goes above the
    table's top, all of them transposed by one factor (the intonation's shape kept). Only the loud
    frames set the factor: a fading frame's pitch is the least sure."""
    loudest = max((a["rms"] for a in analysis), default=0.0)
    floor = loudest * 10.0 ** (TRACK_LOUD_DB / 20.0)
    periods = [a["period"] for a in analysis if a["voiced"] and a["period"] and a["rms"] >= floor]
    if not periods:
        return 1.0
    top = np.percentile(tables.RATE / np.array(periods, dtype=np.float64), 95)
    factor = min(1.0, PITCH_TOP_HZ / top)
    for a in analysis:
        if a["voiced"] and a["period"]:
            a["period"] = a["period"] / factor
    return factor


def _smooth_voicing(analysis):
    """A lone frame of the other voicing between two alike is taken for an analysis slip."""
    for i in range(1, len(analysis) - 1):
        before, here, after = analysis[i - 1], analysis[i], analysis[i + 1]
        if before["voiced"] == after["voiced"] != here["voiced"]:
            here["voiced"] = before["voiced"]
            if here["voiced"]:
                here["period"] = before["period"]
                here["candidates"] = before["candidates"]


def pitch_index(period):
    table = np.array(tables.PITCH[1:], dtype=np.float64)
    return 1 + int(np.argmin(np.abs(np.log(table / period))))


def energy_index(value):
    levels = np.array(tables.ENERGY[2:tables.ENERGY_STOP], dtype=np.float64)
    return 2 + int(np.argmin(np.abs(np.log(levels / max(value, 0.5)))))


def _rms(levels):
    x = np.array(levels, dtype=np.float64)
    return float(np.sqrt(np.mean(x * x)))


def encode(samples, count, stages=None, full=None):
    """The frames for an utterance (trimmed, at 8000 Hz) in at most `count` speech frames; stages are
    the voice's pre-emphasis (see tilt.emphasis()), the utterance's own unless given; full is the same
    utterance as (samples, rate) in full band, the 8000 Hz one unless given."""
    centres, hop = timing.layout(samples, count - 1)  # the lead-in frame below takes one
    analysis = analyse(samples, len(centres), hop, tilt.emphasis([samples]) if stages is None else stages, centres)
    pitch_map(analysis)
    hear_full_band(analysis, centres, hop, *(full or (samples, tables.RATE)))
    loudest = max(a["rms"] for a in analysis)
    floor = loudest * 10.0 ** (timing.SILENCE_DB * COMPRESSION / 20.0)

    shapes = []
    for a in analysis:
        if a["rms"] < floor:
            shapes.append(None)
            continue
        envelope = coefficients.Envelope(a["ks"], a["ks_voiced"], a["target"], a["heard"])
        shapes.append(coefficients.choose(envelope, tables.PITCH[pitch_index(a["period"])] if a["voiced"] else 0))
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

    # Pass 1 at a nominal energy shows how loud the chip makes each frame.
    nominal = 12
    chip = synth.Chip()
    loudness = []
    for a, shape in zip(analysis, shapes):
        frame = _frame(a, shape, nominal) if shape else fr.SILENT
        loudness.append(_rms(chip.run(frame)) / tables.ENERGY[nominal] if shape else 0.0)
    # The frame that needs the most energy for its level gets the table's second-highest step.
    scale = tables.ENERGY[13] / max(a["rms"] / unit for a, unit in zip(analysis, loudness) if unit > 0)

    # Pass 2: each frame's energy by the chip's own output, the frames before it already decided.
    chip = synth.Chip()
    out = []
    last_k = None
    last_voiced = None
    for i, (a, shape, unit) in enumerate(zip(analysis, shapes, loudness)):
        if i in leads:
            # A lead-in sounds only in its last period: it takes the energy that suits the frame it
            # copies, so that frame plays level rather than gliding down from a boosted start.
            frame, chip = _lead_in(chip, a, shape, scale * max(a["rms"], loudest * QUIET_FLOOR), loudness[i + 1])
            out.append(frame)
            last_k, last_voiced = tuple(shape), a["voiced"]
            continue
        if shape is None:
            frame = fr.SILENT
            chip.run(frame)
            out.append(frame)
            last_voiced = None
            continue
        # The DAC's 8 bits leave a quiet frame little but its grain: no frame sits further below
        # the loudest than the spectrum survives.
        want = scale * max(a["rms"], loudest * (NOISE_FLOOR if a.get("bright") else QUIET_FLOOR))
        guess = energy_index(want / unit)
        # Where the voicing changes the chip holds the frame before until the last period: the
        # frame is heard as it plays on, so its level is taken from a second run of it, and the
        # first guess (from the frame alone) can be several steps off. Elsewhere a step either side
        # of it: a wider search chases the ramp from the frame before and makes the level seesaw.
        turn = last_voiced is not None and last_voiced != a["voiced"]
        reach = 4 if turn else 1
        best = None
        for e in range(min(tables.ENERGY_STOP - 1, guess + reach), 1, -1):
            trial = chip.copy()
            frame = _frame(a, shape, e)
            levels = trial.run(frame)
            heard = trial.copy().run(frame) if turn else levels
            # A clipped frame splashes its loudest formant over the whole band: rather a step quieter.
            clipped = any(max(x) >= 127 or min(x) <= -128 for x in (levels, heard))
            miss = abs(np.log(max(_rms(heard), 1e-6) / want)) + (10.0 if clipped else 0.0)
            if best is None or miss < best[0]:
                best = (miss, frame, trial)
            if e <= guess - reach and not clipped:
                break
        _, frame, chip = best
        # Same K as the frame before: the repeat frame synthesises exactly the same.
        if last_k is not None and last_voiced == a["voiced"] and last_k == tuple(shape):
            frame = fr.repeat(frame.energy, frame.pitch)
        else:
            last_k = tuple(shape)
        last_voiced = a["voiced"]
        out.append(frame)
    out.append(fr.STOP)
    return _unclip(out)


def hear_full_band(analysis, centres, hop, full, rate):
    """Each frame's level from the full band, compressed, and its voicing dropped where most of its
    sound lies above the chip's band."""
    full = np.asarray(full, dtype=np.float64)
    ratio = rate / tables.RATE
    levels, shares, noisy = [], [], []
    for c in centres:
        lo = max(0, int(round((c - hop / 2.0) * ratio)))
        region = full[lo:max(lo + 1, int(round((c + hop / 2.0) * ratio)))]
        levels.append(float(np.sqrt(np.mean(region ** 2))) if len(region) else 0.0)
        power = np.abs(np.fft.rfft(region)) ** 2
        freqs = np.fft.rfftfreq(len(region), 1.0 / rate)
        shares.append(float(power[freqs > HIGH_HZ].sum() / max(power.sum(), 1e-30)))
        noisy.append(len(region) > rate / sounds.MIN_HZ + 1 and not sounds.periodic(region, rate))
    loudest = max(max(levels), 1e-30)
    for a, level, share, noise in zip(analysis, levels, shares, noisy):
        a["rms"] = (level / loudest) ** COMPRESSION
        a["bright"] = share > HIGH_SHARE
        # Dull and quiet is a recording's room inside the letter (a closure's breath), not a consonant.
        if not a["bright"] and level < loudest * 10.0 ** (sp.ROOM_DB / 20.0):
            a["rms"] = 0.0
        if a["bright"] or noise:
            a["voiced"] = False


def _lead_in(chip, a, shape, want, unit):
    """The lead-in frame whose energy brings the frame it copies, played after it, closest to the
    level wanted without clipping; and the chip after the lead-in alone."""
    guess = energy_index(want / max(unit, 1e-9))
    best = None
    for e in range(min(tables.ENERGY_STOP - 1, guess + 1), 1, -1):
        lead = chip.copy()
        frame = _frame(a, shape, e)
        first = lead.run(frame)
        levels = lead.copy().run(frame)
        clipped = any(max(x) >= 127 or min(x) <= -128 for x in (first, levels))
        miss = abs(np.log(max(_rms(levels), 1e-6) / want)) + (10.0 if clipped else 0.0)
        if best is None or miss < best[0]:
            best = (miss, frame, lead)
        if e <= guess - 1 and not clipped:
            break
    return best[1], best[2]


def _unclip(frames):
    """Each frame's energy was chosen by its own periods; a glide (the stop frame's ramp among them)
    can still reach the 12-bit limit. Then the frame clipping, or the last one sounding before it,
    steps down until nothing clips, by UNCLIP_STEPS at most: a lattice so resonant that it clips at
    any level would otherwise leave a hole in the vowel, which is worse than the clip."""
    frames = list(frames)
    lowered = {}
    for _ in range(4 * len(frames)):
        chip = synth.Chip()
        clipped = None
        for i, frame in enumerate(frames):
            levels = chip.run(frame)
            if levels and (max(levels) >= 127 or min(levels) <= -128):
                clipped = i
                break
        if clipped is None:
            break
        sounding = [j for j in range(clipped, -1, -1) if frames[j].kind in ("voiced", "unvoiced", "repeat")
                    and frames[j].energy > 2 and lowered.get(j, 0) < UNCLIP_STEPS]
        if not sounding:
            break
        j = sounding[0]
        lowered[j] = lowered.get(j, 0) + 1
        frames[j] = dataclasses.replace(frames[j], energy=frames[j].energy - 1)
    return frames


def _frame(a, indices, energy):
    if a["voiced"]:
        return fr.voiced(energy, pitch_index(a["period"]), indices)
    return fr.unvoiced(energy, indices)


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
    samples, full = utterance(voice, letter)
    return encode(samples, timing.frame_budget(letter), voice_emphasis(voice), full)
