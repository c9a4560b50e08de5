"""Voices by name, folders of recordings at any rate, and their errors."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import wave

import numpy as np

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

from chipvoice import frames as fr
from chipvoice import speak
from chipvoice.recording import LETTERS

TOOL = os.path.join(HERE, "make-letters.py")


def write_wav(path, samples, rate, channels=1):
    pcm = np.round(np.clip(samples, -1.0, 1.0) * 32767.0).astype("<i2")
    if channels == 2:
        # The right channel silent: a folder's stereo recording is heard as the mean of both.
        pcm = np.stack([pcm, np.zeros_like(pcm)], axis=1).reshape(-1)
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(pcm.tobytes())


def vowel(rate, seconds, f0, seed):
    """A buzz through two resonances, different per letter so no two files are alike."""
    t = np.arange(int(rate * seconds)) / rate
    x = np.sign(np.sin(2 * np.pi * f0 * t)) * 0.1
    rng = np.random.RandomState(seed)
    for f, bw in ((500.0 + 10 * seed, 80.0), (1200.0 + 40 * seed, 120.0)):
        r = np.exp(-np.pi * bw / rate)
        a1, a2 = -2 * r * np.cos(2 * np.pi * f / rate), r * r
        y = np.zeros_like(x)
        for n in range(len(x)):
            y[n] = x[n] - a1 * (y[n - 1] if n else 0.0) - a2 * (y[n - 2] if n > 1 else 0.0)
        x = y / np.abs(y).max() * 0.5
    return x + rng.randn(len(x)) * 1e-4


class VoiceTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="speak-test-")

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def test_names_and_folders(self):
        write_dir = os.path.join(self.work, "rec")
        os.makedirs(write_dir)
        for i, letter in enumerate(LETTERS):
            write_wav(os.path.join(write_dir, f"{letter}.wav"), np.zeros(100) + 0.1 * (i + 1) / 26, 16000)
        cases = [
            ("espeak-ng:en-us", "espeak-ng", "en-us"),
            ("flite:awb", "flite", "awb"),
            ("festival:kal_diphone", "festival", "kal_diphone"),
            ("piper:en_GB-cori-high", "piper", "en_GB-cori-high"),
            (write_dir, "dir", write_dir),
            ("dir:" + write_dir, "dir", write_dir),
        ]
        for name, engine, own in cases:
            with self.subTest(name):
                v = speak.voice(name)
                self.assertEqual((v.engine, v.voice), (engine, own))
                self.assertEqual(speak.voice(v.name), v)

    def test_errors(self):
        partial = os.path.join(self.work, "partial")
        os.makedirs(partial)
        for letter in LETTERS[:-2]:
            write_wav(os.path.join(partial, f"{letter}.wav"), np.zeros(100), 8000)
        bare = os.path.join(self.work, "bare.onnx")  # a voice file without its .onnx.json
        open(bare, "wb").close()
        cases = [
            ("espeak-ng:xx-nowhere", "unknown voice"),
            ("nope", "unknown voice"),
            ("dir:" + os.path.join(self.work, "absent"), "no such folder"),
            (partial, "Y.wav, Z.wav"),
            ("piper:en_US-nobody-low", "unknown voice"),
            ("piper:" + os.path.join(self.work, "absent.onnx"), "no such file"),
            ("piper:" + bare, "no such file"),
        ]
        for name, message in cases:
            with self.subTest(name):
                with self.assertRaises(ValueError) as caught:
                    speak.voice(name)
                self.assertIn(message, str(caught.exception))
        with self.assertRaises(ValueError):
            speak.speak("espeak-ng:en-us", "a")

    def test_folder_recordings_keep_their_rate_and_mix_to_mono(self):
        for rate, channels in ((22050, 1), (48000, 2), (8000, 1)):
            with self.subTest(rate=rate, channels=channels):
                folder = os.path.join(self.work, f"r{rate}")
                os.makedirs(folder)
                x = vowel(rate, 0.2, 120.0, 3)
                for letter in LETTERS:
                    write_wav(os.path.join(folder, f"{letter}.wav"), x, rate, channels)
                samples, got = speak.speak(folder, "C")
                self.assertEqual(got, rate)
                self.assertEqual(len(samples), len(x))
                expected = np.round(x * 32767.0) / 32768.0 / channels
                self.assertLess(np.abs(samples - expected).max(), 1e-4)

    def test_trim_keeps_the_onset_and_the_soft_tail(self):
        x = np.concatenate([np.zeros(50), [0.002, 0.01], np.ones(20), [0.0015, 0.0005], np.zeros(30)])
        # The letter opens on its first sample above -50 dB and ends after its last above -60 dB.
        first, end = speak.trim_bounds(x)
        self.assertEqual((first, end), (51, 73))
        with self.assertRaises(ValueError):
            speak.trim_bounds(np.zeros(10))


class MissingLabVenvTest(unittest.TestCase):
    """A neural voice without the lab's venv, or with a venv that lacks piper: one line, what to run."""

    def test_one_line_naming_the_lab_setup(self):
        work = tempfile.mkdtemp(prefix="speak-venv-")
        try:
            without = os.path.join(work, "none")
            # A venv whose python is Debian's own: no onnxruntime, no piper.
            bare = os.path.join(work, "bare")
            os.makedirs(os.path.join(bare, "lab-venv", "bin"))
            os.symlink("/usr/bin/python3", os.path.join(bare, "lab-venv", "bin", "python"))
            for name, cache in (("no venv", without), ("no piper in it", bare)):
                with self.subTest(name):
                    env = dict(os.environ, LEXIPHON_CACHE=cache)
                    result = subprocess.run([sys.executable, TOOL, "encode", "--source", "piper:en_US-john-medium",
                                             "--frames", os.path.join(work, "frames")],
                                            capture_output=True, text=True, env=env)
                    self.assertEqual(result.returncode, 2)
                    lines = result.stderr.strip().splitlines()
                    self.assertEqual(len(lines), 1, result.stderr)
                    self.assertIn("scripts/setup.sh lab", lines[0])
                    self.assertFalse(os.path.exists(os.path.join(work, "frames", "A.frames")))
        finally:
            shutil.rmtree(work, ignore_errors=True)


