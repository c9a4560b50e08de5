"""A letter's name as a speech engine says it, or as a folder of recordings holds it.

One place for every tool that needs a spoken letter: the encoder, the plain voice and the
intelligibility report. Nothing here installs anything: a missing program or voice raises
RuntimeError naming the Debian package that brings it (scripts/setup.sh installs them all). The
neural voices (engine piper) run in the lab's venv (scripts/setup.sh lab) through piper_say.py, as a
child process: this module itself needs Debian's python and numpy alone.
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
from dataclasses import dataclass

import numpy as np

from .recording import LETTERS

# espeak-ng's pace: a deliberate spelling pace, most letters fill their slot without a tempo change.
WORDS_PER_MINUTE = 140
# Trim thresholds relative to the utterance's peak. The onset one is higher so the letter opens on
# audible sound, the tail one lower so soft endings (F, S) survive.
ONSET_DB = -50.0
TAIL_DB = -60.0


@dataclass(frozen=True)
class Voice:
    name: str     # "espeak-ng:en-us", "flite:awb", "festival:kal_diphone", "piper:en_GB-cori-high", "dir:/path"
    engine: str   # "espeak-ng" | "flite" | "festival" | "piper" | "dir"
    voice: str    # the engine's own voice id (a piper voice's name on the hub, or its .onnx file), or the folder
    family: str   # the engine for synthetic voices, "dir:<path>" for recordings


def _voices():
    out = {}
    for v in ("en-us", "en", "en-gb", "en-gb-scotland", "en-gb-x-gbclan", "en-gb-x-rp", "en-gb-x-gbcwmd",
              "en-029", "en-us+m3", "en-us+m7", "en-us+f2", "en-us+f3", "en-us+klatt", "en-gb-x-rp+f4"):
        out[f"espeak-ng:{v}"] = Voice(f"espeak-ng:{v}", "espeak-ng", v, "espeak-ng")
    for v in ("awb", "rms", "slt", "kal16", "kal"):
        out[f"flite:{v}"] = Voice(f"flite:{v}", "flite", v, "flite")
    for v in ("kal_diphone", "ked_diphone", "cmu_us_slt_arctic_hts"):
        out[f"festival:{v}"] = Voice(f"festival:{v}", "festival", v, "festival")
    return out


VOICES = _voices()
# The neural voices, fetched from the model hub by name. Apart from VOICES, whose voices are Debian's
# and which the lab's trained listener takes as its corpus.
NEURAL = {f"piper:{v}": Voice(f"piper:{v}", "piper", v, "piper")
          for v in ("en_US-ljspeech-medium", "en_US-john-medium", "en_GB-cori-high")}
KNOWN = {**VOICES, **NEURAL}
# The shipped letters' voice, chosen by the lab's intelligibility report (tools/README).
DEFAULT = "festival:cmu_us_slt_arctic_hts"

# The Debian package behind each voice, for the message when it is missing.
_PACKAGES = {
    "espeak-ng": "espeak-ng",
    "flite": "flite",
    "festival:kal_diphone": "festvox-kallpc16k",
    "festival:ked_diphone": "festvox-kdlpc16k",
    "festival:cmu_us_slt_arctic_hts": "festvox-us-slt-hts",
}

# What each engine is given to say the letter's name. espeak-ng and flite say a lone capital as its
# name. Festival reads a lone "A" as the article (a schwa); "ay" is in its lexicon as the letter's
# vowel. Its other capitals come out as their names.
_FESTIVAL_TEXT = {"A": "ay"}


# The letters' names as piper is given them, in phonemes (as espeak-ng, piper's own phonemizer, says
# the letters in each accent): no text for its phonemizer to read as a word, and the same every
# espeak-ng release. Z is "zee" in both, the name the letters are judged by. A letter closes on a
# comma, as in a spelled list: after a full stop or nothing, john and cori go on past a final
# consonant (S, F, N, X) into a second, made-up syllable.
_PIPER_US = {"A": "ˈeɪ", "B": "bˈiː", "C": "sˈiː", "D": "dˈiː", "E": "ˈiː", "F": "ˈɛf", "G": "dʒˈiː",
             "H": "ˈeɪtʃ", "I": "ˈaɪ", "J": "dʒˈeɪ", "K": "kˈeɪ", "L": "ˈɛl", "M": "ˈɛm", "N": "ˈɛn",
             "O": "ˈoʊ", "P": "pˈiː", "Q": "kjˈuː", "R": "ˈɑːɹ", "S": "ˈɛs", "T": "tˈiː", "U": "jˈuː",
             "V": "vˈiː", "W": "dˈʌbəljˌuː", "X": "ˈɛks", "Y": "wˈaɪ", "Z": "zˈiː"}
_PIPER_GB = {**_PIPER_US, "O": "ˈəʊ", "R": "ˈɑː"}
PIPER_CLOSE = ","


def piper_phonemes(letter, region):
    """What a piper voice of region (its config's language region: "US", "GB") is given for a letter."""
    return (_PIPER_GB if region == "GB" else _PIPER_US)[letter] + PIPER_CLOSE


def voice(name):
    """The voice of a name in VOICES or NEURAL, "piper:FILE.onnx" (its .onnx.json beside it), or
    "dir:PATH" / a folder path holding A.wav .. Z.wav."""
    if name in KNOWN:
        return KNOWN[name]
    if name.startswith("piper:") and name.endswith(".onnx"):
        path = os.path.abspath(os.path.expanduser(name[len("piper:"):]))
        for needed in (path, path + ".json"):
            if not os.path.isfile(needed):
                raise ValueError(f"{name}: no such file {needed}")
        return Voice(f"piper:{path}", "piper", path, "piper")
    path = name[4:] if name.startswith("dir:") else name
    if name.startswith("dir:") or os.path.isdir(path):
        if not os.path.isdir(path):
            raise ValueError(f"{name}: no such folder of recordings")
        path = os.path.abspath(path)
        missing = [letter for letter in LETTERS if not os.path.isfile(os.path.join(path, f"{letter}.wav"))]
        if missing:
            raise ValueError(f"{name}: the folder lacks {', '.join(m + '.wav' for m in missing)}")
        return Voice(f"dir:{path}", "dir", path, f"dir:{path}")
    known = ", ".join(sorted(KNOWN))
    raise ValueError(f"unknown voice {name!r}: one of {known}, piper:FILE.onnx, or dir:PATH"
                     " (a folder of A.wav .. Z.wav)")


def _need(program, package):
    if shutil.which(program) is None:
        raise RuntimeError(f"{program} is missing: install the Debian package {package} (scripts/setup.sh)")


def _read_wav(path):
    """Any WAV sox reads, as float64 mono (channels averaged) and its rate."""
    _need("sox", "sox")
    rate = int(subprocess.run(["soxi", "-r", path], check=True, capture_output=True, text=True).stdout)
    raw = subprocess.run(["sox", "-R", "-D", "-V1", path, "-t", "raw", "-e", "floating-point", "-b", "32",
                          "-", "remix", "-"], check=True, capture_output=True).stdout
    return np.frombuffer(raw, dtype="<f4").astype(np.float64), rate


_CACHE = {}


def speak(v, letter):
    """The letter's name in voice v: float64 mono samples at the engine's own rate, and the rate.
    Untrimmed but for what the engine itself does; the same every run."""
    if isinstance(v, str):
        v = voice(v)
    if letter not in LETTERS:
        raise ValueError(f"{letter!r} is not a letter A..Z")
    key = (v, letter)
    if key not in _CACHE:
        _CACHE[key] = _speak(v, letter)
    samples, rate = _CACHE[key]
    return samples.copy(), rate


def _speak(v, letter):
    if v.engine == "dir":
        return _read_wav(os.path.join(v.voice, f"{letter}.wav"))
    if v.engine == "piper":
        # One child process for every letter not yet spoken: each is spoken alike alone or among others.
        todo = [other for other in LETTERS if (v, other) not in _CACHE and other != letter]
        for other, said in _speak_piper(v, [letter] + todo).items():
            _CACHE.setdefault((v, other), said)
        return _CACHE[(v, letter)]
    work = tempfile.mkdtemp(prefix="speak-")
    try:
        path = os.path.join(work, f"{letter}.wav")
        if v.engine == "espeak-ng":
            _need("espeak-ng", "espeak-ng")
            subprocess.run(["espeak-ng", "-v", v.voice, "-s", str(WORDS_PER_MINUTE), "-w", path, letter],
                           check=True)
        elif v.engine == "flite":
            _need("flite", "flite")
            listed = subprocess.run(["flite", "-lv"], capture_output=True, text=True).stdout.split()
            if v.voice not in listed:
                raise RuntimeError(f"flite has no voice {v.voice}: install the Debian package flite")
            subprocess.run(["flite", "-voice", v.voice, "-t", letter, "-o", path], check=True)
        elif v.engine == "festival":
            package = _PACKAGES.get(v.name, "festival")
            _need("text2wave", "festival")
            text = os.path.join(work, "text.txt")
            with open(text, "w", encoding="utf-8") as f:
                f.write(_FESTIVAL_TEXT.get(letter, letter) + "\n")
            result = subprocess.run(["text2wave", "-eval", f"(voice_{v.voice})", "-o", path, text],
                                    capture_output=True, text=True)
            if result.returncode != 0 or not os.path.isfile(path) or os.path.getsize(path) <= 44:
                raise RuntimeError(f"festival cannot speak with {v.voice}: install the Debian package {package}"
                                   f" ({result.stderr.strip()[:200]})")
        else:
            raise ValueError(f"{v.name}: unknown engine {v.engine}")
        return _read_wav(path)
    finally:
        shutil.rmtree(work, ignore_errors=True)


SETUP_LAB = "scripts/setup.sh lab"


def lab_python():
    """The lab's venv python: $LEXIPHON_CACHE/lab-venv (LEXIPHON_CACHE as scripts/env.sh sets it)."""
    cache = os.environ.get("LEXIPHON_CACHE") or os.path.join(
        os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"), "lexiphon")
    return os.path.join(cache, "lab-venv", "bin", "python")


def _piper_region(v):
    if v.voice.endswith(".onnx"):
        with open(v.voice + ".json", encoding="utf-8") as f:
            return json.load(f).get("language", {}).get("region", "US")
    return v.voice.split("-")[0].split("_")[-1]


def _speak_piper(v, letters):
    python = lab_python()
    if not os.path.isfile(python):
        raise RuntimeError(f"{v.name} needs the lab's venv ({python} is missing): run {SETUP_LAB}")
    region = _piper_region(v)
    work = tempfile.mkdtemp(prefix="speak-piper-")
    try:
        lines = "".join(f"{letter}\t{piper_phonemes(letter, region)}\n" for letter in letters)
        result = subprocess.run([python, os.path.join(os.path.dirname(os.path.abspath(__file__)), "piper_say.py"),
                                 v.voice, work], input=lines, capture_output=True, text=True, encoding="utf-8")
        if result.returncode != 0:
            lines = result.stderr.strip().splitlines()
            raise RuntimeError(lines[-1] if lines else f"{v.name}: piper failed ({result.returncode})")
        rate = json.loads(result.stdout.strip().splitlines()[-1])["rate"]
        return {letter: (np.fromfile(os.path.join(work, f"{letter}.f32"), dtype="<f4").astype(np.float64), rate)
                for letter in letters}
    finally:
        shutil.rmtree(work, ignore_errors=True)


def resample(samples, rate, new_rate):
    """sox's very-high-quality rate change, float32 out; exact for samples that were 16-bit."""
    if rate == new_rate:
        return np.asarray(samples, dtype=np.float64).copy()
    _need("sox", "sox")
    data = np.asarray(samples, dtype="<f4").tobytes()
    raw = subprocess.run(["sox", "-R", "-D", "-V1", "-t", "raw", "-e", "floating-point", "-b", "32", "-c", "1",
                          "-r", str(rate), "-", "-t", "raw", "-e", "floating-point", "-b", "32", "-",
                          "rate", "-v", str(new_rate)], input=data, check=True, capture_output=True).stdout
    return np.frombuffer(raw, dtype="<f4").astype(np.float64)


def trim_bounds(samples):
    """First sample above ONSET_DB of the peak, one past the last above TAIL_DB. Per sample: an RMS
    window would start the letter inside a plosive's burst."""
    magnitude = np.abs(np.asarray(samples, dtype=np.float64))
    peak = magnitude.max() if len(magnitude) else 0.0
    if peak <= 0.0:
        raise ValueError("the utterance is silent")
    loud = np.nonzero(magnitude > peak * 10.0 ** (ONSET_DB / 20.0))[0]
    audible = np.nonzero(magnitude > peak * 10.0 ** (TAIL_DB / 20.0))[0]
    return int(loud[0]), int(audible[-1]) + 1


def trim(samples, rate=None):
    """The utterance without the silence around it (the rate does not change where it is cut)."""
    first, end = trim_bounds(samples)
    return np.asarray(samples, dtype=np.float64)[first:end]


GATE_SECONDS = 0.01


# A recording's room (breath, hum, hiss of the room) is dull; a quiet fricative is bright. Below
# ROOM_DB a 10 ms block at a letter's end is room unless this share of its energy lies above 4 kHz.
ROOM_DB = -40.0
BRIGHT_SHARE = 0.15
BRIGHT_HZ = 4000.0


def gate(samples, rate, floor_db, room_db=None):
    """Without a recording's noise floor at either end: the 10 ms blocks at the ends that stay more
    than floor_db below the loudest go, and with room_db those more than room_db below it that are
    dull (a fricative as quiet is kept: festival slt's F lies 40-42 dB down); what is left is trimmed
    per sample. The per-sample trim alone keeps a recorded voice's hiss."""
    x = np.asarray(samples, dtype=np.float64)
    n = max(1, int(round(rate * GATE_SECONDS)))
    blocks = len(x) // n
    if blocks < 2:
        return x
    parts = x[:blocks * n].reshape(blocks, n)
    rms = np.sqrt(np.mean(parts ** 2, axis=1))
    keep = rms > rms.max() * 10.0 ** (floor_db / 20.0)
    if room_db is not None and rate > 2 * BRIGHT_HZ:
        power = np.abs(np.fft.rfft(parts, axis=1)) ** 2
        high = np.fft.rfftfreq(n, 1.0 / rate) > BRIGHT_HZ
        bright = power[:, high].sum(axis=1) > BRIGHT_SHARE * np.maximum(power.sum(axis=1), 1e-30)
        keep &= bright | (rms > rms.max() * 10.0 ** (room_db / 20.0))
    loud = np.nonzero(keep)[0]
    end = len(x) if loud[-1] == blocks - 1 else (loud[-1] + 1) * n
    return trim(x[loud[0] * n:end])


if __name__ == "__main__":
    for name in sys.argv[1:] or [DEFAULT]:
        for letter in LETTERS:
            x, r = speak(name, letter)
            print(name, letter, r, len(x))
