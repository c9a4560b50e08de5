"""The chip's synthesis on hand-made frames whose output is known."""

import unittest


from chipvoice import frames as fr
from chipvoice import synth, tables

NO_K = [0] * 10
LOUD = 14  # energy index: 86


def settled(chip, energy, pitch, k=NO_K):
    """Brings the chip's parameters exactly onto the given values and returns the next frame's output."""
    chip.run_values(energy, pitch, k)
    return chip.run_values(energy, pitch, k)


def level(energy, excitation):
    # With every K at 0 the lattice passes its input straight through.
    return max(-2048, min(2047, (energy * (excitation << 6)) >> 9)) >> 4


def lfsr_bits(count):
    """The noise sign per sample, stepped from the sheet's description."""
    state, bits = 0x1FFF, []
    for _ in range(count):
        for _ in range(20):
            feedback = ((state >> 12) ^ (state >> 3) ^ (state >> 2) ^ state) & 1
            state = ((state << 1) | feedback) & 0x1FFF
        bits.append(state & 1)
    return bits


class ExcitationTest(unittest.TestCase):
    def test_silent_frame_is_zero(self):
        self.assertEqual(synth.synthesize([fr.SILENT, fr.STOP]), [0] * 400)

    def test_voiced_chirp_repeats_at_the_pitch_period(self):
        for period in (41, 60, 99):
            with self.subTest(period=period):
                chip = synth.Chip()
                chip.run_values(86, period, NO_K)
                counter = chip.counter
                out = chip.run_values(86, period, NO_K)
                expected = []
                for _ in range(200):
                    expected.append(level(86, tables.CHIRP[counter] if counter < len(tables.CHIRP) else 0))
                    counter = (counter + 1) % period
                self.assertEqual(out, expected)
                self.assertEqual(out[:period], out[period:2 * period])
                self.assertEqual(max(out), level(86, max(tables.CHIRP)))

    def test_unvoiced_noise_is_plus_minus_64_scaled_by_energy(self):
        for energy in (86, 30, 5):
            with self.subTest(energy=energy):
                chip = synth.Chip()
                out = chip.run_values(energy, 0, NO_K) + chip.run_values(energy, 0, NO_K)
                bits = lfsr_bits(400)
                # The first period interpolates up from 0; from the second period on the energy has landed
                # only for the frame's last period, so compare the second frame.
                expected = [level(energy, 64 if b else -64) for b in bits[200:]]
                self.assertEqual(out[200:], expected)

    def test_noise_register_runs_its_full_cycle(self):
        self.assertEqual(len(synth.NOISE_BITS), 8191)
        self.assertEqual(list(synth.NOISE_BITS[:500]), lfsr_bits(500))


class InterpolationTest(unittest.TestCase):
    def trace(self, frames):
        chip = synth.Chip()
        chip.trace = []
        for frame in frames:
            chip.run(frame)
        return chip.trace

    def test_steps_toward_the_target_each_period(self):
        k = [3] * 7 + [1] * 3
        # Energy 10 (index 8) to 86 (index 14); shifts 3,3,3,2,2,1,1 then landing.
        trace = self.trace([fr.voiced(8, 10, k), fr.voiced(LOUD, 10, k)])
        self.assertEqual([t[0] for t in trace[8:]], [19, 27, 34, 47, 56, 71, 78, 86])
        # Pitch 60 -> 153 in the same steps.
        trace = self.trace([fr.voiced(8, 10, k), fr.voiced(8, 31, k)])
        self.assertEqual([t[1] for t in trace[8:]], [71, 81, 90, 105, 117, 135, 144, 153])

    def test_held_off_after_silence_and_on_voicing_change(self):
        k = [3] * 7 + [1] * 3
        cases = {
            "start": [fr.voiced(LOUD, 10, k)],
            "after silence": [fr.voiced(8, 10, k), fr.SILENT, fr.voiced(LOUD, 10, k)],
            "voiced to unvoiced": [fr.voiced(8, 10, k), fr.unvoiced(LOUD, k)],
            "unvoiced to voiced": [fr.unvoiced(8, k), fr.voiced(LOUD, 10, k)],
        }
        for name, frames in cases.items():
            with self.subTest(name):
                trace = self.trace(frames)
                before = trace[-9] if len(trace) > 8 else (0, 0, tuple(NO_K))
                last = trace[-8:]
                self.assertEqual(last[:7], [before] * 7)
                self.assertEqual(last[7][0], 86)

    def test_silent_frame_ramps_energy_down(self):
        k = [3] * 7 + [1] * 3
        trace = self.trace([fr.voiced(LOUD, 10, k), fr.SILENT])
        self.assertEqual([t[0] for t in trace[8:]], [75, 65, 56, 42, 31, 15, 7, 0])
        self.assertEqual(trace[-1][2], trace[7][2])

    def test_repeat_frame_keeps_k(self):
        k = [5, 20, 8, 9, 7, 8, 9, 3, 4, 4]
        trace = self.trace([fr.voiced(10, 12, k), fr.repeat(LOUD, 20)])
        values = tuple(tables.K[i][j] for i, j in enumerate(k))
        self.assertTrue(all(t[2] == values for t in trace[8:]))
        self.assertEqual(trace[-1][:2], (86, tables.PITCH[20]))

    def test_unvoiced_frame_zeroes_k5_to_k10(self):
        k = [5, 20, 8, 9, 7, 8, 9, 3, 4, 4]
        trace = self.trace([fr.voiced(10, 12, k), fr.unvoiced(10, k)])
        self.assertEqual(trace[-1][2][4:], (0,) * 6)
        self.assertEqual(trace[-1][2][:4], tuple(tables.K[i][j] for i, j in enumerate(k[:4])))


class StopTest(unittest.TestCase):
    def test_stop_ramps_to_zero_and_ends_the_sound(self):
        k = [5, 20, 8, 9, 7, 8, 9, 3, 4, 4]
        out = synth.synthesize([fr.voiced(LOUD, 10, k)] * 3 + [fr.STOP, fr.voiced(LOUD, 10, k)])
        self.assertEqual(len(out), 4 * 200)
        self.assertTrue(any(out[400:600]))
        self.assertEqual(out[-25:], [0] * 25)

    def test_no_frame_runs_after_stop(self):
        chip = synth.Chip()
        chip.run(fr.STOP)
        with self.assertRaises(ValueError):
            chip.run(fr.SILENT)


class OutputTest(unittest.TestCase):
    def test_lattice_output_clips_to_12_bits_and_drives_8_bits(self):
        # K1 near -1 turns the lattice into a near-integrator: loud noise overdrives it both ways.
        k = [-501] + [0] * 9
        chip = synth.Chip()
        out = settled(chip, 86, 0, k)
        self.assertEqual(max(out), 127)
        self.assertEqual(min(out), -128)

    def test_stage_values_wrap_at_15_bits(self):
        self.assertEqual(synth._wrap15(16383), 16383)
        self.assertEqual(synth._wrap15(16384), -16384)
        self.assertEqual(synth._wrap15(-16385), 16383)

    def test_quiet_output_keeps_the_8_bit_grain(self):
        chip = synth.Chip()
        out = settled(chip, 1, 0, NO_K)
        self.assertEqual(set(out), {level(1, 64), level(1, -64)})
        self.assertEqual(set(out), {0, -1})


if __name__ == "__main__":
    unittest.main()
