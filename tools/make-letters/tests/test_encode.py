"""The encoder on the chip's own speech: what made the sound should come back as frames."""

import os
import sys
import unittest

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from chipvoice import encode, speak, synth  # noqa: E402
from chipvoice import frames as fr  # noqa: E402

VOWEL = [13, 20, 6, 9, 7, 8, 9, 3, 4, 4]
HISS = [24, 15, 9, 11]


def spoken(frames):
    levels = np.array(synth.synthesize(frames + [fr.STOP]), dtype=np.float64) / 128.0
    return speak.trim(levels)


class EncodeTest(unittest.TestCase):
    def test_voicing_pitch_and_coding(self):
        source = [fr.voiced(13, 14, VOWEL)] * 8 + [fr.unvoiced(10, HISS)] * 6
        frames = encode.encode(spoken(source), 20)
        self.assertEqual(frames[-1], fr.STOP)
        self.assertLessEqual(len(frames) - 1, 20)
        kinds = [f.kind for f in frames[:-1]]
        # A lead-in copy of the first frame, the vowel, then the hiss.
        self.assertEqual(frames[1].kind, "repeat")
        voiced = [f for f in frames[:8] if f.kind != "unvoiced"]
        self.assertTrue(all(abs(f.pitch - 14) <= 1 for f in voiced), [f.pitch for f in voiced])
        self.assertIn("unvoiced", kinds[-4:])
        self.assertNotIn("voiced", kinds[-3:])
        # K and the vowel-to-hiss level come back close to what made the sound.
        self.assertTrue(all(abs(a - b) <= 2 for a, b in zip(frames[0].k, VOWEL)), frames[0].k)
        hiss = [f for f in frames if f.kind == "unvoiced"]
        self.assertTrue(all(abs(a - b) <= 2 for f in hiss for a, b in zip(f.k, HISS)), [f.k for f in hiss])
        self.assertLessEqual(abs((frames[4].energy - hiss[1].energy) - (13 - 10)), 1)
        self.assertEqual(fr.parse_frames(fr.format_frames(frames)), frames)

    def test_no_frame_clips(self):
        # A vowel, then O's: its strong low formant, at the level the first one sets, would drive the
        # output past 12 bits.
        o = [5, 15, 8, 8, 6, 5, 10, 7, 0, 0]
        source = [fr.voiced(10, 16, VOWEL)] * 4 + [fr.voiced(12, 16, o)] * 6
        levels = synth.synthesize(encode.encode(spoken(source), 12))
        self.assertLess(max(levels), 127)
        self.assertGreater(min(levels), -128)

    def test_long_utterance_is_squeezed_into_the_budget(self):
        frames = encode.encode(spoken([fr.voiced(13, 14, VOWEL)] * 30), 12)
        self.assertEqual(len(frames), 13)


if __name__ == "__main__":
    unittest.main()
