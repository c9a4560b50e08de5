#!/usr/bin/python3
"""How far can any encoder take a pulse-excited voice?

The chip's only voiced source is one chirp per pitch period. This tool takes
that source on its own: each letter of a voice is analysed every 25 ms
into ten reflection coefficients (make-letters' own analysis, voicing and
pitch), which move to each frame's values in eight steps as the chip's do and
drive a floating-point copy of the chip's lattice: no tables, no integer
arithmetic, no 8-bit output. Two sources, each scaled to the speech's level:

  pulse  one impulse per pitch period, noise where unvoiced
  chirp  the chip's chirp per pitch period, the coefficients of voiced frames
         taken from the chirp-whitened speech as make-letters takes them

Each set is judged as letter-report judges its sets, the voice at 8000 Hz
beside them. A letter that the voice keeps and both sources lose is put at risk
by the excitation itself, before any table or choice of frames; the encoder has
to win it back by choosing frames by what the chip makes of them, and may not manage to.

    excitation-check.py [--voice VOICE] [--panel V1,V2,...] [--judges recogniser,panel] [--markdown FILE]
"""

import argparse
import sys

sys.dont_write_bytecode = True

from letterlab import panel, recogniser, report, sound, vocoder  # puts chipvoice on the path
from chipvoice import speak

SETS = (report.SOURCE, "pulse", "chirp")


class VocodedSets:
    """The voice at the chip's rate and its two vocoded copies."""

    def __init__(self, source):
        self.source = source

    def names(self):
        return list(SETS)

    def letter(self, name, letter):
        x, rate = speak.speak(self.source, letter)
        speech = speak.trim(sound.at_rate(speak.trim(x), rate, sound.CHIP_RATE))
        if name == report.SOURCE:
            return speech, sound.CHIP_RATE
        return vocoder.vocode(speech, name == "pulse"), sound.CHIP_RATE


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--voice", default=speak.DEFAULT, help="the voice analysed (%(default)s)")
    parser.add_argument("--panel", default=",".join(panel.PANEL),
                        help="the panel's voices; the voice's own speaker is always left out")
    parser.add_argument("--judges", default="recogniser,panel", help="recogniser, panel or both")
    parser.add_argument("--cache", metavar="DIR", help="keep the panel's features here between runs")
    parser.add_argument("--markdown", metavar="FILE",
                        help="also write the table into FILE, with the commit and date it was measured on")
    args = parser.parse_args()
    judges = set(args.judges.split(","))
    try:
        source = speak.voice(args.voice)
        names = args.panel.split(",")
        for name in names:
            speak.voice(name)
        if not judges or judges - {report.RECOGNISER, report.PANEL}:
            raise ValueError(f"--judges {args.judges!r}: recogniser, panel or both")
    except ValueError as error:
        parser.error(str(error))
    try:
        hearer = recogniser.Recogniser() if report.RECOGNISER in judges else None
        jury = panel.Panel(panel.panel_for(source, names), args.cache) if report.PANEL in judges else None
        results = report.judge(VocodedSets(source), hearer, jury)
    except RuntimeError as error:
        print(f"excitation-check: {error}", file=sys.stderr)
        return 1
    lines = [f"## {source.name}, vocoded"]
    if jury is not None:
        lines.append(f"panel ({len(jury.voices)} voices): {', '.join(v.name for v in jury.voices)}")
    lines += [""] + report.table(results, reference_name="the voice at 8000 Hz")
    print("\n".join(lines))
    if args.markdown:
        report.write_markdown(args.markdown, "What the chip's source allows", sys.argv[1:], "\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