class FolderEncodeTest(unittest.TestCase):
    """make-letters encode --source DIR on recordings at 22050 and 48000 Hz."""

    def test_encode_and_decode_a_folder(self):
        work = tempfile.mkdtemp(prefix="speak-encode-")
        try:
            for rate in (22050, 48000):
                with self.subTest(rate=rate):
                    folder = os.path.join(work, f"voice{rate}")
                    os.makedirs(folder)
                    for i, letter in enumerate(LETTERS):
                        write_wav(os.path.join(folder, f"{letter}.wav"), vowel(rate, 0.12, 110.0 + i, i), rate)
                    frames_dir = os.path.join(work, f"frames{rate}")
                    out = os.path.join(work, f"out{rate}")
                    subprocess.run([sys.executable, TOOL, "all", out, "--source", folder, "--frames", frames_dir,
                                    "--quiet"], check=True)
                    for letter in LETTERS:
                        frames = fr.read_frames(os.path.join(frames_dir, f"{letter}.frames"))
                        voiced = [f for f in frames if f.kind == "voiced"]
                        self.assertTrue(voiced, letter)
                        self.assertTrue(os.path.getsize(os.path.join(out, f"{letter}.wav")) > 106)
                    with open(os.path.join(frames_dir, "A.frames"), encoding="utf-8") as f:
                        self.assertIn(f"voice{rate}", f.readline())
        finally:
            shutil.rmtree(work, ignore_errors=True)

    def test_unknown_source_stops_before_anything_is_written(self):
        work = tempfile.mkdtemp(prefix="speak-encode-")
        try:
            result = subprocess.run([sys.executable, TOOL, "encode", "--source", "nobody:none", "--frames",
                                     os.path.join(work, "frames")], capture_output=True, text=True)
            self.assertEqual(result.returncode, 2)
            self.assertIn("unknown voice", result.stderr)
            self.assertFalse(os.path.exists(os.path.join(work, "frames")))
        finally:
            shutil.rmtree(work, ignore_errors=True)

    def test_plain_without_a_source_speaks_the_default_voice(self):
        import importlib.util
        from chipvoice import plain
        spec = importlib.util.spec_from_file_location("make_letters", TOOL)
        tool = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(tool)
        made = []
        original, plain.make = plain.make, lambda out, voice: made.append((out, voice))
        try:
            self.assertEqual(tool.main(["plain", "/nowhere"]), 0)
        finally:
            plain.make = original
        self.assertEqual(made, [("/nowhere", speak.DEFAULT)])


class GateTest(unittest.TestCase):
    def test_room_goes_and_a_quiet_fricative_stays(self):
        rate = 16000
        rng = np.random.default_rng(7)
        t = np.arange(int(0.3 * rate)) / rate
        vowel = 0.5 * np.sin(2 * np.pi * 200 * t)

        def noise(db, bright):
            x = rng.standard_normal(int(0.1 * rate))
            spectrum = np.fft.rfft(x)
            freqs = np.fft.rfftfreq(len(x), 1.0 / rate)
            x = np.fft.irfft(spectrum * ((freqs > 4500) if bright else (freqs < 1500)), len(x))
            return x / np.sqrt(np.mean(x ** 2)) * np.sqrt(np.mean(vowel ** 2)) * 10.0 ** (db / 20.0)

        # (what follows the vowel, whether it stays)
        cases = {
            "dull room 44 dB down": (noise(-44, False), False),
            "a hiss 44 dB down": (noise(-44, True), True),
            "a dull sound 30 dB down": (noise(-30, False), True),
            "a hiss 55 dB down": (noise(-55, True), False),
        }
        for name, (tail, kept) in cases.items():
            with self.subTest(name):
                out = speak.gate(np.concatenate([vowel, tail]), rate, -48.0, speak.ROOM_DB)
                self.assertAlmostEqual(len(out), len(vowel) + (len(tail) if kept else 0), delta=rate // 100 + 2)


if __name__ == "__main__":
    unittest.main()
