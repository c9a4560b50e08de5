"""Linear prediction shared by the encoder and the consonant check."""

import numpy as np


def autocorrelation(segment, order, bias):
    """Lags 0..order of a (windowed) segment, lag 0 raised by the factor bias: a little white noise
    that keeps the recursion off a singular matrix. Each caller's bias was tuned with its order."""
    r = np.array([np.dot(segment[:len(segment) - j], segment[j:]) for j in range(order + 1)])
    r[0] *= bias
    return r


def levinson(r, order):
    """Reflection coefficients (the chip's sign) and the prediction error filter."""
    a = np.zeros(order + 1)
    a[0] = 1.0
    error = r[0]
    ks = np.zeros(order)
    for i in range(1, order + 1):
        acc = r[i] + np.dot(a[1:i], r[i - 1:0:-1])
        k = -acc / error
        a[1:i] = a[1:i] + k * a[i - 1:0:-1]
        a[i] = k
        ks[i - 1] = k
        error *= 1.0 - k * k
    return ks, a
