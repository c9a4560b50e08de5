"""Triangular bands spaced as the ear spaces them, shared by the encoder and the lab's panel."""

import numpy as np


def mel_bank(bands, fft_size, rate, low=60.0, high=3800.0):
    """A (bands x fft_size // 2 + 1) matrix of triangles over low..high Hz."""
    def mel(f):
        return 2595.0 * np.log10(1.0 + f / 700.0)

    edges = 700.0 * (10.0 ** (np.linspace(mel(low), mel(high), bands + 2) / 2595.0) - 1.0)
    freqs = np.fft.rfftfreq(fft_size, 1.0 / rate)
    bank = np.zeros((bands, len(freqs)))
    for i in range(bands):
        lo, mid, hi = edges[i:i + 3]
        bank[i] = np.clip(np.minimum((freqs - lo) / (mid - lo), (hi - freqs) / (hi - mid)), 0, None)
    return bank
