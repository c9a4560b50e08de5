"""Chip frames and their text form.

One frame per line: its kind, its packed size in bits, then its fields as table
indices, e.g.

    voiced   bits=49 energy=12 pitch=14 k1=3 k2=20 k3=8 k4=9 k5=7 k6=8 k7=9 k8=3 k9=4 k10=4
    unvoiced bits=28 energy=9 k1=21 k2=12 k3=9 k4=7
    repeat   bits=10 energy=11 pitch=14
    silent   bits=4
    stop     bits=4

A repeat frame keeps the previous K1..K10; pitch=0 makes it unvoiced. '#' starts
a comment. The list ends with exactly one stop frame.
"""

from dataclasses import dataclass
from typing import Tuple

from . import tables

KINDS = ("voiced", "unvoiced", "repeat", "silent", "stop")


class FrameError(Exception):
    """A frame file that the chip could not read; names the file, line and field."""

    def __init__(self, path, line, field, message):
        super().__init__(f"{path}:{line}: {field}: {message}")
        self.path = path
        self.line = line
        self.field = field


@dataclass(frozen=True)
class Frame:
    kind: str
    energy: int = 0
    pitch: int = 0
    k: Tuple[int, ...] = ()

    def fields(self):
        if self.kind in ("silent", "stop"):
            return []
        out = [("energy", self.energy)]
        if self.kind != "unvoiced":
            out.append(("pitch", self.pitch))
        out += [(f"k{i + 1}", v) for i, v in enumerate(self.k)]
        return out

    def bits(self):
        return len(pack_bits(self))


def voiced(energy, pitch, k):
    return Frame("voiced", energy, pitch, tuple(k))


def unvoiced(energy, k):
    return Frame("unvoiced", energy, 0, tuple(k[:tables.UNVOICED_K]))


def repeat(energy, pitch):
    return Frame("repeat", energy, pitch)


SILENT = Frame("silent")
STOP = Frame("stop")


def pack_bits(frame):
    """The frame as the chip reads it, a string of '0' and '1'."""
    def field(value, width):
        return format(value, f"0{width}b")

    if frame.kind == "silent":
        return field(tables.ENERGY_SILENT, tables.ENERGY_BITS)
    if frame.kind == "stop":
        return field(tables.ENERGY_STOP, tables.ENERGY_BITS)
    out = field(frame.energy, tables.ENERGY_BITS)
    out += field(1 if frame.kind == "repeat" else 0, tables.REPEAT_BITS)
    out += field(frame.pitch, tables.PITCH_BITS)
    for value, width in zip(frame.k, tables.K_BITS):
        out += field(value, width)
    return out


def pack(frames):
    """The whole list as the chip's bit stream, padded to whole bytes."""
    bits = "".join(pack_bits(f) for f in frames)
    bits += "0" * (-len(bits) % 8)
    return bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))


def _a(kind):
    return f"an {kind}" if kind[0] in "aeiou" else f"a {kind}"


def _expected_fields(kind):
    if kind in ("silent", "stop"):
        return []
    if kind == "repeat":
        return ["energy", "pitch"]
    count = 10 if kind == "voiced" else tables.UNVOICED_K
    head = ["energy", "pitch"] if kind == "voiced" else ["energy"]
    return head + [f"k{i + 1}" for i in range(count)]


def _limits(kind, name):
    """Allowed index range of a field, as (low, high)."""
    if name == "energy":
        return 1, tables.ENERGY_STOP - 1  # 0 and 15 are the silent and stop codes
    if name == "pitch":
        return (1 if kind == "voiced" else 0), len(tables.PITCH) - 1
    return 0, len(tables.K[int(name[1:]) - 1]) - 1


def format_frame(frame):
    fields = " ".join(f"{n}={v}" for n, v in frame.fields())
    return f"{frame.kind:8} bits={frame.bits()}" + (f" {fields}" if fields else "")


def format_frames(frames, header=()):
    lines = [f"# {h}" if h else "#" for h in header]
    lines += [format_frame(f) for f in frames]
    return "\n".join(lines) + "\n"


def parse_frames(text, path="<frames>"):
    frames = []
    stop_line = None
    last_line = 0
    for number, raw in enumerate(text.splitlines(), start=1):
        line = raw.split("#", 1)[0].strip()
        if not line:
            continue
        last_line = number
        tokens = line.split()
        kind = tokens[0]
        if kind not in KINDS:
            raise FrameError(path, number, "kind", f"unknown frame kind '{kind}' (one of {', '.join(KINDS)})")
        if stop_line is not None:
            raise FrameError(path, number, "kind", f"frame after the stop frame of line {stop_line}")
        values = {}
        for token in tokens[1:]:
            name, sep, value = token.partition("=")
            if not sep:
                raise FrameError(path, number, name, "expected name=value")
            if name in values:
                raise FrameError(path, number, name, "given twice")
            if name != "bits" and name not in _expected_fields(kind):
                raise FrameError(path, number, name, f"unknown field for {_a(kind)} frame")
            try:
                values[name] = int(value, 10)
            except ValueError:
                raise FrameError(path, number, name, f"'{value}' is not a whole number") from None
        for name in _expected_fields(kind):
            if name not in values:
                raise FrameError(path, number, name, f"missing in {_a(kind)} frame")
            low, high = _limits(kind, name)
            if not low <= values[name] <= high:
                raise FrameError(path, number, name, f"index {values[name]} outside its table ({low}..{high})")
        ks = tuple(values[f"k{i + 1}"] for i in range(10) if f"k{i + 1}" in values)
        frame = Frame(kind, values.get("energy", 0), values.get("pitch", 0), ks)
        if "bits" not in values:
            raise FrameError(path, number, "bits", f"missing ({_a(kind)} frame packs into {frame.bits()})")
        if values["bits"] != frame.bits():
            raise FrameError(path, number, "bits",
                             f"{values['bits']} given, {_a(kind)} frame packs into {frame.bits()}")
        frames.append(frame)
        if kind == "stop":
            stop_line = number
    if stop_line is None:
        raise FrameError(path, last_line, "kind", "the frames do not end with a stop frame")
    return frames


HAND_EDITED = "hand-edited:"


def hand_edit_reason(text):
    """Why a frame file was edited by hand, from its header comment "# hand-edited: reason";
    None for a file as the encoder wrote it."""
    for raw in text.splitlines():
        line = raw.strip()
        if not line:
            continue
        if not line.startswith("#"):
            break
        note = line[1:].strip()
        if note.lower().startswith(HAND_EDITED):
            return note[len(HAND_EDITED):].strip() or "no reason given"
    return None


def read_frames(path):
    with open(path, encoding="utf-8") as f:
        return parse_frames(f.read(), path)
