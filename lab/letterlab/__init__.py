"""The letter lab: judges of how well the 26 letters can be told apart, and the sets they judge.

The lab speaks letters and reads chip letters through the letter generator's own package, chipvoice,
which lives with the user tools; this is the one place that puts it on the path.
"""

import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MAKE_LETTERS_DIR = os.path.join(ROOT, "tools", "make-letters")
MAKE_LETTERS = os.path.join(MAKE_LETTERS_DIR, "make-letters.py")
SHIPPED_LETTERS = os.path.join(ROOT, "resources", "letters")

sys.dont_write_bytecode = True
if MAKE_LETTERS_DIR not in sys.path:
    sys.path.insert(0, MAKE_LETTERS_DIR)
