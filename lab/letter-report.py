#!/usr/bin/python3
"""How well can the letters be told apart? A recogniser, a panel of voices and a trained listener judge
each voice tried in full band, the voice through the chip's band, and its chip letters.
lab/README.md says how to read it.

    letter-report.py [--voices V1,V2,...] [--chip VOICE=DIR ...] [--encode DIR] [--set NAME=DIR ...]
                     [--markdown FILE]
"""

import sys

sys.dont_write_bytecode = True

from letterlab import report

if __name__ == "__main__":
    sys.exit(report.main())
