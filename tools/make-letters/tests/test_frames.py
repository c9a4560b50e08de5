"""The frame files: their packed sizes, their text form and what is refused."""

import contextlib
import importlib.util
import io
import math
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

from chipvoice import frames as fr
from chipvoice import recording

ROOT = os.path.dirname(os.path.dirname(HERE))
FRAMES_DIR = os.path.join(ROOT, "resources", "letters", "frames")
TOOL = os.path.join(HERE, "make-letters.py")

K = [5, 20, 8, 9, 7, 8, 9, 3, 4, 4]


class PackingTest(unittest.TestCase):
    def test_sizes_follow_the_chip_format(self):
        cases = [(fr.voiced(9, 12, K), 49), (fr.unvoiced(9, K), 28), (fr.repeat(9, 12), 10),
                 (fr.SILENT, 4), (fr.STOP, 4)]
        for frame, bits in cases:
            with self.subTest(frame.kind):
                self.assertEqual(frame.bits(), bits)

    def test_bit_stream(self):
        # energy 9, repeat 1, pitch 12: 1001 1 01100; then stop 1111; padded to whole bytes.
        self.assertEqual(fr.pack([fr.repeat(9, 12), fr.STOP]), bytes([0b10011011, 0b00111100]))

    def test_text_round_trip(self):
        frames = [fr.voiced(9, 12, K), fr.repeat(10, 0), fr.unvoiced(3, K), fr.SILENT, fr.STOP]
        text = fr.format_frames(frames, ("a header",))
        self.assertIn("voiced   bits=49 energy=9 pitch=12 k1=5", text)
        self.assertEqual(fr.parse_frames(text), frames)


class MalformedTest(unittest.TestCase):
    GOOD = ("# header\n"
            "voiced bits=49 energy=9 pitch=12 k1=5 k2=20 k3=8 k4=9 k5=7 k6=8 k7=9 k8=3 k9=4 k10=4\n"
            "unvoiced bits=28 energy=9 k1=5 k2=20 k3=8 k4=9\n"
            "stop bits=4\n")

    def test_refused_with_line_and_field(self):
        v = "voiced bits=49 energy=9 pitch=12 k1=5 k2=20 k3=8 k4=9 k5=7 k6=8 k7=9 k8=3 k9=4 k10=4"
        cases = [
            ("unknown field", v + " k11=1\nstop bits=4\n", 1, "k11"),
            ("field of another kind", "unvoiced bits=28 energy=9 pitch=3 k1=5 k2=20 k3=8 k4=9\nstop bits=4\n",
             1, "pitch"),
            ("index out of its table", v.replace("k8=3", "k8=8") + "\nstop bits=4\n", 1, "k8"),
            ("energy code as a level", v.replace("energy=9", "energy=15") + "\nstop bits=4\n", 1, "energy"),
            ("voiced without pitch", v.replace("pitch=12", "pitch=0") + "\nstop bits=4\n", 1, "pitch"),
            ("missing field", v.replace(" k3=8", "") + "\nstop bits=4\n", 1, "k3"),
            ("wrong size", v.replace("bits=49", "bits=48") + "\nstop bits=4\n", 1, "bits"),
            ("not a number", v.replace("k2=20", "k2=x") + "\nstop bits=4\n", 1, "k2"),
            ("unknown kind", "# c\nloud bits=4\nstop bits=4\n", 2, "kind"),
            ("frame after stop", v + "\nstop bits=4\n\nsilent bits=4\n", 4, "kind"),
            ("no stop", v + "\n", 1, "kind"),
        ]
        for name, text, line, field in cases:
            with self.subTest(name):
                with self.assertRaises(fr.FrameError) as caught:
                    fr.parse_frames(text, "Q.frames")
                self.assertEqual((caught.exception.line, caught.exception.field), (line, field))
                self.assertTrue(str(caught.exception).startswith(f"Q.frames:{line}: {field}: "))

    def test_good_file_parses(self):
        self.assertEqual(len(fr.parse_frames(self.GOOD)), 3)


class DecodeCommandTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="frames-test-")
        self.frames = os.path.join(self.work, "frames")
        shutil.copytree(FRAMES_DIR, self.frames)
        self.out = os.path.join(self.work, "out")

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def decode(self):
        return subprocess.run([sys.executable, TOOL, "decode", self.out, "--frames", self.frames, "--quiet"],
                              capture_output=True, text=True)

    def test_bad_file_stops_the_run_and_writes_nothing(self):
        path = os.path.join(self.frames, "M.frames")
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
        line = next(i for i, text in enumerate(lines, 1) if text.startswith("voiced"))
        lines[line - 1] = lines[line - 1].replace("k9=", "k11=")
        with open(path, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
        result = self.decode()
        self.assertEqual(result.returncode, 2)
        self.assertIn(f"{path}:{line}: k11: unknown field", result.stderr)
        self.assertFalse(os.path.exists(self.out))

    def test_table_prints_each_letters_peak(self):
        result = subprocess.run([sys.executable, TOOL, "decode", self.out, "--frames", self.frames],
                                capture_output=True, text=True, check=True)
        rows = {line.split()[0]: line.split() for line in result.stdout.splitlines()
                if line.split() and line.split()[0] in recording.LETTERS}
        self.assertEqual(sorted(rows), list(recording.LETTERS))
        for letter, row in rows.items():
            with self.subTest(letter):
                self.assertEqual(len(row), 4, row)  # letter, frames, bits, peak
                with open(os.path.join(self.out, f"{letter}.wav"), "rb") as f:
                    data = f.read()[106:]
                pcm = [int.from_bytes(data[i:i + 2], "little", signed=True) for i in range(0, len(data), 2)]
                peak = max(abs(v) for v in pcm)
                self.assertAlmostEqual(float(row[3]), 20.0 * math.log10(peak / 32768.0), places=2)

    def test_letter_too_long_for_its_slot_is_refused(self):
        path = os.path.join(self.frames, "F.frames")
        with open(path, encoding="utf-8") as f:
            text = f.read()
        voiced = next(t for t in text.splitlines() if t.startswith("voiced"))
        text = text.replace("stop ", (voiced + "\n") * 20 + "stop ", 1)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        result = self.decode()
        self.assertEqual(result.returncode, 2)
        self.assertIn("F.frames", result.stderr)
        self.assertIn(f"slot {recording.FRAMES['F']}", result.stderr)
        self.assertFalse(os.path.exists(self.out))


def _load_tool():
    spec = importlib.util.spec_from_file_location("make_letters", TOOL)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


class HandEditTest(unittest.TestCase):
    """encode keeps a frame file marked as edited by hand, unless forced."""

    ENCODED = [fr.voiced(9, 12, K), fr.STOP]
    EDITED = ("# Letter A: ...\n# hand-edited: K2 one up in frame 3 for the plain voice's F2\n"
              "voiced bits=49 energy=10 pitch=12 k1=5 k2=21 k3=8 k4=9 k5=7 k6=8 k7=9 k8=3 k9=4 k10=4\n"
              "stop bits=4\n")

    def setUp(self):
        self.tool = _load_tool()
        self.frames = tempfile.mkdtemp(prefix="hand-edit-test-")

    def tearDown(self):
        shutil.rmtree(self.frames, ignore_errors=True)

    def encode(self, force):
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            self.tool.encode_all(self.frames, force, lambda letter: self.ENCODED)
        return out.getvalue()

    def write(self, letter, text):
        with open(os.path.join(self.frames, f"{letter}.frames"), "w", encoding="utf-8") as f:
            f.write(text)

    def read(self, letter):
        with open(os.path.join(self.frames, f"{letter}.frames"), encoding="utf-8") as f:
            return f.read()

    def test_marked_files_are_kept_unless_forced(self):
        marked_late = "# header\nstop bits=4\n# hand-edited: after the first frame, so not a header\n"
        for force in (False, True):
            with self.subTest(force=force):
                self.write("A", self.EDITED)
                self.write("B", "# Letter B, as encoded\nstop bits=4\n")
                self.write("C", marked_late)
                printed = self.encode(force)
                encoded = fr.format_frames(self.ENCODED)
                self.assertEqual(self.read("A") == self.EDITED, not force)
                self.assertEqual("kept A.frames" in printed, not force)
                if not force:
                    self.assertIn("K2 one up in frame 3", printed)
                for letter in "BCZ":  # unmarked, marked below its frames, and missing
                    self.assertTrue(self.read(letter).endswith(encoded), letter)
                    self.assertNotIn(f"kept {letter}", printed)

    def test_reason(self):
        cases = [
            ("# hand-edited: F2 up\nstop bits=4\n", "F2 up"),
            ("# Letter A\n\n#   Hand-Edited:   energy down  \nstop bits=4\n", "energy down"),
            ("# hand-edited:\nstop bits=4\n", "no reason given"),
            ("# Letter A\nstop bits=4\n", None),
            ("stop bits=4 # hand-edited: a comment on a frame line\n", None),
        ]
        for text, reason in cases:
            with self.subTest(text=text):
                self.assertEqual(fr.hand_edit_reason(text), reason)


if __name__ == "__main__":
    unittest.main()
