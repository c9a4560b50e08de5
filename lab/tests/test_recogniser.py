"""The recogniser's forced choice: its alternatives and its verdicts on clean speech."""

import os
import tempfile
import unittest

import numpy as np

import letterlab  # noqa: F401
from chipvoice import speak
from chipvoice.recording import LETTERS
from letterlab import recogniser, sound


class PronunciationTest(unittest.TestCase):
    def test_letter_names_come_from_the_dotted_entries(self):
        lines = ["a AH", "a. EY", "a.(2) AE", "b B IY", "b. B IY", "h. EY CH", "h.(2) HH EY CH"]
        lines += [f"{c}. X" for c in "cdefgijklmnopqrstuvwxyz"]
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "test.dict")
            with open(path, "w", encoding="utf-8") as f:
                f.write("\n".join(lines) + "\n")
            names = recogniser.letter_pronunciations(path)
        self.assertEqual(names["A"], ["EY"])
        self.assertEqual(names["H"], ["EY", "CH"])
        self.assertEqual(sorted(names), list(speak.LETTERS))

    def test_a_dictionary_without_a_letter_is_refused(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "test.dict")
            with open(path, "w", encoding="utf-8") as f:
                f.write("".join(f"{c}. X\n" for c in "abcdefghijklmnopqrstuvwxy"))
            with self.assertRaisesRegex(RuntimeError, "Z"):
                recogniser.letter_pronunciations(path)

    def test_the_grammar_allows_exactly_the_letters_left(self):
        text = recogniser.grammar({"Q", "B", "Z"})
        self.assertIn("= b. | q. | z. ;", text)


class VerdictTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.hearer = recogniser.Recogniser()

    def utterance(self, voice, letter):
        x, rate = speak.speak(voice, letter)
        return sound.at_rate(speak.trim(x), rate, recogniser.RATE)

    def test_clean_letters_are_heard_first(self):
        # Letters this model hears right from these voices, by one engine with a man's and a woman's voice.
        cases = [("flite:awb", "A"), ("flite:awb", "F"), ("flite:awb", "Q"), ("flite:slt", "H"),
                 ("flite:slt", "W"), ("flite:slt", "Y")]
        for voice, letter in cases:
            with self.subTest(voice=voice, letter=letter):
                self.assertEqual(self.hearer.judge(self.utterance(voice, letter), letter), (letter, 1))

    def test_any_other_letter_ranks_below_the_one_heard(self):
        x = self.utterance("flite:awb", "W")
        for other in "AMY":
            with self.subTest(other):
                heard, rank = self.hearer.judge(x, other)
                self.assertEqual(heard, "W")
                self.assertGreater(rank, 1)
                self.assertLessEqual(rank, 26)

    def test_the_verdict_is_the_same_every_time(self):
        x = self.utterance("flite:slt", "B")
        first = [self.hearer.judge(x, letter) for letter in "BDE"]
        self.assertEqual([self.hearer.judge(x, letter) for letter in "BDE"], first)
        self.assertEqual(recogniser.Recogniser().judge(x, "B"), first[0])

    def test_a_verdict_does_not_depend_on_the_letters_heard_before(self):
        # A shared decoder once heard awb's P right after the alphabet and as B on its own.
        letters = {letter: self.utterance("flite:awb", letter) for letter in LETTERS}
        after = [self.hearer.first(x) for x in letters.values()]
        alone = [recogniser.Recogniser().first(x) for x in letters.values()]
        self.assertEqual(after, alone)

    def test_nudges_leave_clean_letters_heard(self):
        # A nudge is a change no listener notices: a clean letter stays heard under nearly all of
        # them, and its spread is the same every run.
        letters = {letter: self.utterance("flite:awb", letter) for letter in "AFQ"}
        counts = self.hearer.spread(letters)
        self.assertEqual(len(counts), 1 + len(recogniser.NUDGES))
        self.assertEqual(counts[0], 3)
        self.assertGreaterEqual(sum(counts), 3 * len(counts) - 2)
        self.assertEqual(self.hearer.spread(letters), counts)

    def test_each_nudge_keeps_the_letter_whole(self):
        x = self.utterance("flite:awb", "A")
        for which, kind in enumerate(recogniser.NUDGES):
            with self.subTest(kind):
                y = recogniser.nudge(x, which)
                self.assertLess(abs(len(y) - len(x)), 0.02 * len(x) + 0.01 * recogniser.RATE)
                self.assertTrue(np.all(np.isfinite(y)))
                self.assertFalse(np.array_equal(y[:len(x)], x))


if __name__ == "__main__":
    unittest.main()
