"""The sounds of each letter's name, and whether a chip letter carries its consonants.

The check reads only sound: the chip letter's decoded samples, and the voice it was made from as
heard in full band. Each 10 ms block is periodic (voice) or not (noise: hiss, a burst, aspiration);
the letter's vowel is its longest stretch of loud periodic blocks, and a consonant
of the name is looked for as noise on its side of that vowel. A fricative or affricate must last at
least two thirds as long in the chip letter as in the voice, a burst at least a frame, and either
must sit (its median block) within 24 dB of the letter's loudest block, or a listener does not hear it.
"""

import numpy as np

from . import speak
from .lpc import autocorrelation, levinson
from .recording import LETTERS

VOWELS = {"ey", "iy", "eh", "ay", "ow", "uw", "aa", "ah"}
# What a listener needs of each consonant class: noise that lasts (fricatives, affricates), a burst
# (voiceless stops), or nothing the check can see (voiced stops: a short voiced release; l m n r w y).
FRICATIVES = {"s", "f", "z", "v"}
AFFRICATES = {"ch", "jh"}
BURSTS = {"p", "t", "k"}

NAMES = {
    "A": "ey", "B": "b iy", "C": "s iy", "D": "d iy", "E": "iy", "F": "eh f", "G": "jh iy", "H": "ey ch",
    "I": "ay", "J": "jh ey", "K": "k ey", "L": "eh l", "M": "eh m", "N": "eh n", "O": "ow", "P": "p iy",
    "Q": "k y uw", "R": "aa r", "S": "eh s", "T": "t iy", "U": "y uw", "V": "v iy",
    "W": "d ah b ah l y uw", "X": "eh k s", "Y": "w ay", "Z": "z iy",
}

RATE_CHIP = 8000
RATE_FULL = 16000  # the voice as heard: everything up to 8 kHz
BLOCK_S = 0.010
WINDOW_S = 0.030
# A block is voice when its prediction residual repeats this well at some pitch lag, or (in a voice,
# not the chip) its waveform this well. The chip's lattice has ten poles, so an order-10 residual is its
# source again, chirps or noise; its noise through a resonant lattice repeats well at short lags, and
# its waveform says nothing. A voice's residual is less sure (mixed excitation, more poles), and
# its hiss's waveform does not repeat.
PERIODIC_RESIDUAL = 0.35
PERIODIC_WAVE = 0.5
MIN_HZ, MAX_HZ = 60.0, 400.0
VOWEL_DB = -20.0  # periodic blocks this close to the loudest make the vowel
SOUND_DB = -50.0  # quieter blocks are silence, in the voice and in the chip letter
AUDIBLE_DB = -24.0
FRICATIVE_SHARE = 2.0 / 3.0
BURST_BLOCKS = 2  # a 25 ms frame, at the blocks' resolution


def consonants(letter):
    """(phone, class, side) for each consonant of the name the check looks for; side is "before" or
    "after" the vowel. Consonants between two vowels (W's b and l) are not looked for."""
    phones = NAMES[letter].split()
    vowels = [i for i, p in enumerate(phones) if p in VOWELS]
    out = []
    for i, p in enumerate(phones):
        kind = ("fricative" if p in FRICATIVES else "affricate" if p in AFFRICATES
                else "burst" if p in BURSTS else None)
        if kind is None or vowels[0] < i < vowels[-1]:
            continue
        out.append((p, kind, "before" if i < vowels[0] else "after"))
    return out


def periodic(seg, rate, chip=False):
    """Whether a stretch of sound is voice rather than noise; chip: it is the chip's output."""
    wave, residual = _periodicity(seg, rate)
    return residual > PERIODIC_RESIDUAL or (not chip and wave > PERIODIC_WAVE)


def _periodicity(seg, rate):
    """The best normalised autocorrelation over pitch lags of the segment and of its order-10
    prediction residual."""
    lo, hi = int(rate / MAX_HZ), int(rate / MIN_HZ)
    out = []
    for x in (seg - seg.mean(), _residual(seg)):
        n = len(x)
        if n <= hi + 1 or not np.any(x):
            out.append(0.0)
            continue
        spectrum = np.fft.rfft(x, 2 * n)
        r = np.fft.irfft(np.abs(spectrum) ** 2)[:n]
        energy = np.concatenate([[0.0], np.cumsum(x * x)])
        lags = np.arange(lo, hi + 1)
        denom = np.sqrt(energy[n - lags] * (energy[n] - energy[lags]))
        values = np.where(denom > 0, r[lags] / np.maximum(denom, 1e-30), 0.0)
        out.append(float(values.max()))
    return out


def _residual(seg, order=10):
    x = seg * np.hamming(len(seg))
    r = autocorrelation(x, order, 1.001)
    if r[0] <= 0:
        return np.zeros(len(seg))
    return np.convolve(seg, levinson(r, order)[1])[order:len(seg)]


