"""The wav2vec2 judge: its CTC scoring against every alignment summed by hand, the network's reading of
natural speech, its verdicts on clean letters, and what it says when something is missing."""

import itertools
import math
import os
import subprocess
import sys
import tempfile
import unittest
from unittest import mock

import numpy as np

import letterlab  # noqa: F401
from chipvoice import speak
from chipvoice.recording import LETTERS
from letterlab import recogniser, sound, wav2vec2


def brute_force(log_probs, labels, blank=0):
    """log P(labels) by every path of symbols, collapsed as CTC collapses it."""
    total = -math.inf
    frames, symbols = log_probs.shape
    for path in itertools.product(range(symbols), repeat=frames):
        collapsed = [s for i, s in enumerate(path) if s != blank and (i == 0 or s != path[i - 1])]
        if collapsed == list(labels):
            total = np.logaddexp(total, sum(log_probs[t, s] for t, s in enumerate(path)))
    return total


def made_up(frames, symbols, seed):
    x = np.random.default_rng(seed).standard_normal((frames, symbols)) * 2.0
    return x - np.log(np.exp(x).sum(axis=1, keepdims=True))


class CtcTest(unittest.TestCase):
    # (frames, labels): blank is 0 of three or four symbols.
    CASES = [
        (1, [1]),
        (3, [1]),
        (4, [1, 2]),
        (3, [1, 1]),        # a repeat needs a blank between
        (2, [1, 1]),        # ... and two frames have no room for it
        (5, [2, 1, 2]),
        (5, [1, 2, 2, 1]),
        (3, [1, 2, 3, 1]),  # more labels than frames
        (4, []),            # blanks throughout
        (6, [3, 3, 3]),
    ]

    def test_every_alignment_is_counted_once(self):
        for frames, labels in self.CASES:
            with self.subTest(frames=frames, labels=labels):
                lp = made_up(frames, 4, seed=frames * 10 + len(labels))
                want = brute_force(lp, labels)
                got = wav2vec2.ctc_log_prob(lp, labels)
                if want == -math.inf:
                    self.assertEqual(got, -math.inf)
                else:
                    self.assertAlmostEqual(got, want, places=9)

    def test_transcripts_of_any_length_in_one_batch(self):
        # The batch pads short transcripts to the longest: the padding must add nothing.
        lp = made_up(6, 4, seed=3)
        transcripts = [labels for _, labels in self.CASES]
        got = wav2vec2.ctc_log_probs(lp, transcripts)
        for labels, value in zip(transcripts, got):
            with self.subTest(labels=labels):
                want = brute_force(lp, labels)
                if want == -math.inf:
                    self.assertEqual(value, -math.inf)
                else:
                    self.assertAlmostEqual(value, want, places=9)

    def test_greedy_collapses_repeats_and_drops_blanks(self):
        vocab = {"<pad>": 0, "|": 1, "A": 2, "B": 3}
        best = [0, 2, 2, 0, 2, 3, 3, 1, 1, 0]
        lp = np.log(np.full((len(best), 4), 0.1))
        lp[np.arange(len(best)), best] = np.log(0.7)
        self.assertEqual(wav2vec2.greedy(lp, vocab), "AAB|")


class GeluTest(unittest.TestCase):
    def test_erf_as_the_exact_gelu_needs_it(self):
        x = np.array([-6.0, -3.1, -1.0, -0.2, 0.0, 1e-4, 0.5, 0.9, 2.0, 4.5, 9.0])
        want = np.array([math.erf(v) for v in x])
        np.testing.assert_allclose(wav2vec2._erf(x), want, rtol=0, atol=2e-7)
        # The exact GELU, not its tanh approximation (which is up to 1e-3 off).
        exact = 0.5 * x * (1.0 + np.array([math.erf(v / math.sqrt(2.0)) for v in x]))
        np.testing.assert_allclose(wav2vec2.gelu(x), exact, rtol=0, atol=1e-6)


def edit_distance(a, b):
    row = list(range(len(b) + 1))
    for i, ca in enumerate(a, 1):
        prev, row[0] = row[0], i
        for j, cb in enumerate(b, 1):
            prev, row[j] = row[j], min(row[j] + 1, row[j - 1] + 1, prev + (ca != cb))
    return row[-1]


