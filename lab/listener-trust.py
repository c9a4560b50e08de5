#!/usr/bin/python3
"""How far the trained listener can be trusted: each speaker left out in turn, the listener trained on
the rest, the speaker's natural letters judged, in full band and in the chip's band.

    listener-trust.py [--cache DIR]
"""

import argparse
import sys

sys.dont_write_bytecode = True

from letterlab import listener  # puts chipvoice on the path

from chipvoice import speak  # noqa: E402


def main(argv=None):
    parser = argparse.ArgumentParser(prog="listener-trust.py", description=__doc__.split("\n")[0])
    parser.add_argument("--cache", metavar="DIR", help="keep the listener's features here between runs")
    args = parser.parse_args(argv)
    try:
        data = listener.corpus([speak.voice(n) for n in sorted(speak.VOICES)], args.cache)
    except RuntimeError as error:
        print(f"listener-trust: {error}", file=sys.stderr)
        return 1
    results = {band: listener.leave_one_speaker_out(data[band]) for band in listener.RATES}
    print(f"    {'speaker left out':28} {'full band':>12} {'in band':>12}")
    for s in sorted(results[listener.FULL]):
        cells = []
        for band in listener.RATES:
            right, heard = results[band][s]
            cells.append(f"{right:>5}/{heard:<4} {26 * right / heard:4.1f}")
        print(f"    {s:28} " + " ".join(cells))
    print(f"    {'all speakers':28} " + " ".join(f"{'':>10}{26 * listener.accuracy(results[b]):5.1f}/26"
                                                  for b in listener.RATES))
    print(f"    {'recorded speakers':28} " + " ".join(
        f"{'':>10}{26 * listener.accuracy(listener.recorded(results[b])):5.1f}/26" for b in listener.RATES))
    return 0


if __name__ == "__main__":
    sys.exit(main())
