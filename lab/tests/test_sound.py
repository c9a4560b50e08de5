"""What the sets hear: the chip's band and its DAC."""

import unittest

import numpy as np

import letterlab  # noqa: F401  (puts chipvoice on the path)
from letterlab import sound
from chipvoice import speak


def sine(freq, rate, seconds=0.5, level=0.5):
    t = np.arange(int(rate * seconds)) / rate
    return level * np.sin(2 * np.pi * freq * t)


def rms_db(x):
    x = x[len(x) // 10:-len(x) // 10]  # away from the resampler's edges
    return 10 * np.log10(np.mean(x * x) + 1e-30)


class BandTest(unittest.TestCase):
    def test_passes_the_chips_band_and_removes_what_lies_above(self):
        cases = [(16000, 1000, True), (16000, 3500, True), (16000, 4500, False), (16000, 6000, False),
                 (22050, 7000, False), (44100, 2000, True)]
        for rate, freq, kept in cases:
            with self.subTest(rate=rate, freq=freq):
                x = sine(freq, rate)
                y = sound.through_band(x, rate)
                self.assertEqual(len(y), len(x))
                loss = rms_db(x) - rms_db(y)
                if kept:
                    self.assertLess(loss, 1.0)
                else:
                    self.assertGreater(loss, 40.0)


class LetterOnlyTest(unittest.TestCase):
    def test_room_noise_at_the_ends_goes_and_quiet_sounds_of_the_letter_stay(self):
        rate = 16000
        rng = np.random.default_rng(5)
        vowel = sine(300, rate, 0.3)
        hiss = rng.normal(0.0, 0.02, int(rate * 0.1))  # a consonant 25 dB below the vowel
        room = rng.normal(0.0, 0.0005, int(rate * 0.25))  # 55 dB below: a recording's noise floor
        cases = [
            # name, utterance, the part that must remain
            ("noise floor either side", np.concatenate([room, vowel, room]), vowel),
            ("a soft consonant first", np.concatenate([room, hiss, vowel]), np.concatenate([hiss, vowel])),
            ("a soft consonant last", np.concatenate([vowel, hiss, room]), np.concatenate([vowel, hiss])),
            ("nothing to take", vowel, vowel),
        ]
        for name, x, kept in cases:
            with self.subTest(name):
                y = sound.letter_only(x, rate)
                self.assertLessEqual(abs(len(y) - len(kept)), int(rate * speak.GATE_SECONDS) + 2, (len(y), len(kept)))


class CutTest(unittest.TestCase):
    def test_levels_are_the_dacs_rounded_without_dither(self):
        rng = np.random.default_rng(3)
        x = rng.uniform(-0.3, 0.3, 2000)
        x[17] = -0.4  # the peak sets the step
        q = sound.quantise_8bit(x)
        step = 0.4 / 127
        levels = q / step
        np.testing.assert_allclose(levels, np.round(levels), atol=1e-9)
        self.assertLessEqual(np.abs(q - x).max(), step / 2 + 1e-12)
        self.assertEqual(np.abs(levels).max().round(), 127)

    def test_a_quiet_stretch_becomes_digital_silence(self):
        x = np.concatenate([[1.0, -1.0], np.full(100, 0.49 / 127), np.full(100, -0.3 / 127)])
        q = sound.quantise_8bit(x)
        self.assertTrue(np.all(q[2:] == 0.0))
        np.testing.assert_array_equal(q, sound.quantise_8bit(x))

    def test_silence_stays_silent(self):
        np.testing.assert_array_equal(sound.quantise_8bit(np.zeros(10)), np.zeros(10))

    def test_the_cut_is_at_the_chips_rate(self):
        x = sine(1000, 22050, seconds=1.0)
        y = sound.cut_8k_8bit(x, 22050)
        self.assertAlmostEqual(len(y), 8000, delta=2)
        self.assertLessEqual(len(np.unique(np.round(y / (np.abs(y).max() / 127)))), 255)


if __name__ == "__main__":
    unittest.main()
