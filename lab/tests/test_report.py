"""The report's table, the shipped letters' source and its command line."""

import io
import os
import tempfile
import unittest
from contextlib import redirect_stderr

import numpy as np

import letterlab  # noqa: F401
from chipvoice import speak
from chipvoice.recording import LETTERS
from letterlab import panel, recogniser, report


def column(wrong):
    """Every letter heard right but those in wrong, each heard as Z with the right one third."""
    return {letter: (("Z", 3) if letter in wrong else (letter, 1)) for letter in LETTERS}


class TableTest(unittest.TestCase):
    def setUp(self):
        self.results = {
            (report.RECOGNISER, report.SOURCE): column("E"),
            (report.RECOGNISER, report.BAND): column("EG"),
            (report.RECOGNISER, report.CUT): column("EGT"),
            (report.RECOGNISER, report.CHIP): column("ADEGX"),
            (report.PANEL, report.SOURCE): column(""),
            (report.PANEL, report.CUT): column("O"),
            (report.PANEL, report.CHIP): column("AX"),
        }
        self.lines = report.table(self.results)

    def row(self, first):
        return next(line for line in self.lines if line.split()[0] == first).split()

    def test_counts_rights_per_column(self):
        self.assertEqual(self.row("right")[1:], ["25/26", "24/26", "23/26", "21/26", "26/26", "25/26", "24/26"])

    def test_a_wrong_cell_gives_the_letter_heard_and_the_rights_rank(self):
        self.assertEqual(self.row("A"), ["A", "A", "A", "A", "Z", "3", "A", "A", "Z", "3"])
        self.assertEqual(self.row("B"), ["B"] * 8)

    def test_recogniser_columns_come_first(self):
        header = self.lines[1].split()
        self.assertEqual(header[0], "letter")
        self.assertEqual(" ".join(header[1:]), "source in band 8k 8-bit chip source 8k 8-bit chip")

    def test_names_what_the_chip_loses_and_wins_against_the_cut(self):
        text = "\n".join(self.lines)
        self.assertIn("recogniser, chip: loses 3 against the 8k 8-bit cut (A D X), wins 1 (T)", text)
        self.assertIn("panel, chip: loses 2 against the 8k 8-bit cut (A X), wins 1 (O)", text)

    def test_a_voice_without_chip_letters_has_no_loss_line(self):
        results = {c: cells for c, cells in self.results.items() if c[1] != report.CHIP}
        self.assertNotIn("loses", "\n".join(report.table(results)))


class HighBand:
    """A judge that hears "H" where there is sound above the chip's band, else "L", and keeps the
    lengths it was given."""

    def __init__(self, rate):
        self.rate = rate
        self.lengths = []

    def judge(self, samples, letter):
        spectrum = np.abs(np.fft.rfft(samples)) ** 2
        freqs = np.fft.rfftfreq(len(samples), 1.0 / self.rate)
        self.lengths.append(len(samples))
        return ("H" if spectrum[freqs > 4200].sum() > 0.01 * spectrum.sum() else "L"), 1


class ToneSets:
    """Every letter of the source two tones, 1 and 6 kHz, at 22050 Hz, half a second long."""

    source = speak.voice("espeak-ng:en-us")

    def names(self):
        return [report.SOURCE]

    def letter(self, name, letter):
        t = np.arange(11025) / 22050.0
        return 0.3 * np.sin(2 * np.pi * 1000 * t) + 0.3 * np.sin(2 * np.pi * 6000 * t), 22050


