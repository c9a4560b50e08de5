#!/usr/bin/python3
"""Draws spectrograms of a few letters, the plain voice beside the chip voice, into one PNG.

    letter-voices.py [--letters SEFX] [--plain DIR] [--chip DIR] [--out docs/letter-voices.png]

The plain voice is made afresh with make-letters.py unless --plain names its folder.
Needs python3-matplotlib and python3-numpy (installed with apt-get when missing).
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
MAKE_LETTERS = os.path.join(ROOT, "tools", "make-letters", "make-letters.py")


def ensure_packages():
    missing = [p for p in ("python3-matplotlib", "python3-numpy")
               if subprocess.run(["dpkg-query", "-W", "-f=${Status}", p], capture_output=True,
                                 text=True).stdout.strip() != "install ok installed"]
    if missing:
        sudo = [] if os.geteuid() == 0 else ["sudo"]
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        subprocess.run(sudo + ["apt-get", "install", "-y", "-qq", "--no-install-recommends"] + missing,
                       check=True, env=env)


def read(path):
    import numpy as np
    with open(path, "rb") as f:
        data = f.read()
    return np.frombuffer(data[106:], dtype="<i2").astype(np.float64) / 32768.0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--letters", default="SEFX")
    parser.add_argument("--plain")
    parser.add_argument("--chip", default=os.path.join(ROOT, "resources", "letters"))
    parser.add_argument("--out", default=os.path.join(ROOT, "docs", "letter-voices.png"))
    args = parser.parse_args()
    ensure_packages()
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    import numpy as np

    work = tempfile.mkdtemp(prefix="spectrograms-")
    try:
        plain = args.plain
        if plain is None:
            plain = os.path.join(work, "plain")
            subprocess.run([sys.executable, MAKE_LETTERS, "plain", plain], check=True, stdout=subprocess.DEVNULL)
        rows = len(args.letters)
        fig, axes = plt.subplots(rows, 2, figsize=(9, 2.1 * rows), sharex=True, sharey=True)
        axes = np.atleast_2d(axes)
        for row, letter in enumerate(args.letters):
            for col, (name, folder) in enumerate((("plain voice", plain), ("chip voice", args.chip))):
                ax = axes[row, col]
                x = read(os.path.join(folder, f"{letter}.wav"))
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
