#!/usr/bin/python3
"""Makes the 26 letter recordings resources/letters/A.wav ... Z.wav in the chip voice.

    make-letters.py                  encode, then decode: frames and recordings
    make-letters.py encode           a voice -> resources/letters/frames/*.frames
                                     (keeps hand-edited frame files unless --force)
    make-letters.py decode [OUT]     frames -> recordings, without any speech engine
    make-letters.py plain OUT_DIR    the voice itself, for comparison
    make-letters.py check [DIR]      does every letter carry the consonants of its name
                                     (chipvoice/sounds.py); `all` runs it too

A set that fails the check leaves exit status 3 (its files written, to listen to).

--source names the voice (the shipped letters', chipvoice/speak.py's DEFAULT,
unless given): a voice of chipvoice/speak.py's VOICES or NEURAL (piper voices,
spoken in the lab's venv: scripts/setup.sh lab), piper:FILE.onnx, or a folder of
26 recordings A.wav .. Z.wav at any rate. --frames puts the frame files elsewhere, so sets of several voices can be
made without touching resources/.

A frame file that the chip could not read stops the run with exit status 2
before anything is written.
"""

import argparse
import math
import os
import sys
import time

sys.dont_write_bytecode = True

from chipvoice import frames as fr
from chipvoice import recording, synth

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
LETTERS_DIR = os.path.join(ROOT, "resources", "letters")
FRAMES_DIR = os.path.join(LETTERS_DIR, "frames")


def frames_path(frames_dir, letter):
    return os.path.join(frames_dir, f"{letter}.frames")


def hand_edited(frames_dir):
    """Letter -> reason, for the frame files whose header marks them as edited by hand."""
    out = {}
    for letter in recording.LETTERS:
        try:
            with open(frames_path(frames_dir, letter), encoding="utf-8") as f:
                reason = fr.hand_edit_reason(f.read())
        except FileNotFoundError:
            continue
        if reason is not None:
            out[letter] = reason
    return out


def encode_all(frames_dir, force=False, encode_letter=None, source=None):
    """Encodes every letter; a hand-edited frame file is kept (and named) unless force is set."""
    from chipvoice import encode, speak

    voice = speak.voice(source or speak.DEFAULT)

    kept = {} if force else hand_edited(frames_dir)
    for letter, reason in kept.items():
        print(f"kept {letter}.frames, edited by hand: {reason} (encode --force replaces it)")
    if encode_letter is None:
        def encode_letter(letter):
            return encode.encode_letter(letter, voice)
    os.makedirs(frames_dir, exist_ok=True)
    for letter in recording.LETTERS:
        if letter in kept:
            continue
        frames = encode_letter(letter)
        header = (f"Letter {letter}: {describe(voice)}, in chip frames of 25 ms.",
                  "kind, packed size in bits, then table indices; tools/make-letters decodes it.")
        with open(frames_path(frames_dir, letter), "w", encoding="utf-8") as f:
            f.write(fr.format_frames(frames, header))


def describe(voice):
    from chipvoice import speak

    if voice.engine == "espeak-ng":
        return f"espeak-ng {voice.voice} at {speak.WORDS_PER_MINUTE} words per minute"
    if voice.engine == "dir":
        return f"the recording {os.path.basename(voice.voice.rstrip(os.sep))}/"
    return f"{voice.engine} voice {voice.voice}"


def decode_all(frames_dir, out_dir, quiet=False):
    """Reads and checks every frame file first, so a bad one leaves every recording as it was."""
    lists = {}
    for letter in recording.LETTERS:
        lists[letter] = fr.read_frames(frames_path(frames_dir, letter))
    files = {}
    for index, letter in enumerate(recording.LETTERS):
        try:
            pcm = recording.fit(synth.synthesize(lists[letter]), recording.FRAMES[letter])
        except recording.FitError as error:
            raise fr.FrameError(frames_path(frames_dir, letter), len(lists[letter]), "frames", str(error)) from None
        files[letter] = recording.wav_bytes(index, pcm), lists[letter], max(abs(s) for s in pcm)
    os.makedirs(out_dir, exist_ok=True)
    total = 0
    if not quiet:
        print("letter  frames   bits  peak(dBFS)")
    for letter, (data, frames, peak) in files.items():
        with open(os.path.join(out_dir, f"{letter}.wav"), "wb") as f:
            f.write(data)
        total += len(data)
        if not quiet:
            print(f"{letter:6}  {len(frames):6}  {sum(f.bits() for f in frames):5}  {peak_dbfs(peak):10.2f}")
    if not quiet:
        print(f"{len(files)} files, {total} bytes")


def check_all(letters_dir, source):
    """The consonant check of a folder's letters against the voice they were made from."""
    from chipvoice import sounds

    def chip_letter(letter):
        return recording.read_wav_samples(os.path.join(letters_dir, f"{letter}.wav")) / 32768.0, recording.RATE

    rows = sounds.check(source, chip_letter)
    print("\n".join(sounds.format_rows(rows)))
    return sounds.passed(rows)


def peak_dbfs(peak):
    return 20.0 * math.log10(peak / 32768.0) if peak else float("-inf")


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("stage", nargs="?", default="all", choices=("all", "encode", "decode", "plain", "check"))
    parser.add_argument("out", nargs="?", default=None, help="where the recordings go (resources/letters)")
    parser.add_argument("--frames", default=FRAMES_DIR, help="the frame files' folder (resources/letters/frames)")
    parser.add_argument("--source", default=None,
                        help="the voice encoded (the shipped letters' unless given): a voice name, "
                             "piper:FILE.onnx or a folder of A.wav .. Z.wav")
    parser.add_argument("--quiet", action="store_true")
    parser.add_argument("--force", action="store_true", help="encode also replaces hand-edited frame files")
    args = parser.parse_args(argv)
    out_dir = args.out or LETTERS_DIR
    from chipvoice import speak
    if args.source is not None:
        try:
            speak.voice(args.source)
        except ValueError as error:
            parser.error(str(error))
    started = time.monotonic()
    try:
        if args.stage == "plain":
            from chipvoice import plain
            if args.out is None:
                parser.error("plain needs an output folder: the shipped set is the chip voice")
            plain.make(out_dir, args.source or speak.DEFAULT)
            return 0
        if args.stage in ("all", "encode"):
            encode_all(args.frames, args.force, source=args.source)
        if args.stage in ("all", "decode"):
            decode_all(args.frames, out_dir, args.quiet)
        if args.stage in ("all", "check") and not check_all(out_dir, args.source or speak.DEFAULT):
            print("make-letters: a letter lacks a consonant of its name", file=sys.stderr)
            return 3
    except fr.FrameError as error:
        print(f"make-letters: {error}", file=sys.stderr)
        return 2
    except RuntimeError as error:
        print(f"make-letters: {error}", file=sys.stderr)
        return 2
    except OSError as error:
        print(f"make-letters: {error}", file=sys.stderr)
        return 2
    if not args.quiet:
        print(f"{args.stage}: {time.monotonic() - started:.1f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
