"""From the chip's 8000 Hz levels to 44100 Hz: the resampler keeps to 4 kHz and is exact in integers."""

import unittest

import numpy as np


from chipvoice import recording


class ResamplerTest(unittest.TestCase):
    def spectrum_db(self, levels):
        wave = recording.resample(levels).astype(np.float64)
        power = np.abs(np.fft.rfft(wave * np.hanning(len(wave)))) ** 2
        freqs = np.fft.rfftfreq(len(wave), 1.0 / recording.RATE)
        return freqs, 10 * np.log10(power / power.max() + 1e-30)

    def test_nothing_above_4_khz_but_leakage(self):
        rng = np.random.default_rng(7)
        freqs, db = self.spectrum_db([int(v) for v in rng.integers(-128, 128, 8000)])
        self.assertLess(db[freqs > 4400].max(), -50.0)
        passband = 10 ** (db[(freqs > 500) & (freqs < 3500)] / 10)
        self.assertGreater(10 * np.log10(passband.mean()), -20.0)

    def test_each_phase_passes_dc_exactly(self):
        self.assertTrue((recording.kernel().sum(axis=1) == recording.TAP_ONE).all())
        out = recording.resample([100] * 400)
        self.assertTrue((out[200:2000] == 100 * recording.TAP_ONE).all())

    def test_length_follows_the_rate_ratio(self):
        self.assertEqual(len(recording.resample([0] * 800)), (800 + recording.HALF_TAPS) * 441 // 80)


class FitTest(unittest.TestCase):
    def test_sound_from_the_first_sample_peak_and_faded_end(self):
        levels = [0] * 300 + [int(60 * np.sin(n / 3.0)) for n in range(2000)] + [0] * 200
        pcm = recording.fit(levels, 15000).astype(np.int64)
        self.assertEqual(len(pcm), 15000)
        self.assertGreater(abs(int(pcm[0])), 0)
        self.assertEqual(int(np.abs(pcm).max()), recording.PEAK)
        nonzero = np.nonzero(pcm)[0]
        self.assertLessEqual(abs(int(pcm[nonzero[-1]])), 2)
        self.assertTrue((pcm[nonzero[-1] + 1:] == 0).all())

    def test_sound_longer_than_the_slot_is_refused(self):
        with self.assertRaises(recording.FitError):
            recording.fit([50, -50] * 2000, 15000)


if __name__ == "__main__":
    unittest.main()
