"""The sets a judge hears: a letter's samples at a given rate, or through the chip's band."""

import numpy as np

from chipvoice import speak

CHIP_RATE = 8000
DAC_LEVELS = 127  # the 8-bit DAC's steps on either side of zero
# A letter's ends: 10 ms blocks more than this far below its loudest block are room, not letter. In
# full band a voice's quietest fricative (festival slt's F) sits 40-42 dB down: the gate lies below it.
GATE_DB = -48.0


def letter_only(samples, rate):
    """The utterance without the silence or room noise at its ends, as every set is judged: the
    sample-level trim keeps a recording's noise floor (a recorded voice's letters carried up to a
    quarter second of it, the chip letters none), and how much near-silence surrounds a letter moves
    the recogniser's verdicts by several letters."""
    return speak.gate(speak.trim(samples), rate, GATE_DB)


def at_rate(samples, rate, new_rate):
    return speak.resample(samples, rate, new_rate)


def through_band(samples, rate):
    """What the chip's band lets through: down to its 8000 Hz and back up to the rate given."""
    return at_rate(at_rate(samples, rate, CHIP_RATE), CHIP_RATE, rate)
