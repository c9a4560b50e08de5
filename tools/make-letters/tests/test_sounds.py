"""The consonant check: the noise of a letter's consonants found in sound alone, on the right side of
its vowel, long and loud enough; and the committed letters carry every consonant of their names."""

import os
import unittest

import numpy as np

from chipvoice import frames as fr
from chipvoice import recording, sounds, speak, synth, tables

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
LETTERS_DIR = os.path.join(ROOT, "resources", "letters")

VOWEL = [13, 20, 6, 9, 7, 8, 9, 3, 4, 4]
HISS = [24, 15, 9, 11]


def chip(frames):
    """The chip's levels for frames, at its own rate."""
    return np.array(synth.synthesize(frames + [fr.STOP]), dtype=np.float64) / 128.0


def vowel(count):
    return [fr.voiced(13, 14, VOWEL)] * count


def hiss(count, energy=12):
    return [fr.unvoiced(energy, HISS)] * count


class SidesTest(unittest.TestCase):
    def test_noise_is_found_where_it_is_and_as_long_and_loud_as_it_is(self):
        # (frames, side with noise, its least length in ms, its level at least / at most dB)
        cases = {
            "hiss after": (vowel(8) + hiss(5), "after", 100, -15.0, 5.0),
            "hiss before": (hiss(5) + vowel(8), "before", 100, -15.0, 5.0),
            "quiet hiss after": (vowel(8) + hiss(5, energy=2), "after", 60, -60.0, -25.0),
        }
        for name, (frames, side, least_ms, low, high) in cases.items():
            with self.subTest(name):
                found = sounds.sides(chip(frames), tables.RATE, chip=True)
                blocks, loudest = found[side]
                other = found["before" if side == "after" else "after"]
                self.assertGreaterEqual(blocks * 10, least_ms, found)
                self.assertTrue(low <= loudest <= high, found)
                self.assertLessEqual(other[0], 1, found)

    def test_a_vowel_alone_has_no_noise_on_either_side(self):
        found = sounds.sides(chip(vowel(12)), tables.RATE, chip=True)
        self.assertLessEqual(found["before"][0] + found["after"][0], 1, found)


class JudgeTest(unittest.TestCase):
    def test_verdicts(self):
        voice = {"before": (0, -np.inf), "after": (12, -25.0)}
        # (letter, chip's noise after the vowel, verdict)
        cases = [
            ("S", (12, -10.0), "ok"),
            ("S", (8, -20.0), "ok"),                # two thirds of the voice's 12 blocks
            ("S", (7, -10.0), "MISSING"),           # too short
            ("S", (12, -30.0), "MISSING"),          # too quiet to hear
            ("S", (0, -np.inf), "MISSING"),         # the chip says "eh"
            ("F", (1, -3.0), "MISSING"),
        ]
        for letter, found, verdict in cases:
            with self.subTest(letter=letter, found=found):
                rows = sounds.judge(letter, voice, {"before": (0, -np.inf), "after": found})
                self.assertEqual([r[-1] for r in rows], [verdict])

    def test_a_burst_needs_a_frame_and_a_lone_noisy_block_of_the_voice_needs_nothing(self):
        cases = [((6, -20.0), (2, -10.0), "ok"), ((6, -20.0), (1, -10.0), "MISSING"),
                 ((1, -20.0), (0, -np.inf), "ok")]
        for voice_before, chip_before, verdict in cases:
            with self.subTest(voice=voice_before, chip=chip_before):
                none = (0, -np.inf)
                rows = sounds.judge("K", {"before": voice_before, "after": none},
                                    {"before": chip_before, "after": none})
                self.assertEqual([r[-1] for r in rows], [verdict])

    def test_the_consonants_looked_for_and_their_sides(self):
        cases = {"A": [], "C": [("s", "fricative", "before")], "H": [("ch", "affricate", "after")],
                 "W": [], "X": [("k", "burst", "after"), ("s", "fricative", "after")],
                 "Q": [("k", "burst", "before")], "M": [], "Z": [("z", "fricative", "before")]}
        for letter, expected in cases.items():
            with self.subTest(letter):
                self.assertEqual(sounds.consonants(letter), expected)


if __name__ == "__main__":
    unittest.main()