class JudgeTest(unittest.TestCase):
    # (voice, letter, through the chip's band): letters of two engines' voices, men's and women's, that
    # the calibrated judge hears right.
    CLEAN = [("flite:awb", "B", False), ("flite:awb", "F", False), ("flite:awb", "W", True),
             ("flite:slt", "Q", False), ("flite:slt", "S", False), ("flite:slt", "Y", True),
             ("flite:rms", "K", True), ("flite:kal", "R", False)]
    # (voice, through the band, letters right of 26 at least): two short of what the offsets were
    # fitted to give, so a lost spelling or offset shows.
    VOICE_FLOORS = [("flite:awb", False, 16), ("flite:kal", True, 17)]

    @classmethod
    def setUpClass(cls):
        cls.judge = wav2vec2.Wav2Vec2()

    def letter(self, voice, letter, band=False):
        x, rate = speak.speak(voice, letter)
        x = sound.letter_only(x, rate)
        if band:
            x, rate = sound.at_rate(x, rate, sound.CHIP_RATE), sound.CHIP_RATE
        return sound.at_rate(x, rate, wav2vec2.RATE)

    def test_a_sentence_is_written_out(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "s.wav")
            subprocess.run(["flite", "-voice", "awb", "-t", "she sells sea shells by the sea shore", "-o", path],
                           check=True)
            x, rate = speak._read_wav(path)
        text = self.judge.transcript(sound.at_rate(x, rate, wav2vec2.RATE))
        # A broken layer writes nothing like it; the model itself may join or split a word.
        self.assertLessEqual(edit_distance(text.replace("|", " ").strip(), "SHE SELLS SEA SHELLS BY THE SEA SHORE"), 3,
                             text)

    def test_a_wrong_transcript_scores_lower(self):
        lp = self.judge.log_probs(self.letter("flite:awb", "S"))
        right = wav2vec2.ctc_log_prob(lp, self.judge.encode("S"))
        for wrong in ("F", "X", "SS", "ST"):
            with self.subTest(wrong=wrong):
                self.assertLess(wav2vec2.ctc_log_prob(lp, self.judge.encode(wrong)), right)

    def test_clean_letters_are_heard_first(self):
        for voice, letter, band in self.CLEAN:
            with self.subTest(voice=voice, letter=letter, band=band):
                self.assertEqual(self.judge.judge(self.letter(voice, letter, band), letter), (letter, 1))

    def test_a_natural_voice_is_heard_as_well_as_when_calibrated(self):
        for voice, band, at_least in self.VOICE_FLOORS:
            with self.subTest(voice=voice, band=band):
                heard = sum(self.judge.first(self.letter(voice, letter, band)) == letter for letter in LETTERS)
                self.assertGreaterEqual(heard, at_least)

    def test_the_rank_counts_the_letters_scored_above(self):
        x = self.letter("flite:slt", "M")
        s = self.judge.scores(x)
        self.assertEqual(s.shape, (26,))
        order = np.argsort(-s, kind="stable")
        for letter in "AMQZ":
            with self.subTest(letter=letter):
                heard, rank = self.judge.judge(x, letter)
                self.assertEqual(heard, LETTERS[order[0]])
                self.assertEqual(heard, self.judge.first(x))
                self.assertEqual(rank, 1 + int(np.sum(s > s[LETTERS.index(letter)])))


class SpellingsTest(unittest.TestCase):
    def test_no_spelling_serves_two_letters(self):
        # A shared spelling scores both letters alike on every letter: one of them could never win.
        owners = {}
        for letter, spellings in wav2vec2.SPELLINGS.items():
            self.assertEqual(spellings[0], letter)
            for spelling in spellings:
                self.assertNotIn(spelling, owners, f"{spelling} of {letter} and {owners.get(spelling)}")
                owners[spelling] = letter
        self.assertEqual(sorted(wav2vec2.SPELLINGS), list(LETTERS))
        self.assertEqual(sorted(wav2vec2.OFFSETS), list(LETTERS))


class RankTest(unittest.TestCase):
    """judge() and spread() on made-up scores, without the model."""

    def judge_with(self, scores):
        judge = wav2vec2.Wav2Vec2.__new__(wav2vec2.Wav2Vec2)
        judge.scores = lambda samples: np.asarray(scores(samples), dtype=np.float64)
        return judge

    def test_ties_go_to_the_earlier_letter(self):
        s = np.zeros(26)
        s[[3, 7, 20]] = 5.0  # D, H, U share the top
        judge = self.judge_with(lambda x: s)
        self.assertEqual(judge.judge(None, "D"), ("D", 1))
        self.assertEqual(judge.judge(None, "H"), ("D", 2))
        self.assertEqual(judge.judge(None, "U"), ("D", 3))
        self.assertEqual(judge.judge(None, "A"), ("D", 4))
        self.assertEqual(judge.judge(None, "Z"), ("D", 26))

    def test_spread_counts_the_set_as_it_is_then_under_each_nudge(self):
        # A and B are heard right only exactly as they are; anything else is heard as Z.
        rng = np.random.default_rng(5)
        letters = {"A": rng.standard_normal(800), "B": rng.standard_normal(900), "Z": rng.standard_normal(700)}

        def scores(x):
            s = np.zeros(26)
            heard = [k for k in "AB" if len(x) == len(letters[k]) and np.array_equal(x, letters[k])]
            s[LETTERS.index(heard[0] if heard else "Z")] = 1.0
            return s
        counts = self.judge_with(scores).spread(letters)
        self.assertEqual(counts, [3] + [1] * len(recogniser.NUDGES))


class MissingTest(unittest.TestCase):
    def assertOneLineToSetup(self, context):
        message = str(context.exception)
        self.assertNotIn("\n", message)
        self.assertIn("scripts/setup.sh lab", message)

    def test_a_missing_package(self):
        for module in ("safetensors", "huggingface_hub"):
            with self.subTest(module=module), mock.patch.dict(sys.modules, {module: None}):
                with self.assertRaises(RuntimeError) as context:
                    wav2vec2.Wav2Vec2()
                self.assertOneLineToSetup(context)

    def test_a_model_the_hub_cannot_give(self):
        import huggingface_hub
        with mock.patch.object(huggingface_hub, "hf_hub_download", side_effect=OSError("offline")):
            with self.assertRaises(RuntimeError) as context:
                wav2vec2.Wav2Vec2()
        self.assertOneLineToSetup(context)

    def test_a_folder_without_the_weights(self):
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "config.json"), "w", encoding="utf-8") as f:
                f.write("{}")
            with self.assertRaises(RuntimeError) as context:
                wav2vec2.Wav2Vec2(folder)
        self.assertOneLineToSetup(context)
        self.assertIn("model.safetensors", str(context.exception))


if __name__ == "__main__":
    unittest.main()
