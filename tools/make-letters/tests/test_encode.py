"""The encoder on the chip's own speech: what made the sound should come back as frames."""

import unittest

import numpy as np


from chipvoice import encode, energy, speak, synth, tables, tilt
from chipvoice import frames as fr

RATE = tables.RATE

VOWEL = [13, 20, 6, 9, 7, 8, 9, 3, 4, 4]
HISS = [24, 15, 9, 11]


def spoken(frames):
    levels = np.array(synth.synthesize(frames + [fr.STOP]), dtype=np.float64) / 128.0
    return speak.trim(levels)


class EncodeTest(unittest.TestCase):
    def test_voicing_pitch_and_coding(self):
        source = [fr.voiced(13, 14, VOWEL)] * 8 + [fr.unvoiced(10, HISS)] * 6
        frames = encode.encode(spoken(source), 20)
        self.assertEqual(frames[-1], fr.STOP)
        self.assertLessEqual(len(frames) - 1, 20)
        kinds = [f.kind for f in frames[:-1]]
        # A lead-in copy of the first frame, the vowel, then the hiss.
        self.assertEqual(frames[1].kind, "repeat")
        voiced = [f for f in frames[:8] if f.kind != "unvoiced"]
        self.assertTrue(all(abs(f.pitch - 14) <= 1 for f in voiced), [f.pitch for f in voiced])
        self.assertIn("unvoiced", kinds[-4:])
        self.assertNotIn("voiced", kinds[-3:])
        # K and the vowel-to-hiss level come back close to what made the sound.
        self.assertTrue(all(abs(a - b) <= 2 for a, b in zip(frames[0].k, VOWEL)), frames[0].k)
        hiss = [f for f in frames if f.kind == "unvoiced"]
        self.assertTrue(all(abs(a - b) <= 2 for f in hiss for a, b in zip(f.k, HISS)), [f.k for f in hiss])
        self.assertLessEqual(abs((frames[4].energy - hiss[1].energy) - (13 - 10)), 1)
        self.assertEqual(fr.parse_frames(fr.format_frames(frames)), frames)

    def test_no_frame_clips(self):
        # A vowel, then O's: its strong low formant, at the level the first one sets, would drive the
        # output past 12 bits.
        o = [5, 15, 8, 8, 6, 5, 10, 7, 0, 0]
        source = [fr.voiced(10, 16, VOWEL)] * 4 + [fr.voiced(12, 16, o)] * 6
        levels = synth.synthesize(encode.encode(spoken(source), 12))
        self.assertLess(max(levels), 127)
        self.assertGreater(min(levels), -128)

    def test_a_quiet_stretch_comes_out_compressed(self):
        # A stretch 24 dB down, well above the floor that keeps quiet frames out of the DAC's grain:
        # the chip makes it about half as much quieter, within the energy table's coarse low steps.
        loud = vowel(110.0, 105.0, 0.2)
        x = speak.trim(np.concatenate([loud, loud * 10.0 ** (-24.0 / 20.0)]))
        levels = np.array(synth.synthesize(encode.encode(x, 20)), dtype=np.float64)

        def level(y):
            return 20.0 * np.log10(np.sqrt(np.mean((y - y.mean()) ** 2)))

        step = level(levels[2000:3200]) - level(levels[400:1400])
        self.assertLess(abs(step + 12.0), 4.0, step)

    def test_a_hiss_above_the_band_is_carried_as_noise_at_its_full_band_level(self):
        # A vowel, then a hiss 25 dB below it in full band but nearly all above 4 kHz, as a voice's
        # "s": in band alone it lies some 50 dB down, where a gate would take it for silence.
        rate = 16000
        rng = np.random.default_rng(3)
        loud = speak.resample(vowel(110.0, 105.0, 0.25), RATE, rate)
        noise = rng.standard_normal(int(0.15 * rate))
        spectrum = np.fft.rfft(noise)
        freqs = np.fft.rfftfreq(len(noise), 1.0 / rate)
        high = np.fft.irfft(spectrum * np.where(freqs > 4300.0, 1.0, 10.0 ** (-30.0 / 20.0)), len(noise))
        rms = np.sqrt(np.mean(loud ** 2))
        full = np.concatenate([loud, high / np.sqrt(np.mean(high ** 2)) * rms * 10.0 ** (-25.0 / 20.0)])
        samples = speak.resample(full, rate, RATE)
        frames = encode.encode(samples, 20, full=(full, rate))
        kinds = [f.kind for f in frames]
        self.assertGreaterEqual(kinds[-5:].count("unvoiced") + sum(1 for f in frames[-5:] if f.kind == "repeat"
                                                                  and f.pitch == 0), 3, kinds)
        levels = np.array(synth.synthesize(frames), dtype=np.float64)
        vowel_db = 20.0 * np.log10(np.sqrt(np.mean(levels[600:1800] ** 2)))
        hiss_db = 20.0 * np.log10(np.sqrt(np.mean(levels[2200:3000] ** 2)))
        self.assertGreater(hiss_db - vowel_db, -24.0, (vowel_db, hiss_db))
        # The same utterance heard in band alone loses the hiss.
        in_band = [f.kind for f in encode.encode(samples, 20)]
        self.assertNotIn("unvoiced", in_band[-5:], in_band)

    def test_long_utterance_is_squeezed_into_the_budget(self):
        frames = encode.encode(spoken([fr.voiced(13, 14, VOWEL)] * 30), 12)
        self.assertEqual(len(frames), 13)