class JudgingTest(unittest.TestCase):
    def test_each_judge_hears_at_its_rate_and_the_band_column_through_the_band(self):
        hearer, jury = HighBand(recogniser.RATE), HighBand(panel.RATE)
        results = report.judge(ToneSets(), hearer, jury)
        self.assertEqual(results[(report.RECOGNISER, report.SOURCE)]["A"][0], "H")
        self.assertEqual(results[(report.RECOGNISER, report.BAND)]["A"][0], "L")
        self.assertEqual(sorted(results), sorted([(report.RECOGNISER, report.SOURCE), (report.RECOGNISER, report.BAND),
                                                  (report.PANEL, report.SOURCE)]))
        self.assertAlmostEqual(hearer.lengths[0], 8000, delta=2)
        self.assertAlmostEqual(jury.lengths[0], 4000, delta=2)

    def test_a_single_judge_leaves_the_others_columns_out(self):
        results = report.judge(ToneSets(), None, HighBand(panel.RATE))
        self.assertEqual(list(results), [(report.PANEL, report.SOURCE)])


class SummaryTest(unittest.TestCase):
    def test_every_voice_has_its_counts_and_losses_and_a_dash_where_a_set_is_missing(self):
        with_chip = {(report.RECOGNISER, report.CUT): column("EG"), (report.RECOGNISER, report.CHIP): column("AEX"),
                     (report.PANEL, report.CUT): column(""), (report.PANEL, report.CHIP): column("O")}
        without = {(report.RECOGNISER, report.CUT): column("B"), (report.PANEL, report.CUT): column("BD")}
        lines = report.summary_table([("espeak-ng:en-us", with_chip), ("flite:awb", without)])
        self.assertTrue(lines[0].rstrip().endswith("rec chip lost pan chip lost"), lines[0])
        self.assertEqual(lines[1].split(), ["espeak-ng:en-us", "24/26", "23/26", "26/26", "25/26", "2", "1"])
        self.assertEqual(lines[2].split(), ["flite:awb", "25/26", "-", "24/26", "-", "-", "-"])


class ShippedSourceTest(unittest.TestCase):
    def test_reads_the_voice_from_the_frame_files_header(self):
        cases = {
            "# Letter A: espeak-ng en-us at 140 words per minute, in chip frames of 25 ms.": "espeak-ng:en-us",
            "# Letter A: espeak-ng en-us+m3 at 140 words per minute, in chip frames of 25 ms.": "espeak-ng:en-us+m3",
            "# Letter A: flite voice kal16, in chip frames of 25 ms.": "flite:kal16",
            "# Letter A: flite voice kal, in chip frames of 25 ms.": "flite:kal",
            "# Letter A: festival voice cmu_us_slt_arctic_hts, in chip frames of 25 ms.":
                "festival:cmu_us_slt_arctic_hts",
            "# Letter A: the recording speaker/, in chip frames of 25 ms.": None,
        }
        for header, name in cases.items():
            with self.subTest(header), tempfile.TemporaryDirectory() as folder:
                os.makedirs(os.path.join(folder, "frames"))
                with open(os.path.join(folder, "frames", "A.frames"), "w", encoding="utf-8") as f:
                    f.write(header + "\nstop     bits=4\n")
                self.assertEqual(report.shipped_source(folder), name)

    def test_no_frame_files_no_source(self):
        with tempfile.TemporaryDirectory() as folder:
            self.assertIsNone(report.shipped_source(folder))


class CommandLineTest(unittest.TestCase):
    def test_bad_arguments_exit_2_naming_the_fault(self):
        cases = [(["--voices", "espeak-ng:xx"], "unknown voice"),
                 (["--voices", "flite:awb", "--chip", "/tmp"], "NAME=DIR"),
                 (["--voices", "flite:awb", "--chip", "flite:awb=/nonexistent/letters"], "no such folder"),
                 (["--voices", "flite:awb", "--judges", "ears"], "--judges"),
                 (["--voices", "flite:awb", "--panel", "flite:awb,flite:nobody"], "unknown voice")]
        for argv, message in cases:
            with self.subTest(argv=argv):
                err = io.StringIO()
                with redirect_stderr(err), self.assertRaises(SystemExit) as exit:
                    report.main(argv)
                self.assertEqual(exit.exception.code, 2)
                self.assertIn(message, err.getvalue())


if __name__ == "__main__":
    unittest.main()
