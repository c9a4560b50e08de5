#!/usr/bin/python3
"""How well can the letters be told apart? A recogniser and a panel of voices judge each voice tried,
the voice cut to 8 kHz / 8 bits, and its chip letters. lab/README.md says how to read it.

    letter-report.py [--voices V1,V2,...] [--chip VOICE=DIR ...] [--encode DIR] [--set NAME=DIR ...]
"""

import sys

sys.dont_write_bytecode = True

from letterlab import report

if __name__ == "__main__":
    sys.exit(report.main())
