"""The chip's synthesis, in the chip's own integer arithmetic.

Frames in, 8000 Hz samples out: each sample is the DAC's 8-bit level
(-128..127), the top 8 bits of the lattice output clipped to 12 bits.
"""

from . import tables

_LFSR_SEED = 0x1FFF
_NOISE_STEPS = 20


def _lfsr_bits():
    """The low bit of the shift register after each sample's 20 steps, over one full cycle."""
    state = _LFSR_SEED
    states = []
    while True:
        states.append(state)
        bit = ((state >> 12) ^ (state >> 3) ^ (state >> 2) ^ state) & 1
        state = ((state << 1) | bit) & 0x1FFF
        if state == _LFSR_SEED:
            break
    cycle = len(states)
    # The bits repeat after lcm(cycle, 20) / 20 samples.
    samples = cycle // _gcd(cycle, _NOISE_STEPS)
    return tuple(states[(_NOISE_STEPS * (n + 1)) % cycle] & 1 for n in range(samples))


def _gcd(a, b):
    while b:
        a, b = b, a % b
    return a


NOISE_BITS = _lfsr_bits()
NOISE = 64


def _wrap15(v):
    return ((v + 0x4000) & 0x7FFF) - 0x4000


class Chip:
    """The synthesiser's state between frames, so callers can try a frame and roll back."""

    def __init__(self):
        self.energy = 0
        self.pitch = 0
        self.k = [0] * 10
        self.target_energy = 0
        self.target_pitch = 0
        self.target_k = [0] * 10
        self.after_silence = True  # the chip starts as if the last frame had been silent
        self.voiced = False
        self.counter = 0
        self.noise_at = 0
        self.u = [0] * 11
        self.x = [0] * 10
        self.stopped = False
        self.trace = None  # a list collects (energy, pitch, K) once per period

    def copy(self):
        other = Chip.__new__(Chip)
        other.__dict__ = {n: (list(v) if isinstance(v, list) else v) for n, v in self.__dict__.items()}
        return other

    def _targets(self, frame):
        """Sets the frame's targets; returns whether interpolation is held off."""
        if frame.kind == "stop":
            self.target_energy = 0
            self.target_pitch = 0
            self.target_k = [0] * 10
            return False
        if frame.kind == "silent":
            self.target_energy = 0
            self.after_silence = True
            return False
        voiced = frame.pitch > 0
        hold = self.after_silence or voiced != self.voiced
        self.after_silence = False
        self.voiced = voiced
        self.target_energy = tables.ENERGY[frame.energy]
        self.target_pitch = tables.PITCH[frame.pitch]
        if frame.kind != "repeat":
            ks = [tables.K[i][index] for i, index in enumerate(frame.k)]
            self.target_k = ks + [0] * (10 - len(ks))
        return hold

    def run(self, frame):
        """Synthesises one frame (200 samples) and returns its DAC levels."""
        if self.stopped:
            raise ValueError("frame after the stop frame")
        out = self._interpolate(self._targets(frame))
        if frame.kind == "stop":
            self.stopped = True
        return out

    def run_values(self, energy, pitch, k, hold=False):
        """One frame from parameter values rather than indices: lets tests reach values
        the tables lack, such as K = 0."""
        self.target_energy, self.target_pitch, self.target_k = energy, pitch, list(k)
        return self._interpolate(hold)

    def _interpolate(self, hold):
        out = []
        for period in (1, 2, 3, 4, 5, 6, 7, 0):
            if period == 0 or not hold:
                shift = tables.INTERPOLATION_SHIFT[period]
                self.energy += (self.target_energy - self.energy) >> shift
                self.pitch += (self.target_pitch - self.pitch) >> shift
                self.k = [k + ((t - k) >> shift) for k, t in zip(self.k, self.target_k)]
            if self.trace is not None:
                self.trace.append((self.energy, self.pitch, tuple(self.k)))
            self._samples(tables.PERIOD_SAMPLES, out)
        return out

    def _samples(self, count, out):
        energy, pitch = self.energy, self.pitch
        k = self.k
        u, x = self.u, self.x
        chirp, chirp_len = tables.CHIRP, len(tables.CHIRP)
        noise, noise_len = NOISE_BITS, len(NOISE_BITS)
        counter, noise_at = self.counter, self.noise_at
        for _ in range(count):
            bit = noise[noise_at]
            noise_at = noise_at + 1 if noise_at + 1 < noise_len else 0
            if pitch > 0:
                excitation = chirp[counter] if counter < chirp_len else 0
                counter += 1
                if counter >= pitch:
                    counter = 0
            else:
                excitation = NOISE if bit else -NOISE
            u[10] = _wrap15((energy * (excitation << 6)) >> 9)
            for i in range(9, -1, -1):
                u[i] = _wrap15(u[i + 1] - ((k[i] * x[i]) >> 9))
            for i in range(9, 0, -1):
                x[i] = _wrap15(x[i - 1] + ((k[i - 1] * u[i - 1]) >> 9))
            x[0] = u[0]
            level = min(2047, max(-2048, u[0]))
            out.append(level >> 4)
        self.counter, self.noise_at = counter, noise_at


def synthesize(frames):
    """The DAC levels at 8000 Hz for a whole frame list, up to and including its stop frame."""
    chip = Chip()
    out = []
    for frame in frames:
        out += chip.run(frame)
        if chip.stopped:
            break
    return out
