"""A frame's energy step. A frame's level is the full band's, compressed into the chip's energy steps:
much of a voice's hiss lies above 4 kHz, and a level taken in band would leave an "s" 45 dB under
its vowel, where nobody hears it. The step comes from running the chip itself over the frame, after
the frames before it, never clipping and never so quiet that the 8-bit DAC leaves only grain."""

import dataclasses
import functools

import numpy as np

from . import frames as fr
from . import speak as sp
from . import synth, tables

# A frame's full-band level this many dB below the loudest becomes COMPRESSION times as many: the
# chip's steps and DAC leave a consonant 40 dB down little but grain.
COMPRESSION = 0.5
# A frame with this share of its full-band energy above the chip's band is frication or aspiration.
HIGH_SHARE = 0.15
HIGH_HZ = 4000.0
QUIET_FLOOR = 10.0 ** (-26.0 / 20.0)  # relative to the loudest frame
# A bright frame (frication, aspiration) no quieter than this against the loudest: the chip's noise
# through its band is heard much less than the voice's own hiss, and the consonant check asks for a
# consonant within 24 dB of the letter's loudest block.
NOISE_FLOOR = 10.0 ** (-14.0 / 20.0)
# The step each frame is first played at, to learn how loud the chip makes it ...
NOMINAL = 12
# ... and the step the frame that needs the most energy for its level gets: the table's second-highest.
LOUDEST_STEP = 13
UNCLIP_STEPS = 2


def full_band(regions, rate):
    """Per frame, from its stretch of the full band: its level against the loudest frame's,
    compressed (0 for a recording's room), and whether it is bright (its sound mostly above the
    chip's band)."""
    levels, shares = [], []
    for region in regions:
        levels.append(float(np.sqrt(np.mean(region ** 2))) if len(region) else 0.0)
        power = np.abs(np.fft.rfft(region)) ** 2
        freqs = np.fft.rfftfreq(len(region), 1.0 / rate)
        shares.append(float(power[freqs > HIGH_HZ].sum() / max(power.sum(), 1e-30)))
    loudest = max(max(levels), 1e-30)
    out = []
    for level, share in zip(levels, shares):
        bright = share > HIGH_SHARE
        # Dull and quiet is a recording's room inside the letter (a closure's breath), not a consonant.
        room = not bright and level < loudest * 10.0 ** (sp.ROOM_DB / 20.0)
        out.append((0.0 if room else (level / loudest) ** COMPRESSION, bright))
    return out


def index(value):
    """The energy table's step nearest a level (of the table's own scale)."""
    levels = np.array(tables.ENERGY[2:tables.ENERGY_STOP], dtype=np.float64)
    return 2 + int(np.argmin(np.abs(np.log(levels / max(value, 0.5)))))


def rms(levels):
    x = np.array(levels, dtype=np.float64)
    return float(np.sqrt(np.mean(x * x)))


def clips(levels):
    """Whether the chip's output reached the DAC's limits."""
    return bool(levels) and (max(levels) >= 127 or min(levels) <= -128)


def choose(analysis, shapes, leads, loudest, build):
    """Each frame at its energy step (fr.SILENT where its shape is None). analysis gives each
    frame's level (.level, against the loudest frame's, loudest), voicing and brightness; leads are
    the lead-in frames, each a copy of the frame after it; build(a, shape, step) makes a frame."""
    # Pass 1 at a nominal step shows how loud the chip makes each frame.
    chip = synth.Chip()
    units = []
    for a, shape in zip(analysis, shapes):
        frame = build(a, shape, NOMINAL) if shape else fr.SILENT
        units.append(rms(chip.run(frame)) / tables.ENERGY[NOMINAL] if shape else 0.0)
    scale = tables.ENERGY[LOUDEST_STEP] / max(a.level / unit for a, unit in zip(analysis, units) if unit > 0)

    # Pass 2: each frame's step by the chip's own output, the frames before it already decided.
    chip = synth.Chip()
    out = []
    for i, (a, shape, unit) in enumerate(zip(analysis, shapes, units)):
        if shape is None:
            chip.run(fr.SILENT)
            out.append(fr.SILENT)
            continue
        make = functools.partial(build, a, shape)
        if i in leads:
            # A lead-in sounds only in its last period: it takes the energy that suits the frame it
            # copies, played after it, so that frame plays level rather than gliding down from a
            # boosted start.
            frame, chip = search(chip, make, scale * max(a.level, loudest * QUIET_FLOOR), units[i + 1], 1, True)
        else:
            # The DAC's 8 bits leave a quiet frame little but its grain: no frame sits further below
            # the loudest than the spectrum survives.
            want = scale * max(a.level, loudest * (NOISE_FLOOR if a.bright else QUIET_FLOOR))
            # Where the voicing changes the chip holds the frame before until the last period: the
            # frame is heard as it plays on, so its level is taken from a second run of it, and the
            # first guess (from the frame alone) can be several steps off. Elsewhere a step either
            # side of it: a wider search chases the ramp from the frame before and makes the level
            # seesaw.
            turn = i > 0 and shapes[i - 1] is not None and analysis[i - 1].voiced != a.voiced
            frame, chip = search(chip, make, want, unit, 4 if turn else 1, turn)
        out.append(frame)
    return out


def search(chip, make, want, unit, reach, twice):
    """The frame make(step) whose output comes closest to the level want, and the chip after it.
    unit is the frame's output per unit of the energy table; steps within reach of the first guess
    are tried, more below it while they clip; twice judges the frame by a second run of it."""
    guess = index(want / max(unit, 1e-9))
    best = None
    for step in range(min(tables.ENERGY_STOP - 1, guess + reach), 1, -1):
        trial = chip.copy()
        frame = make(step)
        first = trial.run(frame)
        heard = trial.copy().run(frame) if twice else first
        # A clipped frame splashes its loudest formant over the whole band: rather a step quieter.
        clipped = clips(first) or clips(heard)
        miss = abs(np.log(max(rms(heard), 1e-6) / want)) + (10.0 if clipped else 0.0)
        if best is None or miss < best[0]:
            best = (miss, frame, trial)
        if step <= guess - reach and not clipped:
            break
    return best[1], best[2]


def unclip(frames):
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
            if clips(chip.run(frame)):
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
