"""The sets a judge hears: a letter's samples at a given rate, through the chip's band or its DAC."""

import numpy as np

from chipvoice import speak

CHIP_RATE = 8000
DAC_LEVELS = 127  # the 8-bit DAC's steps on either side of zero


def at_rate(samples, rate, new_rate):
    return speak.resample(samples, rate, new_rate)


def through_band(samples, rate):
    """What the chip's band lets through: down to its 8000 Hz and back up to the rate given."""
    return at_rate(at_rate(samples, rate, CHIP_RATE), CHIP_RATE, rate)


def quantise_8bit(samples):
    """Rounded to the 255 levels of an 8-bit DAC spanning the utterance's peak; no dither, so a
    quiet stretch becomes digital silence, as the chip's output does."""
    x = np.asarray(samples, dtype=np.float64)
    peak = np.abs(x).max()
    if peak == 0.0:
        return x.copy()
    return np.round(x / peak * DAC_LEVELS) / DAC_LEVELS * peak


def cut_8k_8bit(samples, rate):
    """The best a chip's band and DAC allow of a voice: 8000 Hz, 8 bits, at 8000 Hz."""
    return quantise_8bit(at_rate(samples, rate, CHIP_RATE))
