"""The report's table, the shipped letters' source, its command line and its Markdown file."""

import io
import os
import sys
import tempfile
import types
import unittest
from contextlib import redirect_stderr, redirect_stdout
from unittest import mock

import numpy as np

import letterlab  # noqa: F401
from chipvoice import speak
from chipvoice.recording import LETTERS
from letterlab import listener, panel, recogniser, report, sound


def column(wrong):
    """Every letter heard right but those in wrong, each heard as Z with the right one third."""
    return {letter: (("Z", 3) if letter in wrong else (letter, 1)) for letter in LETTERS}


class TableTest(unittest.TestCase):
    def setUp(self):
        self.results = {
            (report.RECOGNISER, report.SOURCE): column("E"),
            (report.RECOGNISER, report.BAND): column("EGT"),
            (report.RECOGNISER, report.CHIP): column("ADEGX"),
            (report.PANEL, report.SOURCE): column("O"),
            (report.PANEL, report.BAND): column("O"),
            (report.PANEL, report.CHIP): column("AX"),
            (report.LISTENER, report.SOURCE): column(""),
            (report.LISTENER, report.BAND): column("S"),
            (report.LISTENER, report.CHIP): column("SF"),
        }
        self.lines = report.table(self.results)

    def row(self, first):
        return next(line for line in self.lines if line.split()[0] == first).split()

    def test_counts_rights_per_column(self):
        self.assertEqual(self.row("right")[1:], ["25/26", "23/26", "21/26", "25/26", "25/26", "24/26",
                                                 "26/26", "25/26", "24/26"])

    def test_a_wrong_cell_gives_the_letter_heard_and_the_rights_rank(self):
        self.assertEqual(self.row("A"), ["A", "A", "A", "Z", "3", "A", "A", "Z", "3", "A", "A", "A"])
        self.assertEqual(self.row("B"), ["B"] * 10)

    def test_judges_in_order_each_with_its_sets(self):
        header = self.lines[1].split()
        self.assertEqual(header[0], "letter")
        self.assertEqual(" ".join(header[1:]), " ".join(["source in band chip"] * 3))
        self.assertEqual(self.lines[0].split(), ["judge", "recogniser", "panel", "listener"])

    def test_names_what_a_set_loses_and_wins_against_the_voice_in_full_band(self):
        text = "\n".join(self.lines)
        self.assertIn("recogniser, in band: loses 2 against the voice in full band (G T), wins 0 (none)", text)
        self.assertIn("recogniser, chip: loses 4 against the voice in full band (A D G X), wins 0 (none)", text)
        self.assertIn("panel, chip: loses 2 against the voice in full band (A X), wins 1 (O)", text)
        self.assertIn("listener, chip: loses 2 against the voice in full band (F S), wins 0 (none)", text)

    def test_a_voice_without_chip_letters_has_loss_lines_for_its_band_alone(self):
        results = {c: cells for c, cells in self.results.items() if c[1] != report.CHIP}
        losses = [line for line in report.table(results) if "loses" in line]
        self.assertEqual([line.split(":")[0] for line in losses],
                         ["recogniser, in band", "panel, in band", "listener, in band"])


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


class ToneSets(report.Sets):
    """Every letter of the source two tones, 1 and 6 kHz, at 22050 Hz, half a second long, the first
    and last tenth of it 45 dB down (a quiet consonant, not room noise); the in-band set made from it
    as the report makes it."""

    def __init__(self):
        super().__init__("espeak-ng:en-us", {})

    def letter(self, name, letter):
        if name != report.SOURCE:
            return super().letter(name, letter)
        t = np.arange(11025) / 22050.0
        x = 0.3 * np.sin(2 * np.pi * 1000 * t) + 0.3 * np.sin(2 * np.pi * 6000 * t)
        x[:1102] *= 10.0 ** (-45.0 / 20.0)
        x[-1102:] *= 10.0 ** (-45.0 / 20.0)
        return sound.letter_only(x, 22050), 22050


class Ear(HighBand):
    def __init__(self, band):
        super().__init__(listener.RATES[band])
        self.band = band


class Neural(HighBand):
    """A neural judge's face: its rate as RATE."""

    def __init__(self, rate):
        super().__init__(rate)
        self.RATE = rate


class FakeNeural:
    """A neural judge that hears every letter as A, at 16 kHz."""

    RATE = 16000

    def __init__(self, model="fake"):
        self.model = model

    def scores(self, samples):
        return np.arange(26, 0, -1, dtype=np.float64)

    def first(self, samples):
        return "A"

    def judge(self, samples, letter):
        return "A", 1 + LETTERS.index(letter)

    def spread(self, letters):
        return [sum(letter == "A" for letter in letters)] * 8


