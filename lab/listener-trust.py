#!/usr/bin/python3
"""How far the trained listener can be trusted: each speaker left out in turn, the listener trained on
the rest, the speaker's natural letters judged, in full band and in the chip's band.

    listener-trust.py [--cache DIR] [--markdown FILE]
"""

import argparse
import sys

sys.dont_write_bytecode = True

from letterlab import listener, report  # puts chipvoice on the path

from chipvoice import speak  # noqa: E402


def main(argv=None):
    parser = argparse.ArgumentParser(prog="listener-trust.py", description=__doc__.split("\n")[0])
    parser.add_argument("--cache", metavar="DIR", help="keep the listener's features here between runs")
    parser.add_argument("--markdown", metavar="FILE",
                        help="also write the table into FILE, with the commit and date it was measured on")
    args = parser.parse_args(argv)
    try:
        data = listener.corpus([speak.voice(n) for n in sorted(speak.VOICES)], args.cache)
    except RuntimeError as error:
        print(f"listener-trust: {error}", file=sys.stderr)
        return 1
    results = {band: listener.leave_one_speaker_out(data[band]) for band in listener.RATES}
    lines = table(results)
    print("\n".join(lines))
    if args.markdown:
        report.write_markdown(args.markdown, "The trained listener on speakers it never heard",
                              sys.argv[1:] if argv is None else argv, "\n".join(lines))
    return 0


def table(results):
    """A row per speaker left out: its letters heard right of its natural letters, in full band and
    in the chip's band, then all speakers' and the recorded speakers' accuracy in letters of 26."""
    lines = []
    lines.append(f"    {'speaker left out':28} {'full band':>12} {'in band':>12}")
    for s in sorted(results[listener.FULL]):
        cells = []
        for band in listener.RATES:
            right, heard = results[band][s]
            cells.append(f"{right:>5}/{heard:<4} {26 * right / heard:4.1f}")
        lines.append(f"    {s:28} " + " ".join(cells))
    lines.append(f"    {'all speakers':28} " + " ".join(f"{'':>10}{26 * listener.accuracy(results[b]):5.1f}/26"
                                                          for b in listener.RATES))
    lines.append(f"    {'recorded speakers':28} " + " ".join(
        f"{'':>10}{26 * listener.accuracy(listener.recorded(results[b])):5.1f}/26" for b in listener.RATES))
    return lines


if __name__ == "__main__":
    sys.exit(main())
