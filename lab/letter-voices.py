#!/usr/bin/python3
"""Draws spectrograms of a few letters, the plain voice beside the chip voice, into one PNG.

    letter-voices.py [--letters SEFX] [--plain DIR | --source VOICE] [--chip DIR] [--out docs/letter-voices.png]

The plain voice is made afresh with make-letters.py unless --plain names its folder.
Needs python3-matplotlib and python3-numpy (scripts/setup.sh installs them).
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True

from letterlab import MAKE_LETTERS, ROOT, SHIPPED_LETTERS
from chipvoice.recording import read_wav_samples


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--letters", default="SEFX")
    parser.add_argument("--plain")
    parser.add_argument("--source", help="the plain voice made afresh (the encoder's default voice)")
    parser.add_argument("--chip", default=SHIPPED_LETTERS)
    parser.add_argument("--out", default=os.path.join(ROOT, "docs", "letter-voices.png"))
    args = parser.parse_args()
    try:
        import matplotlib
    except ImportError:
        print("letter-voices: matplotlib is missing: install the Debian package python3-matplotlib "
              "(scripts/setup.sh)", file=sys.stderr)
        return 1
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    import numpy as np

    work = tempfile.mkdtemp(prefix="spectrograms-")
    try:
        plain = args.plain
        if plain is None:
            plain = os.path.join(work, "plain")
            subprocess.run([sys.executable, MAKE_LETTERS, "plain", plain]
                           + (["--source", args.source] if args.source else []), check=True, stdout=subprocess.DEVNULL)
        rows = len(args.letters)
        fig, axes = plt.subplots(rows, 2, figsize=(9, 2.1 * rows), sharex=True, sharey=True)
        axes = np.atleast_2d(axes)
        for row, letter in enumerate(args.letters):
            for col, (name, folder) in enumerate((("plain voice", plain), ("chip voice", args.chip))):
                ax = axes[row, col]
                x = read_wav_samples(os.path.join(folder, f"{letter}.wav")) / 32768.0
                with np.errstate(divide="ignore"):
                    ax.specgram(x, NFFT=1024, Fs=44100, noverlap=896, cmap="magma", vmin=-130, vmax=-20)
                ax.set_facecolor("black")  # digital silence has no level to colour
                ax.set_ylim(0, 11025)
                ax.set_title(f"{letter}, {name}", fontsize=9)
                if col == 0:
                    ax.set_ylabel("Hz")
        for ax in axes[-1]:
            ax.set_xlabel("s")
        fig.tight_layout()
        os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
        fig.savefig(args.out, dpi=80)
        print(args.out)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
