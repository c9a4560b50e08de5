#!/usr/bin/python3
"""Writes the render-script fuzzer's seeds: small MIDI files of each kind the tool reads, and text.

    make-render-script-seeds.py [DIR]    (default: corpus/render-script beside this script)

Each file is written by hand here, byte by byte, so that the seeds hold what a sequencer's writer
would not: running status across meta events, sysex in packets, chunks cut short or unknown.
"""
import os
import struct
import sys


def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))


def header(fmt, tracks, division, length=6, extra=b""):
    return b"MThd" + struct.pack(">IHHH", length, fmt, tracks, division & 0xFFFF) + extra


def track(body, end=True, length=None):
    if end:
        body += b"\x00\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(body) if length is None else length) + body


def meta(kind, data):
    return b"\xff" + bytes([kind]) + vlq(len(data)) + data


def tempo(us):
    return meta(0x51, us.to_bytes(3, "big"))


A, B, C, H, Z = 60, 62, 64, 72, 103  # letter keys: A, B, C, H and Z sit on white keys from middle C

# Format 0, 480 ticks per quarter: tempo, time and key signature, notes with a note-off each.
format0 = header(0, 1, 480) + track(
    b"\x00" + tempo(500000) + b"\x00" + meta(0x58, b"\x04\x02\x18\x08") + b"\x00" + meta(0x59, b"\x00\x00")
    + b"\x00\x90" + bytes([A, 100]) + vlq(480) + b"\x80" + bytes([A, 0])
    + b"\x00\x90" + bytes([B, 90]) + vlq(240) + b"\x80" + bytes([B, 64]))

# Running status: note-offs as note-ons of velocity 0, and a controller, program, pressure and bend.
running = header(0, 1, 96) + track(
    b"\x00\x90" + bytes([A, 100]) + b"\x30" + bytes([A, 0]) + b"\x00" + bytes([C, 80]) + b"\x30" + bytes([C, 0])
    + b"\x00\xb0\x07\x64" + b"\x00\x0a\x40" + b"\x00\xc0\x05" + b"\x00\xd0\x30" + b"\x00\xe0\x00\x40"
    + b"\x00\xa0" + bytes([A, 20]))

# Format 1: a tempo map in the first track that changes twice, notes in the second, one outside the keys.
format1 = header(1, 2, 192) + track(
    b"\x00" + tempo(600000) + b"\x00" + meta(0x03, b"tempo") + vlq(384) + tempo(300000) + vlq(384) + tempo(1000000)
) + track(
    b"\x00" + meta(0x03, b"letters") + b"\x00\x91" + bytes([H, 100]) + vlq(400) + b"\x81" + bytes([H, 0])
    + b"\x00\x91" + bytes([30, 100]) + vlq(400) + bytes([30, 0]) + vlq(100) + b"\x91" + bytes([Z, 1])
    + vlq(1) + b"\x81" + bytes([Z, 0]))

# Format 2: independent patterns, each with its own tempo.
format2 = header(2, 2, 120) + track(
    b"\x00" + tempo(250000) + b"\x00\x90" + bytes([A, 60]) + b"\x78\x80" + bytes([A, 0])
) + track(b"\x00" + tempo(750000) + b"\x00\x90" + bytes([B, 60]) + b"\x78\x80" + bytes([B, 0]))


def smpte(fps, ticks):
    division = ((256 - fps) << 8) | ticks
    return header(0, 1, division) + track(
        b"\x00\x90" + bytes([C, 100]) + vlq(ticks * fps) + b"\x80" + bytes([C, 0]))


# Sysex of every length: empty, short, packets continued by F7, a long one, meta text of many lengths.
sysex = header(0, 1, 480) + track(
    b"\x00\xf0" + vlq(0) + b"\x00\xf0" + vlq(5) + b"\x7e\x7f\x09\x01\xf7"
    + b"\x00\xf0" + vlq(3) + b"\x43\x12\x00" + b"\x10\xf7" + vlq(3) + b"\x43\x12\xf7"
    + b"\x00\xf0" + vlq(300) + bytes(range(1, 128)) * 2 + bytes(45) + b"\xf7"
    + b"\x00" + meta(0x01, b"") + b"\x00" + meta(0x01, b"x" * 130) + b"\x00" + meta(0x7F, b"\x00\x00\x41\x01")
    + b"\x00\x90" + bytes([A, 100]) + b"\x00" + meta(0x20, b"\x00") + b"\x60" + bytes([A, 0]))

# A longer header than six bytes, and a chunk of an unknown kind between the tracks.
odd_chunks = header(1, 2, 96, length=8, extra=b"\x00\x00") + track(b"\x00" + tempo(400000)) \
    + b"XFIH" + struct.pack(">I", 4) + b"\x01\x02\x03\x04" \
    + track(b"\x00\x90" + bytes([A, 100]) + b"\x60\x80" + bytes([A, 0]))

# Cut short: a track declaring more than it holds, and a file ending inside its second track.
truncated_track = header(0, 1, 96) + track(b"\x00\x90" + bytes([A, 100]), end=False, length=40)
truncated_file = (header(1, 2, 96) + track(b"\x00" + tempo(500000)) + track(b"\x00\x90" + bytes([A, 100])))[:-5]

# A track without an end marker, and a delta time of the largest four-byte length.
no_end = header(0, 1, 1) + track(b"\x00" + tempo(0xFFFFFF) + b"\x00\x90" + bytes([A, 100])
                                 + b"\xff\xff\xff\x7f\x80" + bytes([A, 0]), end=False)

seeds = {
    "format0.mid": format0,
    "running-status.mid": running,
    "format1-tempo-map.mid": format1,
    "format2.mid": format2,
    "smpte-24.mid": smpte(24, 4),
    "smpte-25.mid": smpte(25, 40),
    "smpte-29.mid": smpte(29, 80),
    "smpte-30.mid": smpte(30, 1),
    "sysex-and-meta.mid": sysex,
    "odd-chunks.mid": odd_chunks,
    "truncated-track.mid": truncated_track,
    "truncated-file.mid": truncated_file,
    "no-end-of-track.mid": no_end,
    "text.txt": b"Hello world\n",
    "text-lines.txt": b"ab CD\r\nef\tG\n\n",
    "text-unspellable.txt": "caf\u00e9 2 \u266a".encode(),
    "text-not-utf8.txt": b"abc\xff\xfe",
}

here = os.path.dirname(os.path.abspath(__file__))
out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "corpus", "render-script")
os.makedirs(out, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
