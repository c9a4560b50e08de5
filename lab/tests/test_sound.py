"""What the sets hear: the chip's band, and a letter without the room around it."""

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
        faint = rng.normal(0.0, 0.0028, int(rate * 0.1))  # 42 dB below: festival slt's F in full band
        room = rng.normal(0.0, 0.0005, int(rate * 0.25))  # 55 dB below: a recording's noise floor
        cases = [
            # name, utterance, the part that must remain
            ("noise floor either side", np.concatenate([room, vowel, room]), vowel),
            ("a soft consonant first", np.concatenate([room, hiss, vowel]), np.concatenate([hiss, vowel])),
            ("a soft consonant last", np.concatenate([vowel, hiss, room]), np.concatenate([vowel, hiss])),
            ("a faint consonant last", np.concatenate([vowel, faint, room]), np.concatenate([vowel, faint])),
            ("nothing to take", vowel, vowel),
        ]
        for name, x, kept in cases:
            with self.subTest(name):
                y = sound.letter_only(x, rate)
                self.assertLessEqual(abs(len(y) - len(kept)), int(rate * speak.GATE_SECONDS) + 2, (len(y), len(kept)))


if __name__ == "__main__":
    unittest.main()