class JudgingTest(unittest.TestCase):
    def test_each_judge_hears_at_its_rate_and_the_band_set_through_the_band(self):
        hearer, jury = HighBand(recogniser.RATE), HighBand(panel.RATE)
        ears = {band: Ear(band) for band in listener.RATES}
        neural = {report.WHISPER: Neural(16000), report.WAV2VEC2: Neural(16000)}
        results = report.judge(ToneSets(), hearer, jury, listeners=ears, neural=neural)
        for j in (report.RECOGNISER, *neural):
            self.assertEqual(results[(j, report.SOURCE)]["A"][0], "H")
            self.assertEqual(results[(j, report.BAND)]["A"][0], "L")
        self.assertEqual(results[(report.RECOGNISER, report.SOURCE)]["A"][0], "H")
        self.assertEqual(results[(report.RECOGNISER, report.BAND)]["A"][0], "L")
        self.assertEqual(results[(report.LISTENER, report.SOURCE)]["A"][0], "H")
        self.assertEqual(results[(report.LISTENER, report.BAND)]["A"][0], "L")
        self.assertEqual(sorted(results), sorted((j, n) for j in report.JUDGES for n in (report.SOURCE, report.BAND)))
        # Half a second, its quiet ends kept: nothing the voice has is gated away.
        self.assertAlmostEqual(hearer.lengths[0], 8000, delta=2)
        self.assertAlmostEqual(neural[report.WHISPER].lengths[0], 8000, delta=2)
        self.assertAlmostEqual(jury.lengths[0], 4000, delta=2)
        self.assertAlmostEqual(ears[listener.FULL].lengths[0], 8000, delta=2)
        self.assertAlmostEqual(ears[listener.BAND].lengths[0], 4000, delta=2)

    def test_a_single_judge_leaves_the_others_columns_out(self):
        results = report.judge(ToneSets(), None, HighBand(panel.RATE))
        self.assertEqual(list(results), [(report.PANEL, report.SOURCE), (report.PANEL, report.BAND)])


class SummaryTest(unittest.TestCase):
    def test_every_voice_has_its_counts_and_losses_and_a_dash_where_a_set_is_missing(self):
        with_chip = {(report.RECOGNISER, report.SOURCE): column("EG"), (report.RECOGNISER, report.CHIP): column("AEX"),
                     (report.PANEL, report.SOURCE): column(""), (report.PANEL, report.CHIP): column("O")}
        without = {(report.RECOGNISER, report.SOURCE): column("B"), (report.PANEL, report.SOURCE): column("BD")}
        trust = {listener.FULL: 0.5, listener.BAND: 0.25}
        lines = report.summary_table([("espeak-ng:en-us", with_chip, trust), ("flite:awb", without, {})])
        self.assertEqual(lines[0].split()[-8:], "rec chip lost pan chip lost lis unheard".split(), lines[0])
        self.assertEqual(lines[1].split(), ["espeak-ng:en-us", "24/26", "23/26", "26/26", "25/26", "2", "1", "13.0/6.5"])
        self.assertEqual(lines[2].split(), ["flite:awb", "25/26", "-", "24/26", "-", "-", "-", "-"])

    def test_the_recogniser_s_nudged_mean_per_set_and_a_dash_where_a_voice_has_none(self):
        results = {(report.RECOGNISER, report.SOURCE): column("")}
        spreads = {"espeak-ng:en-us": {(report.RECOGNISER, report.SOURCE): [26, 25, 24, 26],
                                       (report.RECOGNISER, report.CHIP): [10, 11, 12, 11]},
                   "flite:awb": {(report.RECOGNISER, report.SOURCE): [20, 21]}}
        lines = report.summary_table([("espeak-ng:en-us", results, {}), ("flite:awb", results, {})], spreads)
        self.assertEqual(lines[0].split()[-6:], "rec source mean rec chip mean".split(), lines[0])
        self.assertEqual(lines[1].split()[-2:], ["25.2", "11.0"])
        self.assertEqual(lines[2].split()[-2:], ["20.5", "-"])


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
                 (["--voices", "flite:awb", "--judges", "panel,ears"], "--judges"),
                 (["--voices", "flite:awb", "--panel", "flite:awb,flite:nobody"], "unknown voice")]
        for argv, message in cases:
            with self.subTest(argv=argv):
                err = io.StringIO()
                with redirect_stderr(err), self.assertRaises(SystemExit) as exit:
                    report.main(argv)
                self.assertEqual(exit.exception.code, 2)
                self.assertIn(message, err.getvalue())


