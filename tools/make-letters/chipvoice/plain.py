"""The plain voice: a voice's utterance as it is, at 44100 Hz, for comparison.

The voice speaks each letter's name (speak.py), sox resamples it and (only when
the utterance would not fit) changes its tempo without touching the pitch; this
module trims it, fits every letter to its fixed frame count, fades the end and
normalises.
"""

import array
import math
import os
import shutil
import subprocess
import sys
import tempfile

from . import speak as sp
from .recording import FRAMES, LETTERS, RATE, wav_bytes

PEAK_DBFS = -2.4
TAIL_SILENCE = 220  # 5 ms of zeros after a letter that had to be squeezed
FADE = 882  # 20 ms raised-cosine fade-out


def sox(*args):
    # -R seeds sox's generators the same way every run; -D: nothing here may be dithered.
    subprocess.run(["sox", "-R", "-D", "-V1"] + list(args), check=True)


def float_wav(path):
    return ["-e", "floating-point", "-b", "32", path]


def read_floats(path):
    raw = subprocess.run(["sox", "-R", "-D", "-V1", path, "-t", "raw", "-e", "floating-point",
                          "-b", "32", "-"], check=True, capture_output=True).stdout
    samples = array.array("f")
    samples.frombytes(raw)
    if sys.byteorder != "little":
        samples.byteswap()
    return list(samples)


def speak(voice, letter, work):
    """The letter at 44100 Hz, as a float WAV file for sox's tempo, and its samples."""
    samples, rate = sp.speak(voice, letter)
    resampled = sp.resample(samples, rate, RATE)
    path = os.path.join(work, f"{letter}-44k.wav")
    subprocess.run(["sox", "-R", "-D", "-V1", "-t", "raw", "-e", "floating-point", "-b", "32", "-c", "1",
                    "-r", str(RATE), "-", *float_wav(path)], input=resampled.astype("<f4").tobytes(), check=True)
    return path


def fit(letter, resampled, frames, work):
    """Returns the utterance without its silences, no longer than the slot, its
    length before any tempo change, and the tempo factor used."""
    samples = read_floats(resampled)
    first, end = sp.trim_bounds(samples)
    length = end - first
    if length <= frames:
        return samples[first:end], length, 1.0
    limit = frames - TAIL_SILENCE
    factor = length / limit
    # tempo's output length is only roughly length / factor: check it and retry.
    for _ in range(8):
        factor = float(f"{factor:.4f}")
        stretched = os.path.join(work, f"{letter}-tempo.wav")
        sox(resampled, *float_wav(stretched), "trim", f"{first}s", f"{length}s",
            "tempo", "-s", f"{factor:.4f}")
        squeezed = read_floats(stretched)
        start, stop = sp.trim_bounds(squeezed)
        if stop - start <= limit:
            return squeezed[start:stop], length, factor
        factor *= (stop - start) / limit * 1.002
    raise RuntimeError(f"{letter}: tempo change does not converge")


def finish(samples, frames):
    fade = min(FADE, len(samples) // 4)
    for k in range(fade):
        # Reaches exactly zero on the utterance's last sample.
        gain = 0.5 - 0.5 * math.cos(math.pi * k / fade)
        samples[len(samples) - 1 - k] *= gain
    peak = max(abs(s) for s in samples)
    scale = 32768.0 * 10.0 ** (PEAK_DBFS / 20.0) / peak
    pcm = array.array("h", (int(round(s * scale)) for s in samples))
    pcm.extend([0] * (frames - len(pcm)))
    return pcm


def dbfs(value):
    return 20.0 * math.log10(value / 32768.0) if value else float("-inf")


def make(out_dir, voice=sp.DEFAULT):
    os.makedirs(out_dir, exist_ok=True)
    work = tempfile.mkdtemp(prefix="letters-")
    total = 0
    try:
        print("letter  spoken(s)  slot(s)   tempo  peak(dBFS)")
        for index, letter in enumerate(LETTERS):
            frames = FRAMES[letter]
            samples, spoken, factor = fit(letter, speak(voice, letter, work), frames, work)
            pcm = finish(samples, frames)
            data = wav_bytes(index, pcm)
            with open(os.path.join(out_dir, f"{letter}.wav"), "wb") as f:
                f.write(data)
            total += len(data)
            peak = max(abs(s) for s in pcm)
            print(f"{letter:6}  {spoken / RATE:9.3f}  {frames / RATE:7.3f}  {factor:6.4f}  {dbfs(peak):10.2f}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"{len(LETTERS)} files, {total} bytes")