def blocks(samples, rate, chip=False):
    """Per 10 ms block: its level in dB below the loudest block, and whether it is periodic."""
    x = np.asarray(samples, dtype=np.float64)
    n, w = int(round(rate * BLOCK_S)), int(round(rate * WINDOW_S))
    count = len(x) // n
    if count == 0:
        return np.zeros(0), np.zeros(0, dtype=bool)
    rms = np.sqrt(np.mean(x[:count * n].reshape(count, n) ** 2, axis=1))
    padded = np.concatenate([np.zeros(w), x, np.zeros(w)])
    voice = np.array([periodic(padded[w + i * n + n // 2 - w // 2:w + i * n + n // 2 + w // 2], rate, chip)
                      for i in range(count)])
    levels = 20.0 * np.log10(np.maximum(rms, 1e-12) / max(rms.max(), 1e-12))
    return levels, voice


def sides(samples, rate, chip=False):
    """The longest stretch of noise on either side of the vowel: {"before": (blocks, level), "after":
    ...}, the level the stretch's median block in dB against the letter's loudest block (-inf without noise): the block
    that straddles the vowel's edge is loud whatever follows it."""
    levels, voice = blocks(samples, rate, chip)
    loud = voice & (levels > VOWEL_DB)
    # A lone block between two of the vowel is the vowel's, not a consonant that splits it.
    loud[1:-1] |= loud[:-2] & loud[2:]
    vowel = _longest_run(loud)
    if len(vowel) == 0:
        return {"before": (0, -np.inf), "after": (0, -np.inf)}
    noise = ~voice & (levels > SOUND_DB)
    out = {}
    for side, span in (("before", slice(0, vowel[0])), ("after", slice(vowel[-1] + 1, len(levels)))):
        found = _longest_run(noise[span])
        out[side] = (len(found), float(np.median(levels[span][found])) if len(found) else -np.inf)
    return out


def _longest_run(mask):
    """The indices of the longest stretch of True (the first of equals)."""
    best, start = (0, 0), None
    for i, on in enumerate(list(mask) + [False]):
        if on and start is None:
            start = i
        elif not on and start is not None:
            if i - start > best[1] - best[0]:
                best = (start, i)
            start = None
    return np.arange(*best)


def voice_sides(voice, letter):
    x, rate = speak.speak(voice, letter)
    return sides(speak.resample(speak.trim(x), rate, RATE_FULL), RATE_FULL)


def chip_sides(samples, rate):
    return sides(speak.resample(speak.trim(samples), rate, RATE_CHIP), RATE_CHIP, chip=True)


def judge(letter, voice_found, chip_found):
    """Rows (letter, phone, class, side, voice ms, chip ms, needed ms, chip dB, verdict) for one letter."""
    rows = []
    for phone, kind, side in consonants(letter):
        voice_blocks = voice_found[side][0]
        # A lone block of noise in the voice is no stretch of it: nothing to carry.
        voice_blocks = voice_blocks if voice_blocks >= BURST_BLOCKS else 0
        chip_blocks, loudest = chip_found[side]
        if kind == "burst":
            need = min(BURST_BLOCKS, voice_blocks)
        else:
            need = int(np.ceil(FRICATIVE_SHARE * voice_blocks - 1e-9))
        ok = chip_blocks >= need and (need == 0 or loudest >= AUDIBLE_DB)
        ms = int(round(BLOCK_S * 1000))
        rows.append((letter, phone, kind, side, voice_blocks * ms, chip_blocks * ms, need * ms, loudest,
                     "ok" if ok else "MISSING"))
    return rows


def check(voice, chip_letter):
    """Every row for 26 letters; chip_letter(letter) gives the chip letter's (samples, rate)."""
    rows = []
    for letter in LETTERS:
        if not consonants(letter):
            continue
        rows += judge(letter, voice_sides(voice, letter), chip_sides(*chip_letter(letter)))
    return rows


def format_rows(rows):
    lines = ["letter  sound  class      side    voice ms  chip ms  needs ms  chip dB  verdict"]
    for letter, phone, kind, side, voice_ms, chip_ms, need_ms, loudest, verdict in rows:
        level = f"{loudest:7.0f}" if np.isfinite(loudest) else "      -"
        lines.append(f"{letter:6}  {phone:5}  {kind:9}  {side:6}  {voice_ms:8}  {chip_ms:7}  {need_ms:8}  {level}"
                     f"  {verdict}")
    failed = sorted({r[0] for r in rows if r[-1] != "ok"})
    lines.append(f"consonants carried: {len(LETTERS) - len(failed)}/{len(LETTERS)} letters"
                 + (f"; missing in {' '.join(failed)}" if failed else ""))
    return lines


def passed(rows):
    return all(r[-1] == "ok" for r in rows)
