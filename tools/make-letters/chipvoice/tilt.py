"""A voice's spectral tilt, and the pre-emphasis that brings it to the tilt the chip's tables render
well: darker voices are brightened before their coefficients are chosen."""

import numpy as np

from . import tables

# The tilt the chip's tables were found to render well (a first-order predictor's coefficient over a
# voice's loud frames, as espeak-ng's en-us voice has it).
REFERENCE = 0.75
LOUD_DB = -20.0
MAX_STAGES = 3


def measure(samples_list):
    """The first-order predictor's coefficient over the loud 25 ms blocks of one or more utterances:
    how dark the voice is."""
    blocks = []
    for x in samples_list:
        x = np.asarray(x, dtype=np.float64)
        n = len(x) // tables.FRAME_SAMPLES
        blocks += [x[i * tables.FRAME_SAMPLES:(i + 1) * tables.FRAME_SAMPLES] for i in range(n)]
    if not blocks:
        return 0.0
    energies = np.array([np.dot(b, b) for b in blocks])
    loud = energies >= energies.max() * 10.0 ** (LOUD_DB / 10.0)
    r0 = sum(np.dot(b, b) for b, keep in zip(blocks, loud) if keep)
    r1 = sum(np.dot(b[1:], b[:-1]) for b, keep in zip(blocks, loud) if keep)
    return float(r1 / r0) if r0 > 0 else 0.0


def brighten(samples, emphasis):
    """samples through 1 - mu z^-1 for each mu of emphasis."""
    for mu in emphasis:
        samples = np.append(samples[0], samples[1:] - mu * samples[:-1])
    return samples


def emphasis(samples_list):
    """The pre-emphasis stages that bring a voice (one or more utterances) to REFERENCE: a recorded
    voice's tilt is often steeper than one first-order zero takes out, so the tilt is measured again
    after each stage, up to MAX_STAGES."""
    stages = []
    current = [np.asarray(x, dtype=np.float64) for x in samples_list]
    for _ in range(MAX_STAGES):
        rho = measure(current)
        if rho <= REFERENCE + 0.01:
            break
        mu = emphasis_for(rho)
        stages.append(mu)
        current = [brighten(x, [mu]) for x in current]
    return tuple(stages)


def emphasis_for(rho):
    """The pre-emphasis that brings a voice of tilt rho to REFERENCE (none for brighter voices):
    a first-order spectrum of coefficient rho through 1 - mu z^-1 is close to one of coefficient
    (rho - mu) / (1 - rho mu)."""
    if rho <= REFERENCE:
        return 0.0
    return (rho - REFERENCE) / (1.0 - rho * REFERENCE)
