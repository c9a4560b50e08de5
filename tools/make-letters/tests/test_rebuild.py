"""Decoding the committed frames rebuilds the committed recordings byte for byte."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ROOT = os.path.dirname(os.path.dirname(HERE))
LETTERS_DIR = os.path.join(ROOT, "resources", "letters")
TOOL = os.path.join(HERE, "make-letters.py")


class RebuildTest(unittest.TestCase):
    def test_frames_rebuild_every_recording(self):
        out = tempfile.mkdtemp(prefix="letters-rebuild-")
        try:
            subprocess.run([sys.executable, TOOL, "decode", out, "--quiet"], check=True)
            for letter in "ABCDEFGHIJKLMNOPQRSTUVWXYZ":
                with self.subTest(letter):
                    with open(os.path.join(out, f"{letter}.wav"), "rb") as f:
                        rebuilt = f.read()
                    with open(os.path.join(LETTERS_DIR, f"{letter}.wav"), "rb") as f:
                        committed = f.read()
                    self.assertEqual(len(rebuilt), len(committed))
                    self.assertTrue(rebuilt == committed, f"{letter}.wav differs from what its frames decode to")
        finally:
            shutil.rmtree(out, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
