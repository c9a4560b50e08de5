"""Whisper's forced choice, with whisper-tiny: the network read right, candidates scored whole, the
calibration against the candidates' prior, the verdicts' semantics, and the one-line errors."""

import builtins
import json
import os
import subprocess
import tempfile
import unittest
from unittest import mock

import numpy as np

import letterlab  # noqa: F401
from chipvoice import speak
from chipvoice.recording import LETTERS
from letterlab import report, sound, whisper

MODEL = "openai/whisper-tiny"
# Natural letters whisper-tiny hears right by three letters' worth of log-probability or more.
CLEAR = [("flite:awb", "L"), ("flite:awb", "R"), ("flite:awb", "W"), ("festival:cmu_us_slt_arctic_hts", "J"),
         ("festival:cmu_us_slt_arctic_hts", "X"), ("flite:rms", "H"), ("flite:rms", "K")]
# Natural letters (voice, letter, through the chip's band) whisper-tiny hears right only calibrated:
# uncalibrated, a common text wins ("Hey." for A, "Okay." for K, "You." for U).
PRIOR_BEATEN = [("flite:awb", "N", True), ("espeak-ng:en-us", "R", False),
                ("festival:cmu_us_slt_arctic_hts", "W", False), ("flite:rms", "L", False)]


def utterance(voice, letter, band=False):
    """A natural letter as the report judges a source (or it through the chip's band), at 16 kHz."""
    x, rate = speak.speak(voice, letter)
    x = sound.letter_only(x, rate)
    if band:
        x, rate = sound.at_rate(x, rate, sound.CHIP_RATE), sound.CHIP_RATE
    return sound.at_rate(x, rate, whisper.RATE)


class FeaturesTest(unittest.TestCase):
    def test_the_mel_filters_made_here_are_those_the_model_ships(self):
        with open(whisper.model_files(MODEL)["preprocessor_config.json"], encoding="utf-8") as f:
            shipped = np.asarray(json.load(f)["mel_filters"])
        made = whisper.slaney_mel(whisper.RATE, whisper.N_FFT, 80)
        self.assertEqual(made.shape, shipped.shape)
        np.testing.assert_allclose(made, shipped, atol=1e-6)

    def test_the_input_is_thirty_seconds_whatever_the_length(self):
        filters = whisper.slaney_mel(whisper.RATE, whisper.N_FFT, 80)
        rng = np.random.default_rng(3)
        for seconds in (0.3, 31.0):
            with self.subTest(seconds=seconds):
                features = whisper.log_mel(rng.standard_normal(int(seconds * whisper.RATE)) * 0.1, filters)
                self.assertEqual(features.shape, (80, 3000))
        # The silence after a letter lies at the floor, eight decades (2.0 in these units) below its peak.
        features = whisper.log_mel(rng.standard_normal(8000) * 0.1, filters)
        self.assertAlmostEqual(float(features[:, 100:].max()), float(features.max()) - 2.0, places=5)


class WhisperTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.judge = whisper.Whisper(MODEL)

    def test_greedy_decoding_writes_a_sentence_as_said(self):
        # The whole network (features, encoder, decoder, tokenizer) against text it must get right.
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "sentence.wav")
            subprocess.run(["flite", "-voice", "awb", "-t", "The quick brown fox jumps over the lazy dog.",
                            "-o", path], check=True)
            x, rate = speak._read_wav(path)
        text = self.judge.transcribe(sound.at_rate(x, rate, whisper.RATE))
        self.assertEqual(text.strip(), "The quick brown fox jumps over the lazy dog.")

    def test_clear_natural_letters_are_heard_right(self):
        for voice, letter in CLEAR:
            with self.subTest(voice=voice, letter=letter):
                self.assertEqual(self.judge.judge(utterance(voice, letter), letter), (letter, 1))

    def test_ranks_order_the_scores_and_the_first_is_the_best(self):
        x = utterance("flite:awb", "W")
        scores = self.judge.scores(x)
        self.assertEqual(scores.shape, (26,))
        self.assertEqual(self.judge.first(x), LETTERS[int(np.argmax(scores))])
        ranks = [self.judge.judge(x, letter)[1] for letter in LETTERS]
        self.assertEqual(sorted(ranks), list(range(1, 27)))
        for letter, rank in zip(LETTERS, ranks):
            self.assertEqual(rank, 1 + int(np.sum(scores > scores[LETTERS.index(letter)])))
        heard = self.judge.first(x)
        wrong = next(letter for letter in LETTERS if letter != heard)
        self.assertEqual(self.judge.judge(x, wrong)[0], heard)
        self.assertGreater(self.judge.judge(x, wrong)[1], 1)

    def test_a_candidate_is_scored_on_all_its_tokens_and_its_end(self):
        x = utterance("flite:awb", "W")
        cross = self.judge.states(x)
        encode = self.judge.tokenizer.encode
        texts = [" Double you.", " Double trouble.", " Double"]
        right, wrong, cut = self.judge.sequence_scores(cross, [encode(t, add_special_tokens=False).ids for t in texts])
        # Same first token: only the rest tells them apart.
        self.assertGreater(right, wrong + 1.0)
        # Its first word alone: only the end of the text, where it ends, tells it from the whole.
        self.assertGreater(right, cut + 1.0)

    def test_the_calibration_takes_out_a_common_candidate_s_prior(self):
        for voice, letter, band in PRIOR_BEATEN:
            with self.subTest(voice=voice, letter=letter, band=band):
                x = utterance(voice, letter, band)
                raw = self.judge.raw(x)
                raw_letters = np.full(26, -np.inf)
                for (l, _), s in zip(self.judge.texts, raw):
                    raw_letters[LETTERS.index(l)] = max(raw_letters[LETTERS.index(l)], s)
                uncalibrated = LETTERS[int(np.argmax(raw_letters))]
                self.assertNotEqual(uncalibrated, letter)
                self.assertEqual(self.judge.first(x), letter)

    def test_the_offsets_are_the_candidates_scores_on_silence(self):
        np.testing.assert_allclose(self.judge.offsets, self.judge.raw(np.zeros(whisper.RATE)), atol=1e-3)


class ErrorsTest(unittest.TestCase):
    def test_a_missing_package_stops_with_what_to_run(self):
        real = builtins.__import__

        def without_tokenizers(name, *args, **kwargs):
            if name.split(".")[0] == "tokenizers":
                raise ImportError(name)
            return real(name, *args, **kwargs)

        with mock.patch("builtins.__import__", without_tokenizers):
            with self.assertRaises(RuntimeError) as caught:
                whisper.Whisper(MODEL)
        message = str(caught.exception)
        self.assertIn("tokenizers is missing", message)
        self.assertIn("scripts/setup.sh lab", message)
        self.assertNotIn("\n", message)

    def test_a_missing_model_stops_with_one_line(self):
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "config.json"), "w", encoding="utf-8") as f:
                f.write("{}")
            cases = [(folder, "the folder lacks model.safetensors"),
                     ("lexiphon-tests/no-such-model", "cannot fetch config.json of the model")]
            for model, text in cases:
                with self.subTest(model=model), self.assertRaises(RuntimeError) as caught:
                    whisper.Whisper(model)
                self.assertIn(text, str(caught.exception))
                self.assertNotIn("\n", str(caught.exception))

    def test_a_judge_not_in_the_tree_stops_the_report_with_one_line(self):
        with mock.patch.dict(report.NEURAL, {report.WAV2VEC2: ("no_such_judge", "Nobody")}):
            with self.assertRaises(RuntimeError) as caught:
                report.neural_judge(report.WAV2VEC2)
        self.assertIn("not in this tree", str(caught.exception))


if __name__ == "__main__":
    unittest.main()
