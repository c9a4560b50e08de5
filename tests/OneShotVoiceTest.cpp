#include "OneShotVoice.h"
#include "TestSounds.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
constexpr double rate = 44100.0;
constexpr int note = 64;
constexpr int soundFrames = 4410; // 100 ms
constexpr int block = 256;

// A synthesiser of one-shot voices with one ramp sound on one key.
struct Rig
{
    explicit Rig (int numVoices = 1)
    {
        for (int i = 0; i < numVoices; ++i)
            synth.addVoice (new OneShotVoice());
        synth.addSound (testsounds::makeSound (note, soundFrames));
        synth.setCurrentPlaybackSampleRate (rate);
    }

    // Renders numSamples; `events` are (sample offset, message) pairs.
    std::vector<float> render (int numSamples, const std::vector<std::pair<int, juce::MidiMessage>>& events = {})
    {
        juce::MidiBuffer all;
        for (const auto& [offset, message] : events)
            all.addEvent (message, offset);

        std::vector<float> out;
        for (int start = 0; start < numSamples; start += block)
        {
            // The last block may be short: 4922 samples make 19 full blocks and one of 58.
            const int n = std::min (block, numSamples - start);
            juce::AudioBuffer<float> buffer (2, n);
            // Voices are mixed into what the buffer already holds, and a new AudioBuffer is not
            // zeroed.
            buffer.clear();
            juce::MidiBuffer midi;
            // Takes this block's events and makes their offsets relative to it: one at 441 falls
            // in the block starting at 256 and arrives at 441 - 256 = 185.
            midi.addEvents (all, start, n, -start);
            synth.renderNextBlock (buffer, midi, 0, n);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
        }
        return out;
    }

    int activeVoices() const
    {
        int active = 0;
        for (int i = 0; i < synth.getNumVoices(); ++i)
            active += synth.getVoice (i)->isVoiceActive() ? 1 : 0;
        return active;
    }

    juce::Synthesiser synth;
};

juce::MidiMessage noteOn (int channel = 1, int key = note)
{
    return juce::MidiMessage::noteOn (channel, key, 1.0f);
}

// Two blocks longer than the sound, so comparisons also cover the silence after its end.
const int whole = soundFrames + 2 * block;

TEST (OneShotVoice, ImmediateStopFreesTheVoiceAtOnce)
{
    Rig rig;
    rig.synth.noteOn (1, note, 1.0f);
    // One block is 256 of 4410 frames, so the voice is still in mid-sound when it is stopped.
    rig.render (block);
    ASSERT_TRUE (rig.synth.getVoice (0)->isVoiceActive());

    rig.synth.getVoice (0)->stopNote (1.0f, false);
    EXPECT_FALSE (rig.synth.getVoice (0)->isVoiceActive());
    for (float s : rig.render (block))
        ASSERT_EQ (s, 0.0f);
}

TEST (OneShotVoice, StopOnAFreeVoiceLeavesItFree)
{
    for (bool allowTailOff : {true, false})
    {
        Rig rig;
        rig.synth.getVoice (0)->stopNote (1.0f, allowTailOff);
        EXPECT_FALSE (rig.synth.getVoice (0)->isVoiceActive()) << allowTailOff;
        for (float s : rig.render (block))
            ASSERT_EQ (s, 0.0f);
    }
}

// Every message that a synthesiser turns into a tail-off stop, or ignores,
// must leave the letter exactly as it sounds alone.
TEST (OneShotVoice, NothingButImmediateStopsCutALetter)
{
    Rig alone;
    const auto reference = alone.render (whole, {{0, noteOn()}});

    struct Case
    {
        const char* name;
        std::vector<std::pair<int, juce::MidiMessage>> after;
    };
    const std::vector<Case> cases{
        {"note-off 10 ms later", {{441, juce::MidiMessage::noteOff (1, note)}}},
        {"note-on with velocity 0", {{441, juce::MidiMessage::noteOn (1, note, juce::uint8 (0))}}},
        {"note-off on another channel", {{441, juce::MidiMessage::noteOff (2, note)}}},
        {"all notes off", {{441, juce::MidiMessage::allNotesOff (1)}}},
        {"all sound off", {{441, juce::MidiMessage::allSoundOff (1)}}},
        {"sustain pedal pressed and released",
            {{100, juce::MidiMessage::controllerEvent (1, 64, 127)}, {441, juce::MidiMessage::noteOff (1, note)},
                {900, juce::MidiMessage::controllerEvent (1, 64, 0)}}},
        {"sostenuto pedal pressed and released",
            {{100, juce::MidiMessage::controllerEvent (1, 66, 127)}, {441, juce::MidiMessage::noteOff (1, note)},
                {900, juce::MidiMessage::controllerEvent (1, 66, 0)}}},
        {"pitch bend down", {{441, juce::MidiMessage::pitchWheel (1, 0)}}},
        {"pitch bend up", {{441, juce::MidiMessage::pitchWheel (1, 16383)}}},
        {"modulation wheel", {{441, juce::MidiMessage::controllerEvent (1, 1, 127)}}},
        {"channel pressure", {{441, juce::MidiMessage::channelPressureChange (1, 100)}}},
        {"aftertouch", {{441, juce::MidiMessage::aftertouchChange (1, note, 100)}}},
        {"program change", {{441, juce::MidiMessage::programChange (1, 5)}}},
    };

    for (const auto& c : cases)
    {
        Rig rig;
        auto events = c.after;
        events.insert (events.begin(), {0, noteOn()});
        EXPECT_EQ (rig.render (whole, events), reference) << c.name;
    }
}

TEST (OneShotVoice, ResetsCutEveryVoice)
{
    struct Case
    {
        const char* name;
        std::function<void (juce::Synthesiser&)> reset;
    };
    const Case cases[]{
        {"all notes off without tail", [] (juce::Synthesiser& s) { s.allNotesOff (0, false); }},
        {"new playback rate", [] (juce::Synthesiser& s) { s.setCurrentPlaybackSampleRate (48000.0); }},
    };
    for (const auto& c : cases)
    {
        Rig rig (3);
        rig.render (block, {{0, noteOn()}, {10, noteOn()}, {20, noteOn()}});
        ASSERT_EQ (rig.activeVoices(), 3);
        c.reset (rig.synth);
        EXPECT_EQ (rig.activeVoices(), 0) << c.name;
    }

    Rig rig (2);
    rig.render (block, {{0, noteOn()}});
    rig.synth.allNotesOff (0, true);
    EXPECT_EQ (rig.activeVoices(), 1) << "all notes off with tail-off lets the letter finish";
}

} // namespace