class NeuralJudgeTest(unittest.TestCase):
    def test_a_judge_not_in_the_tree_stops_the_report_with_one_line(self):
        err = io.StringIO()
        with mock.patch.dict(report.NEURAL, {report.WAV2VEC2: ("no_such_judge", "Nobody")}), redirect_stderr(err):
            status = report.main(["--voices", "flite:awb", "--judges", "wav2vec2", "--quiet"])
        self.assertEqual(status, 1)
        self.assertEqual(err.getvalue(), "letter-report: the wav2vec2 judge is not in this tree "
                                         "(no lab/letterlab/no_such_judge.py)\n")

    def test_a_neural_judge_s_columns_spread_natural_counts_and_held_out_counts_are_printed(self):
        module = types.ModuleType("letterlab.fake_judge")
        module.Fake = FakeNeural
        out = io.StringIO()
        with mock.patch.dict(sys.modules, {"letterlab.fake_judge": module}), \
                mock.patch.dict(report.NEURAL, {report.WHISPER: ("fake_judge", "Fake")}), redirect_stdout(out):
            status = report.main(["--voices", "flite:awb", "--judges", "whisper", "--natural", "flite:awb,flite:slt",
                                  "--held-out", "held", "--quiet"])
        text = out.getvalue()
        self.assertEqual(status, 0, text)
        # The fake hears every letter as A: one right of 26 in each band, for each voice.
        self.assertIn("natural letters, right of 26, full band / in band: whisper (fake)", text)
        self.assertRegex(text, r"\n  flite:slt +1 / 1\n")
        self.assertIn("whisper (fake): natural letters right 1.0 / 1.0 of 26 (full band / in band, mean of 2 voices);"
                      " this voice 1 / 1", text)
        self.assertIn("whisper, right N/26 as it is and under changes no listener notices", text)
        self.assertRegex(text, r"\n  source +1  1  1  1  1  1  1  1   mean  1\.0, 1 to 1\n")
        self.assertIn("held out of every choice, whisper (held): right source 1/26, in band 1/26", text)
        self.assertEqual(next(line for line in text.splitlines() if line.startswith("right")).split(),
                         ["right", "1/26", "1/26"])

    def test_natural_accuracy_counts_each_band_and_is_kept_in_the_cache(self):
        judge = Neural(16000)
        judge.first = lambda samples: "H" if judge.judge(samples, "A")[0] == "H" else "A"
        with tempfile.TemporaryDirectory() as folder, mock.patch.object(report, "Sets", lambda v, f: ToneSets()):
            counts = report.natural_accuracy({report.WHISPER: judge}, ["espeak-ng:en-us"], folder)
            # The source is heard as H, never right but for H; in band as A, right for A alone.
            self.assertEqual(counts, {report.WHISPER: {"espeak-ng:en-us": (1, 1)}})
            heard = len(judge.lengths)
            again = report.natural_accuracy({report.WHISPER: judge}, ["espeak-ng:en-us"], folder)
        self.assertEqual(again, counts)
        self.assertEqual(len(judge.lengths), heard)


class MarkdownTest(unittest.TestCase):
    def test_keeps_every_line_under_its_heading_and_names_the_commit(self):
        text = "## flite:awb\nchip: /tmp/awb\n\nletter  source\nA            A\n\n## right N/26, every voice\n  x  1/26\n"
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "results", "letters.md")
            report.write_markdown(path, "Letter report: flite:awb", ["--voices", "flite:awb"], text)
            with open(path, encoding="utf-8") as f:
                lines = f.read().splitlines()
        commit, _, _ = report.measured_on()
        self.assertEqual(lines[0], "# Letter report: flite:awb")
        self.assertTrue(any(line.startswith(f"at commit {commit} on ") for line in lines[:5]))
        self.assertIn("--voices flite:awb`", lines[2])
        # Headings stand outside the preformatted blocks, and every other line is kept inside one.
        inside = False
        kept = []
        for line in lines[5:]:
            if line.startswith("```"):
                inside = not inside
            elif line.startswith("## "):
                self.assertFalse(inside, line)
            elif inside:
                kept.append(line)
        self.assertFalse(inside)
        self.assertEqual(kept, ["chip: /tmp/awb", "", "letter  source", "A            A", "  x  1/26"])


if __name__ == "__main__":
    unittest.main()
