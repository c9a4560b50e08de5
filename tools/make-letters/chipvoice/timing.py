"""Where a letter's frames lie: how many fit its slot, and each frame's centre in the utterance, moved
so that a burst after a closure starts a frame."""

import numpy as np

from . import recording, tables

# Frames this far below the loudest one in full band fall silent (a fricative lies 25-42 dB below its
# vowel there); a stretch of blocks this quiet is a pause.
SILENCE_DB = -48.0
# A pause inside a letter this long (a stop's closure) lines the frames up with the burst after it.
CLOSURE_MS = 30.0
ONSET_SAMPLES = 20
# Samples at 8000 Hz beyond the speech frames that the letter's slot must hold: the stop frame and
# the resampler's tail, less the first frame's held-off periods, which are trimmed.
TAIL_ROOM = tables.FRAME_SAMPLES + 16 - 7 * tables.PERIOD_SAMPLES


def frame_budget(letter):
    """How many frames besides the stop frame fit the letter's slot, the lead-in frame among them."""
    slot = recording.FRAMES[letter] * tables.RATE // recording.RATE
    return (slot - TAIL_ROOM) // tables.FRAME_SAMPLES


def layout(samples, count):
    """The centres of at most count frames over an utterance, and the hop between them: a frame per
    25 ms, further apart where the utterance is longer than count frames."""
    natural = int(np.ceil(len(samples) / tables.FRAME_SAMPLES))
    hop = max(float(tables.FRAME_SAMPLES), len(samples) / count)
    return frame_centres(samples, min(count, natural), hop, count), hop


def frame_centres(samples, count, hop, budget):
    """Where the frames are analysed: every hop samples, but after a closure (CLOSURE_MS of quiet)
    the frames move so that one starts where the burst does. Across a grid line the burst would be
    smeared over two frames, and the first of them, mostly closure, would fall silent."""
    starts = [i * hop for i in range(count)]
    for onset in burst_onsets(samples, hop):
        i = min(range(len(starts)), key=lambda j: abs(starts[j] - onset))
        # The frame before moves along, so it lies wholly in the closure and falls silent.
        moved = max(i - 1, 0)
        delta = onset - starts[i]
        starts = starts[:moved] + [s + delta for s in starts[moved:]]
    while starts and starts[-1] >= len(samples):
        starts.pop()
    while len(starts) < budget and starts and starts[-1] + hop < len(samples):
        starts.append(starts[-1] + hop)
    return [s + hop / 2.0 for s in starts]


def burst_onsets(samples, hop):
    """The first sample of each sound that follows a pause inside the utterance: ONSET_SAMPLES
    blocks that stayed more than SILENCE_DB below the loudest frame for CLOSURE_MS, then rise."""
    x = np.asarray(samples, dtype=np.float64)
    frames = int(len(x) // hop)
    if frames < 2:
        return []
    loudest = max(np.sqrt(np.mean(x[int(i * hop):int((i + 1) * hop)] ** 2)) for i in range(frames))
    floor = loudest * 10.0 ** (SILENCE_DB / 20.0)
    blocks = len(x) // ONSET_SAMPLES
    rms = np.sqrt(np.mean(x[:blocks * ONSET_SAMPLES].reshape(blocks, ONSET_SAMPLES) ** 2, axis=1))
    need = int(round(CLOSURE_MS * tables.RATE / 1000.0 / ONSET_SAMPLES))
    onsets = []
    quiet = 0
    for b, level in enumerate(rms):
        if level < floor:
            quiet += 1
            continue
        if quiet >= need and quiet < b:
            onsets.append(b * ONSET_SAMPLES + int(np.argmax(np.abs(x[b * ONSET_SAMPLES:(b + 1) * ONSET_SAMPLES])
                                                            > floor)))
        quiet = 0
    return onsets


def regions(centres, hop, full, rate):
    """Each frame's stretch of the same utterance at another rate (its full band)."""
    full = np.asarray(full, dtype=np.float64)
    ratio = rate / tables.RATE
    out = []
    for c in centres:
        lo = max(0, int(round((c - hop / 2.0) * ratio)))
        out.append(full[lo:max(lo + 1, int(round((c + hop / 2.0) * ratio)))])
    return out
