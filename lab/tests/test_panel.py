"""The panel: who may sit on it, and its nearest-letter matching."""

import unittest

import numpy as np

import letterlab  # noqa: F401
from chipvoice import speak
from letterlab import panel


def dtw_by_cells(test, ref):
    """The same symmetric DTW, cell by cell, row after row."""
    n, m = len(test), len(ref)
    d = np.full((n + 1, m + 1), np.inf)
    d[0, 0] = 0.0
    for i in range(1, n + 1):
        for j in range(1, m + 1):
            c = np.sqrt(((test[i - 1] - ref[j - 1]) ** 2).sum())
            d[i, j] = min(d[i - 1, j - 1] + 2 * c, d[i - 1, j] + c, d[i, j - 1] + c)
    return d[n, m] / (n + m)


class MembershipTest(unittest.TestCase):
    def test_the_sources_speaker_never_sits_on_its_panel_and_other_speakers_do(self):
        names = sorted(speak.VOICES)
        # source: (its own speaker's voices, some voices of other speakers)
        cases = {
            "espeak-ng:en-us": ({"espeak-ng:en-us", "espeak-ng:en-us+m3", "espeak-ng:en-us+f2", "espeak-ng:en-us+f3",
                                 "espeak-ng:en-us+klatt", "espeak-ng:en-us+m7"},
                                {"espeak-ng:en-gb", "espeak-ng:en-029", "flite:slt", "festival:kal_diphone"}),
            "espeak-ng:en-us+m3": ({"espeak-ng:en-us", "espeak-ng:en-us+f3"}, {"espeak-ng:en-gb-x-rp"}),
            "espeak-ng:en-gb-x-rp": ({"espeak-ng:en-gb-x-rp", "espeak-ng:en-gb-x-rp+f4"},
                                     {"espeak-ng:en-gb", "espeak-ng:en-us"}),
            "flite:slt": ({"flite:slt", "festival:cmu_us_slt_arctic_hts"},
                          {"flite:awb", "festival:ked_diphone", "espeak-ng:en-us+f3"}),
            "festival:kal_diphone": ({"flite:kal", "flite:kal16", "festival:kal_diphone"},
                                     {"festival:ked_diphone", "festival:cmu_us_slt_arctic_hts"}),
            "flite:awb": ({"flite:awb"}, {"flite:rms", "flite:kal"}),
        }
        for source, (banned, kept) in cases.items():
            with self.subTest(source):
                chosen = {v.name for v in panel.panel_for(source, names)}
                self.assertFalse(chosen & banned)
                self.assertLessEqual(kept, chosen)

    def test_a_folder_of_recordings_excludes_no_voice(self):
        import os
        import tempfile
        with tempfile.TemporaryDirectory() as folder:
            for letter in speak.LETTERS:
                open(os.path.join(folder, f"{letter}.wav"), "wb").close()
            self.assertEqual([v.name for v in panel.panel_for(speak.voice(folder))], list(panel.PANEL))


class MatchingTest(unittest.TestCase):
    def test_distances_match_a_cell_by_cell_warping(self):
        rng = np.random.default_rng(5)
        test = rng.standard_normal((9, 12))
        refs = [rng.standard_normal((n, 12)) for n in (1, 4, 9, 15)]
        np.testing.assert_allclose(panel.dtw_many(test, refs), [dtw_by_cells(test, r) for r in refs], rtol=1e-9)

    def test_a_letter_ranks_at_its_nearest_voice(self):
        test = np.zeros((5, 12))
        refs = [np.full((5, 12), 3.0), np.full((5, 12), 1.0), np.full((5, 12), 2.0)]
        self.assertEqual(panel.ranking(test, refs, ["A", "B", "A"]), ["B", "A"])

    def test_features_ignore_level_and_silence_around(self):
        rng = np.random.default_rng(9)
        x = rng.standard_normal(4000) * np.hanning(4000)
        padded = np.concatenate([np.zeros(800), 0.1 * x, np.zeros(800)])
        np.testing.assert_allclose(panel.features(padded), panel.features(x), atol=1e-6)


if __name__ == "__main__":
    unittest.main()