def resonate(x, formants):
    """x through two-pole resonances (frequency, bandwidth), as a vocal tract shapes its source."""
    for f, bw in formants:
        r = np.exp(-np.pi * bw / RATE)
        b = [1.0]
        a = [-2 * r * np.cos(2 * np.pi * f / RATE), r * r]
        y = np.zeros(len(x))
        for n in range(len(x)):
            y[n] = b[0] * x[n] - a[0] * (y[n - 1] if n else 0.0) - a[1] * (y[n - 2] if n > 1 else 0.0)
        x = y
    return x


def darken(x, pole, times=1):
    """The steep tilt of a recorded voice: one-pole low-passes."""
    for _ in range(times):
        y = np.zeros(len(x))
        for n in range(len(x)):
            y[n] = x[n] + pole * (y[n - 1] if n else 0.0)
        x = y
    return x


VOWEL_FORMANTS = ((650.0, 90.0), (1200.0, 110.0), (2600.0, 160.0))


def glottal(f0_start, f0_end, seconds):
    """A pulse train whose pitch glides from f0_start to f0_end (Hz), each pulse a short decaying
    shape, so the lowest harmonics are the strongest, as in a voice."""
    n = int(RATE * seconds)
    f0 = np.geomspace(f0_start, f0_end, n)
    phase = np.cumsum(f0 / RATE)
    x = np.zeros(n)
    x[np.nonzero(np.diff(np.floor(phase)) > 0)[0] + 1] = 1.0
    return np.convolve(x, np.exp(-np.arange(24) / 6.0))[:n]


def vowel(f0_start, f0_end, seconds, formants=VOWEL_FORMANTS):
    x = resonate(glottal(f0_start, f0_end, seconds), formants)
    return x / np.abs(x).max() * 0.5


def voiced_periods(frames):
    return [tables.PITCH[f.pitch] for f in frames if f.kind in ("voiced", "repeat") and f.pitch]


class PitchTest(unittest.TestCase):
    """Pitch followed from frame to frame: never an octave off its neighbours, and a voice above
    the table's top brought into it whole."""

    def test_glides_and_steady_voices(self):
        cases = [
            # name, f0 at the start and end (Hz), the chip's period expected near the start
            ("rising across the table's top", 140.0, 280.0, None),
            ("falling from above the top", 300.0, 160.0, None),
            ("steady and low", 90.0, 90.0, RATE / 90.0),
            ("steady below the top", 160.0, 160.0, RATE / 160.0),
        ]
        for name, start, end, period in cases:
            with self.subTest(name):
                frames = encode.encode(speak.trim(vowel(start, end, 0.45)), 24)
                periods = voiced_periods(frames)
                self.assertGreater(len(periods), 12, [f.kind for f in frames])
                steps = [b / a for a, b in zip(periods, periods[1:])]
                # An octave is a ratio of 2; the glides move about 5 % a frame.
                self.assertTrue(all(0.8 < r < 1.25 for r in steps), periods)
                if start != end:
                    # The shape kept: rising pitch, falling periods, and not flattened at the top.
                    rising = end > start
                    self.assertEqual(periods[-1] < periods[0], rising, periods)
                    self.assertGreater(max(periods) / min(periods), 1.4, periods)
                    self.assertLessEqual(sum(1 for p in periods if p == tables.PITCH[1]), 2, periods)
                else:
                    self.assertLess(abs(np.log(np.median(periods) / period)), 0.06, periods)

    def test_quiet_tail_follows_the_loud_frames(self):
        # A vowel whose last frames fade into noise: their uncertain peaks must not drag the whole
        # track down an octave (the fault once heard in U).
        x = vowel(110.0, 100.0, 0.4)
        fade = np.linspace(1.0, 0.01, 800)
        x[-800:] *= fade
        x[-800:] += np.random.RandomState(5).randn(800) * 0.002
        periods = voiced_periods(encode.encode(speak.trim(x), 20))
        self.assertTrue(all(abs(np.log(p / (RATE / 105.0))) < 0.15 for p in periods), periods)


