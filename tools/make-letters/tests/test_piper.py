"""The neural voices, spoken through the lab's venv (scripts/setup.sh lab); ctest runs this module
under the label lab, with the lab's other tests, since the release stage has no venv. Also the
consonant check of the shipped letters against their voice, which is one of these."""

import json
import os
import shutil
import subprocess
import tempfile
import unittest

import numpy as np

from chipvoice import frames as fr
from chipvoice import recording, sounds, speak, synth
from chipvoice.recording import LETTERS

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LETTERS_DIR = os.path.join(os.path.dirname(os.path.dirname(HERE)), "resources", "letters")
VOICE = "piper:en_US-john-medium"


def fresh(name, letter):
    """Spoken again by a new child process, alone, not taken from this process's cache."""
    return speak._speak_piper(speak.voice(name) if isinstance(name, str) else name, [letter])[letter]


def model_file(name):
    """Where the hub's copy of a voice lies, as the venv's own client finds it."""
    script = ("import sys; sys.path.insert(0, sys.argv[1]); import piper_say; "
              "print(piper_say.fetch(sys.argv[2]))")
    return subprocess.run([speak.lab_python(), "-c", script, os.path.join(HERE, "chipvoice"), name],
                          check=True, capture_output=True, text=True).stdout.strip().splitlines()[-1]


class PiperTest(unittest.TestCase):
    def test_the_same_samples_every_run_and_whatever_was_said_before(self):
        first = speak._speak_piper(speak.voice(VOICE), list("SAW"))
        for letter in "WAS":
            with self.subTest(letter):
                samples, rate = fresh(VOICE, letter)
                self.assertEqual(rate, first[letter][1])
                self.assertTrue(np.array_equal(samples, first[letter][0]))
        # Letters apart: each is its own utterance, none a copy of another.
        self.assertNotEqual(len(first["S"][0]), len(first["W"][0]))

    def test_a_voice_file_speaks_as_the_voice_of_that_name(self):
        # cori's file: its accent (GB: O and R without the r) comes from the .json beside it.
        name = "en_GB-cori-high"
        work = tempfile.mkdtemp(prefix="piper-file-")
        try:
            model = model_file(name)
            own = os.path.join(work, "mine.onnx")
            os.symlink(model, own)
            shutil.copyfile(model + ".json", own + ".json")
            v = speak.voice("piper:" + own)
            self.assertEqual((v.engine, v.voice), ("piper", own))
            for letter in "OR":
                with self.subTest(letter):
                    by_file, by_name = fresh(v, letter), fresh("piper:" + name, letter)
                    self.assertTrue(np.array_equal(by_file[0], by_name[0]))
        finally:
            shutil.rmtree(work, ignore_errors=True)

    def test_each_letter_is_given_its_name_as_espeak_ng_says_it(self):
        # piper's own phonemizer (espeak-ng, in the venv) on the lone capital, in each accent: the
        # name, not a word the letter spells. Z is "zee" in both on purpose.
        script = ("import json, string; from piper.phonemize_espeak import EspeakPhonemizer, ESPEAK_DATA_DIR; "
                  "e = EspeakPhonemizer(ESPEAK_DATA_DIR); "
                  "print(json.dumps({v: {c: ''.join(sum(e.phonemize(v, c), [])) for c in string.ascii_uppercase} "
                  "for v in ('en-us', 'en-gb-x-rp')}))")
        said = json.loads(subprocess.run([speak.lab_python(), "-c", script], check=True, capture_output=True,
                                         text=True, encoding="utf-8").stdout)
        for region, accent in (("US", "en-us"), ("GB", "en-gb-x-rp")):
            for letter in LETTERS:
                with self.subTest(region=region, letter=letter):
                    given = speak.piper_phonemes(letter, region)
                    self.assertTrue(given.endswith(speak.PIPER_CLOSE))
                    expected = "zˈiː" if letter == "Z" else said[accent][letter]
                    self.assertEqual(given[:-len(speak.PIPER_CLOSE)], expected)


def committed(letter, folder=LETTERS_DIR):
    return recording.read_wav_samples(os.path.join(folder, f"{letter}.wav")) / 32768.0, recording.RATE


class CommittedLettersTest(unittest.TestCase):
    """Speaks the shipped letters' voice."""

    def test_every_consonant_of_every_name_is_carried(self):
        rows = sounds.check(speak.DEFAULT, committed)
        self.assertTrue(sounds.passed(rows), "\n" + "\n".join(sounds.format_rows(rows)))

    def test_an_s_without_its_hiss_fails(self):
        frames = fr.read_frames(os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "S-without-hiss.frames"))
        pcm = recording.fit(synth.synthesize(frames), recording.FRAMES["S"]) / 32768.0
        rows = sounds.judge("S", sounds.voice_sides(speak.DEFAULT, "S"), sounds.chip_sides(pcm, recording.RATE))
        self.assertEqual([r[-1] for r in rows], ["MISSING"])


if __name__ == "__main__":
    unittest.main()
