"""The float vocoder that stands in for any encoder's best: its lattice, sources and level."""

import unittest
from types import SimpleNamespace

import numpy as np

import letterlab  # noqa: F401
from chipvoice import coefficients, tables
from letterlab import vocoder


def all_pole(excitation, ks):
    """1/A(z) by its direct-form recursion, A from the reflection coefficients."""
    a = coefficients.step_up(ks)
    out = np.zeros(len(excitation))
    for n in range(len(excitation)):
        past = sum(a[j] * out[n - j] for j in range(1, len(a)) if n - j >= 0)
        out[n] = excitation[n] - past
    return out


class LatticeTest(unittest.TestCase):
    def test_matches_the_all_pole_filter_of_the_same_coefficients(self):
        rng = np.random.default_rng(7)
        excitation = rng.standard_normal(300)
        # Steady coefficients of a vowel, of noise, and of single stages at either sign.
        cases = {
            "vowel": np.array([tables.K[i][j] for i, j in enumerate((13, 10, 4, 7, 10, 9, 13, 6, 0, 2))]) / 512.0,
            "noise": np.array([t[len(t) // 2] for t in tables.K]) / 512.0,
            "first stage only": np.array([0.9] + [0.0] * 9),
            "last stage only": np.array([0.0] * 9 + [-0.5]),
        }
        for name, ks in cases.items():
            with self.subTest(name):
                got = vocoder.lattice(excitation, np.tile(ks, (len(excitation), 1)))
                np.testing.assert_allclose(got, all_pole(excitation, ks), rtol=1e-9, atol=1e-9)


class SourceTest(unittest.TestCase):
    def frames(self, voiced, period=80):
        return [SimpleNamespace(voiced=voiced, period=period)] * 2

    def test_pulses_and_chirps_repeat_at_the_pitch_period(self):
        pulses = vocoder.source(self.frames(True, period=90), 400, pulse=True)
        self.assertEqual(list(np.nonzero(pulses)[0]), [0, 90, 180, 270, 360])
        chirps = vocoder.source(self.frames(True, period=90), 400, pulse=False)
        chirp = np.array(tables.CHIRP, dtype=np.float64)
        np.testing.assert_array_equal(chirps[90:90 + len(chirp)], chirp)
        np.testing.assert_array_equal(chirps[90 + len(chirp):180], 0.0)

    def test_unvoiced_frames_are_signs_of_noise(self):
        noise = vocoder.source(self.frames(False), 400, pulse=True)
        self.assertTrue(set(np.unique(noise)) <= {-1.0, 1.0})
        self.assertLess(abs(noise.mean()), 0.15)


class CoefficientTest(unittest.TestCase):
    def test_each_frame_is_reached_in_eight_steps_from_the_one_before(self):
        first, second = np.full(10, 0.2), np.full(10, -0.4)
        frames = [SimpleNamespace(voiced=True, ks=first, ks_voiced=first),
                  SimpleNamespace(voiced=True, ks=second, ks_voiced=second)]
        ks = vocoder.coefficients(frames, "ks", 400)
        step = tables.FRAME_SAMPLES // 8
        np.testing.assert_allclose(ks[0], first / 8)
        np.testing.assert_allclose(ks[199], first)
        np.testing.assert_allclose(ks[200], first + (second - first) / 8)
        np.testing.assert_allclose(ks[400 - step:], np.tile(second, (step, 1)))

    def test_unvoiced_frames_keep_their_own_coefficients_for_the_chirp(self):
        whitened, plain = np.full(10, 0.5), np.full(10, -0.1)
        frames = [SimpleNamespace(voiced=False, ks=plain, ks_voiced=whitened)]
        np.testing.assert_allclose(vocoder.coefficients(frames, "ks_voiced", 200)[-1], plain)


class LevelTest(unittest.TestCase):
    def test_each_frame_takes_the_speech_level(self):
        rng = np.random.default_rng(3)
        speech = rng.standard_normal(2000) * np.repeat([0.1, 1.0, 0.3, 0.3, 2.0, 2.0, 2.0, 0.5, 0.5, 0.5], 200)
        sound = rng.standard_normal(2000) * 7.0
        levelled = vocoder.level_to(speech, sound)
        # Where the speech's level holds over three frames, the middle one's matches it closely.
        middle = slice(1000, 1200)
        ratio = np.sqrt(np.mean(levelled[middle] ** 2) / np.mean(speech[middle] ** 2))
        self.assertAlmostEqual(ratio, 1.0, delta=0.1)


if __name__ == "__main__":
    unittest.main()