class TiltTest(unittest.TestCase):
    def test_dark_voice_keeps_k1_off_the_tables_edge(self):
        # A recorded voice is far darker than the chip's tables expect: without the tilt taken out K1
        # sits at its table's end, every formant but the first drowned.
        dark = speak.trim(darken(vowel(110.0, 100.0, 0.4), 0.9, 2))
        dark /= np.abs(dark).max() * 2
        self.assertGreater(tilt.measure([dark]), 0.95)
        plain = encode.encode(dark, 20, stages=())
        brightened = encode.encode(dark, 20)
        at_edge = [sum(1 for f in frames if f.kind == "voiced" and f.k[0] <= 1) for frames in (plain, brightened)]
        self.assertGreaterEqual(at_edge[0], 8, at_edge)
        self.assertLessEqual(at_edge[1], 1, at_edge)

    def test_level_follows_the_speech_not_the_brightening(self):
        # The vowel's loudness against the hiss after it is the speech's, tilt or none.
        hiss = np.random.RandomState(2).randn(1600) * 0.03
        steps = []
        for pole in (0.0, 0.9):
            v = darken(vowel(110.0, 100.0, 0.3), pole, 2) if pole else vowel(110.0, 100.0, 0.3)
            v = v / np.sqrt(np.mean(v ** 2)) * 0.15
            frames = encode.encode(speak.trim(np.concatenate([v, hiss])), 20)
            loud = max(f.energy for f in frames if f.kind in ("voiced", "repeat"))
            quiet = max(f.energy for f in frames if f.kind == "unvoiced")
            steps.append(loud - quiet)
        self.assertLessEqual(abs(steps[0] - steps[1]), 1, steps)


class VoicingTest(unittest.TestCase):
    def test_bursts_and_fricatives_are_unvoiced(self):
        rng = np.random.RandomState(7)

        def noise(seconds, level):
            return resonate(rng.randn(int(RATE * seconds)), ((3000.0, 600.0),)) * level

        v = vowel(120.0, 105.0, 0.2)
        cases = [
            # name, utterance, frames that must be unvoiced (speech frames, after the lead-in copy)
            ("an aspirated stop before a vowel (T, P)", np.concatenate([noise(0.06, 0.02), v]), slice(0, 1)),
            ("a vowel, a closure, a burst and a hiss (X's k s)",
             np.concatenate([v, np.zeros(480), noise(0.02, 0.06), noise(0.15, 0.02)]), slice(-5, None)),
        ]
        for name, x, unvoiced in cases:
            with self.subTest(name):
                frames = encode.encode(speak.trim(x), 24)[:-1]
                kinds = [f.kind for f in frames]
                picked = kinds[unvoiced]
                self.assertTrue(picked and all(k in ("unvoiced", "silent", "repeat") for k in picked), kinds)
                if "X" in name:
                    after = kinds[kinds.index("silent"):]
                    self.assertNotIn("voiced", after, kinds)


class BurstTest(unittest.TestCase):
    """A stop inside a letter: its closure, then a burst of a frame or less, which the chip must
    play where it is and as loud as it is."""

    def test_a_burst_after_a_closure_keeps_its_closure_and_level(self):
        rng = np.random.RandomState(3)
        burst = resonate(rng.randn(120), ((2500.0, 500.0),))
        burst *= 0.25 / np.sqrt(np.mean(burst ** 2))
        v = vowel(120.0, 110.0, 0.2)

        def level(y, start, n):
            return 20.0 * np.log10(np.sqrt(np.mean(y[start:start + n] ** 2)) + 1e-9)

        for closure in (430, 470, 520, 560):
            with self.subTest(closure=closure):
                spoken_letter = np.concatenate([v, np.zeros(closure), burst, 0.3 * v])
                first, end = speak.trim_bounds(spoken_letter)
                x = spoken_letter[first:end]
                frames = encode.encode(x, 24)
                kinds = [f.kind for f in frames]
                levels = np.array(synth.synthesize(frames), dtype=np.float64)
                # The closure in the chip's output: where the levels stay within the few steps of the
                # lattice's offset that a silent frame leaves.
                quiet = np.abs(levels) <= 16
                sounding = np.nonzero(~quiet)[0]
                gaps = np.diff(sounding)
                g = int(np.argmax(gaps))
                onset = sounding[g + 1]
                # The closure lasts as long as the speech's, within the half frame the frames move by
                # to start on the burst.
                self.assertLessEqual(abs(gaps[g] - closure), tables.FRAME_SAMPLES // 2 + tables.PERIOD_SAMPLES,
                                     (gaps[g], kinds))
                # The burst is whole from its first period: as loud against the vowel as in the speech,
                # within 4 dB, and its first period not much below the burst's level.
                source = level(x, len(v) + closure - first, 120) - level(x, 400, 800)
                chip = level(levels, onset, 120) - level(levels, tables.FRAME_SAMPLES + 400, 800)
                self.assertLess(abs(chip - source), 4.0, (source, chip, kinds))
                self.assertGreater(level(levels, onset, tables.PERIOD_SAMPLES), level(levels, onset, 120) - 6.0, kinds)

    def test_a_thump_below_the_voice_is_not_buzzed_at_the_lowest_pitch(self):
        # A burst's low thump, or a recording's rumble, repeating at 48 Hz before a 120 Hz vowel: the
        # chip would buzz it at its lowest pitch, an octave and more below the voice.
        t = np.arange(int(0.06 * RATE)) / RATE
        thump = np.sin(2 * np.pi * 48.0 * t) * 0.08
        x = np.concatenate([thump, vowel(120.0, 110.0, 0.3)])
        frames = encode.encode(speak.trim(x), 24)
        periods = voiced_periods(frames)
        self.assertTrue(periods)
        self.assertLess(max(periods), 1.5 * RATE / 120.0, [(f.kind, f.pitch) for f in frames])


