"""The trained listener: its features, its perturbations, its discriminant and how its trust is found."""

import unittest

import numpy as np

import letterlab  # noqa: F401
from letterlab import listener


def tone(hz, rate, seconds=0.3):
    t = np.arange(int(rate * seconds)) / rate
    return np.sin(2 * np.pi * hz * t) * np.hanning(len(t))


class FeaturesTest(unittest.TestCase):
    def test_level_and_silence_around_change_nothing(self):
        rng = np.random.default_rng(2)
        for band, rate in listener.RATES.items():
            with self.subTest(band):
                x = rng.standard_normal(rate // 2) * np.hanning(rate // 2) + tone(500.0, rate, 0.5)
                padded = np.concatenate([np.zeros(rate // 10), 0.01 * x, np.zeros(rate // 10)])
                np.testing.assert_allclose(listener.features(padded, band), listener.features(x, band), atol=1e-6)

    def test_a_longer_tract_reads_a_tone_as_a_higher_one_would_read_plain(self):
        # The warped bank sees a tone at f where the plain one sees it at f * warp.
        for band, rate in listener.RATES.items():
            fft = 512 if band == listener.FULL else 256
            for warp in (0.88, 1.12):
                with self.subTest(band=band, warp=warp):
                    spectrum = np.abs(np.fft.rfft(tone(1500.0, rate)[:fft] * np.hanning(fft))) ** 2
                    moved = np.abs(np.fft.rfft(tone(1500.0 * warp, rate)[:fft] * np.hanning(fft))) ** 2
                    warped = listener._bank(band, warp) @ spectrum
                    plain = listener._bank(band, 1.0) @ moved
                    self.assertEqual(int(np.argmax(warped)), int(np.argmax(plain)))

    def test_a_slower_letter_keeps_its_picture(self):
        rate = listener.RATES[listener.BAND]
        x = np.concatenate([tone(400.0, rate), tone(1800.0, rate)])
        slow = np.concatenate([tone(400.0, rate, 0.45), tone(1800.0, rate, 0.45)])
        same = np.linalg.norm(listener.features(x, listener.BAND) - listener.features(slow, listener.BAND))
        other = np.linalg.norm(listener.features(x, listener.BAND) - listener.features(x[::-1], listener.BAND))
        self.assertLess(same, 0.3 * other)


def toy(speakers, swapped=()):
    """Three letters as clusters in 6 dimensions, each speaker's own offset small; a swapped speaker's
    labels are rotated (it calls A what the others call B)."""
    rng = np.random.default_rng(4)
    centres = {"A": np.eye(6)[0] * 4, "B": np.eye(6)[1] * 4, "C": np.eye(6)[2] * 4}
    x, y, who, natural = [], [], [], []
    rotate = {"A": "B", "B": "C", "C": "A"}
    for s in speakers:
        offset = rng.standard_normal(6) * 0.3
        for letter, centre in centres.items():
            for k in range(5):
                x.append(centre + offset + rng.standard_normal(6) * 0.3)
                y.append(rotate[letter] if s in swapped else letter)
                who.append(s)
                natural.append(k == 0)
    return np.array(x), np.array(y), np.array(who), np.array(natural)


class TrustTest(unittest.TestCase):
    def test_each_speaker_is_judged_by_a_listener_that_never_heard_it(self):
        per = listener.leave_one_speaker_out(toy(["p", "q", "r", "odd"], swapped={"odd"}))
        self.assertEqual(per["odd"], (0, 3))
        self.assertEqual({s: per[s] for s in "pqr"}, {s: (3, 3) for s in "pqr"})
        self.assertAlmostEqual(listener.accuracy(per), 9 / 12)

    def test_a_speaker_left_out_is_neither_trained_on_nor_counted(self):
        data = toy(["p", "q", "r", "odd"], swapped={"odd"})
        per = listener.leave_one_speaker_out(data, without=["odd"])
        self.assertEqual(sorted(per), ["p", "q", "r"])
        self.assertEqual(listener.accuracy(per), 1.0)

    def test_recorded_speakers_are_all_but_the_rule_made_ones(self):
        names = ["espeak-ng:en-us", "espeak-ng:en-gb-x-rp", "flite:awb", "flite:rms", "speaker:kal",
                 "speaker:slt", "festival:ked_diphone"]
        data = toy(names, swapped={"flite:awb", "speaker:kal"})
        per = listener.leave_one_speaker_out(data)
        self.assertEqual(sorted(listener.recorded(per)),
                         ["festival:ked_diphone", "flite:awb", "flite:rms", "speaker:kal", "speaker:slt"])
        self.assertAlmostEqual(listener.accuracy(listener.recorded(per)), 9 / 15)
        self.assertAlmostEqual(listener.accuracy(per), 15 / 21)


if __name__ == "__main__":
    unittest.main()