class FullBandTest(unittest.TestCase):
    def test_a_room_inside_the_letter_falls_silent_and_a_quiet_hiss_stays(self):
        # Frames of one letter in full band: a dull stretch this quiet is the recording's room (a
        # closure's breath), which the chip must not play; a hiss as quiet is a consonant.
        rate = 16000
        rng = np.random.default_rng(7)
        n = rate // 40
        loud = 0.5 * np.sin(2 * np.pi * 200 * np.arange(n) / rate)

        def noise(db, bright):
            x = rng.standard_normal(n)
            freqs = np.fft.rfftfreq(n, 1.0 / rate)
            x = np.fft.irfft(np.fft.rfft(x) * ((freqs > 4500) if bright else (freqs < 1500)), n)
            return x / np.sqrt(np.mean(x ** 2)) * np.sqrt(np.mean(loud ** 2)) * 10.0 ** (db / 20.0)

        # name: (frame, heard at all, bright)
        cases = {
            "the loudest frame": (loud, True, False),
            "dull room 44 dB down": (noise(-44, False), False, False),
            "a hiss 44 dB down": (noise(-44, True), True, True),
            "a dull sound 30 dB down": (noise(-30, False), True, False),
        }
        heard = dict(zip(cases, energy.full_band([frame for frame, _, _ in cases.values()], rate)))
        for name, (_, sounding, bright) in cases.items():
            with self.subTest(name):
                level, is_bright = heard[name]
                self.assertEqual(level > 0.0, sounding, level)
                self.assertEqual(is_bright, bright)
        self.assertEqual(heard["the loudest frame"][0], 1.0)
        self.assertGreater(heard["a dull sound 30 dB down"][0], heard["a hiss 44 dB down"][0])


class DullEdgesTest(unittest.TestCase):
    """A neural voice's breathy or creaky vowel tails are voiced; a consonant's noise is not."""

    @staticmethod
    def frames(pattern):
        # v voiced, d dull and aperiodic, b bright, q below the silence floor
        out = []
        for i, c in enumerate(pattern):
            out.append(encode.Analysis(1.0, c == "v", 50.0 + i, None, None, None, None,
                                       level=0.01 if c == "q" else 0.5, bright=c == "b", chip_period=50.0 + i))
        return out

    def test_which_frames_are_voiced(self):
        # (frames, sides of the vowel with a noise consonant in the name, voiced after)
        cases = [
            ("ddvvvdd", (), "..vvvvv"),                   # I: a breathy tail; the soft onset stays
            ("ddvvvdd", ("after",), "..vvv.."),           # F, S: the tail is the consonant
            ("vvvdb", (), "vvvvb"),                       # a bright frame ends the tail
            ("vvvdqd", (), "vvvvq."),                     # so does a silent one
            ("vvddvv", ("after",), "vvvvvv"),             # a breathy stretch inside the vowel
            ("vvdbvv", (), "vv.bvv"),                     # a burst inside the letter stays noise
            ("ddd", (), "..."),                           # nothing voiced: nothing to continue
        ]
        for pattern, sides, expected in cases:
            with self.subTest(pattern=pattern, sides=sides):
                out = encode.voice_dull_edges(self.frames(pattern), 0.1, sides)
                got = "".join("v" if a.voiced else ("q" if c == "q" else "b" if c == "b" else ".")
                              for a, c in zip(out, pattern))
                self.assertEqual(got, expected)
                # A frame voiced here plays at the pitch of the voiced frame it continues.
                for a, c in zip(out, pattern):
                    if a.voiced and c == "d":
                        self.assertIn(a.chip_period, [f.chip_period for f, k in zip(out, pattern) if k == "v"])


if __name__ == "__main__":
    unittest.main()
