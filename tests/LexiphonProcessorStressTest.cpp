// A seeded storm of MIDI over odd block sizes, rates and channel counts. The
// output must stay finite, normal and within what sixteen letters can add up
// to, and a letter struck alone afterwards must play exactly as on a fresh
// processor: the storm leaves nothing behind that changes how letters sound.

#include "Plugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace
{
constexpr int preparedBlock = 512;
// Nothing, one sample, sizes around the prepared 512, and two beyond it: 8192 and 3 * 512 + 5 =
// 1541.
const int blockSizes[]{0, 1, 7, 64, 512, 8192, preparedBlock * 3 + 5};
constexpr int blocksPerStorm = 500;

// One run of the storm. The rate and channel count also make up its random seed and its test name.
struct StormCase
{
    double rate;
    int channels;
};

void PrintTo (const StormCase& c, std::ostream* os)
{
    *os << c.rate << " Hz, " << (c.channels == 1 ? "mono" : "stereo");
}

// Gives names such as 44100Mono. They must be unique and free of punctuation, so the rate loses
// its fraction; two rates that differ just in that would clash.
std::string caseName (const testing::TestParamInfo<StormCase>& info)
{
    return std::to_string (int (info.param.rate)) + (info.param.channels == 1 ? "Mono" : "Stereo");
}

// The layout is set before the processor is prepared. ASSERT_TRUE needs a function that returns
// void, and on failure it leaves this function, not the test that called it.
void prepare (LexiphonProcessor& p, const StormCase& c)
{
    const auto set = c.channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.outputBuses.add (set);
    ASSERT_TRUE (p.setBusesLayout (layout));
    p.prepareToPlay (c.rate, preparedBlock);
}

// The loudest sample among the installed letters.
float loudestLetterPeak (const LexiphonProcessor& p)
{
    // getMagnitude gives the largest absolute value, so negative peaks count too. Without a loaded
    // letter the result stays 0, which the storm test refuses as a bound.
    float peak = 0.0f;
    for (int i = 0; i < p.synth.getNumSounds(); ++i)
        if (auto* sound = dynamic_cast<juce::SamplerSound*> (p.synth.getSound (i).get()))
            if (auto* data = sound->getAudioData())
                for (int ch = 0; ch < data->getNumChannels(); ++ch)
                    peak = std::max (peak, data->getMagnitude (ch, 0, data->getNumSamples()));
    return peak;
}

int activeVoices (const LexiphonProcessor& p)
{
    int active = 0;
    for (int i = 0; i < p.synth.getNumVoices(); ++i)
        active += p.synth.getVoice (i)->isVoiceActive() ? 1 : 0;
    return active;
}

int randomLetterNote (juce::Random& random)
{
    return noteForLetter (random.nextInt (numLetters));
}

// One message of any kind a host may pass on, on any channel.
void addRandomMessage (juce::MidiBuffer& midi, juce::Random& random, int position)
{
    // MIDI channels count from 1 in JUCE, and nextInt (16) gives 0 to 15.
    const int channel = 1 + random.nextInt (16);
    // Half the notes are sure to hit a letter's key. The other half come from all 128, so they
    // also hit keys without a letter.
    const int note = random.nextBool() ? randomLetterNote (random) : random.nextInt (128);
    const auto value = juce::uint8 (random.nextInt (128));

    // Sixteen equally likely draws: three make note-ons and two make note-offs. The default branch
    // takes just the draw of 15.
    switch (random.nextInt (16))
    {
    case 0:
    case 1:
    case 2:
        // Velocity starts at 1, because a note-on with velocity 0 means a note-off. The next case
        // sends that form on purpose.
        midi.addEvent (juce::MidiMessage::noteOn (channel, note, juce::uint8 (1 + random.nextInt (127))), position);
        break;
    case 3:
        midi.addEvent (juce::MidiMessage::noteOn (channel, note, juce::uint8 (0)), position);
        break;
    case 4:
    case 5:
        midi.addEvent (juce::MidiMessage::noteOff (channel, note, value), position);
        break;
    case 6:
        midi.addEvent (juce::MidiMessage::aftertouchChange (channel, note, value), position);
        break;
    case 7:
    {
        // Pedals and the channel-mode controllers weigh more than the rest.
        const int controllers[]{1, 7, 64, 66, 67, 120, 121, 123, 124, 127, random.nextInt (128)};
        // Eleven entries: ten fixed controllers and one drawn from all 128, so any controller may
        // still turn up.
        const int controller = controllers[random.nextInt (int (std::size (controllers)))];
        midi.addEvent (juce::MidiMessage::controllerEvent (channel, controller, value), position);
        break;
    }
    case 8:
        midi.addEvent (juce::MidiMessage::programChange (channel, value), position);
        break;
    case 9:
        midi.addEvent (juce::MidiMessage::channelPressureChange (channel, value), position);
        break;
    case 10:
        // The wheel's 14 bits run from 0 to 16383.
        midi.addEvent (juce::MidiMessage::pitchWheel (channel, random.nextInt (16384)), position);
        break;
    case 11:
    {
        std::array<juce::uint8, 40> body{};
        // From 0 to 39 bytes, so a message with an empty body can occur as well.
        const int length = random.nextInt (int (body.size()));
        // Data bytes stay below 128, since a set top bit would mark a status byte inside the
        // message.
        for (int i = 0; i < length; ++i)
            body[size_t (i)] = juce::uint8 (random.nextInt (128));
        midi.addEvent (juce::MidiMessage::createSysExMessage (body.data(), length), position);
        break;
    }
    case 12:
    {
        const juce::uint8 system[]{0xf1, 0xf2, 0xf3, 0xf6, 0xf8, 0xfa, 0xfb, 0xfc, 0xfe, 0xff};
        const juce::uint8 bytes[]{system[random.nextInt (int (std::size (system)))], value, value};
        // The 3 is an upper limit. MidiBuffer works out the real length from the first byte: a
        // clock, 0xf8, takes one byte, while a song position, 0xf2, takes all three.
        midi.addEvent (bytes, 3, position);
        break;
    }
    case 13:
        // The tempo is in microseconds per quarter note, here anything below two seconds.
        midi.addEvent (juce::MidiMessage::tempoMetaEvent (random.nextInt (2000000)), position);
        break;
    case 14:
        midi.addEvent (juce::MidiMessage::allNotesOff (channel), position);
        break;
    default:
        midi.addEvent (juce::MidiMessage::allSoundOff (channel), position);
        break;
    }
}

class ProcessorStorm : public testing::TestWithParam<StormCase>
{
protected:
    // Renders the block and checks every sample; returns false at the first bad one.
    ::testing::AssertionResult renderChecked (
        LexiphonProcessor& p, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, float bound)
    {
        p.processBlock (buffer, midi);
        // The storm passes the same buffer in again, so events left here would be played a second
        // time in the next block.
        if (!midi.isEmpty())
            return ::testing::AssertionFailure() << "the block's MIDI was not emptied";

        // For an empty block the inner loop does nothing, and the MIDI check above is all that is
        // tested.
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            const auto* samples = buffer.getReadPointer (ch);
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const float s = samples[i];
                // This must come before the comparison with the bound: a NaN compares false with
                // everything and would pass there.
                if (!std::isfinite (s))
                    return ::testing::AssertionFailure() << "non-finite sample " << s << " at " << i;
                // Subnormal numbers lie far below anything audible, but many processors handle
                // them much more slowly.
                if (std::fpclassify (s) == FP_SUBNORMAL)
                    return ::testing::AssertionFailure() << "denormal sample " << s << " at " << i;
                if (std::abs (s) > bound)
                    return ::testing::AssertionFailure() << "sample " << s << " at " << i << " beyond " << bound;
            }
        }
        return ::testing::AssertionSuccess();
    }

    // The output of one letter struck alone at the start of a block, until its voice is free.
    static std::vector<float> strikeAlone (LexiphonProcessor& p, int channels, int note)
    {
        // Each block adds its channels one after the other, 512 samples of each. Two results from
        // this function can be compared directly, and a voice that frees itself in a later block
        // makes them differ in length.
        std::vector<float> out;
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 1.0f), 0);
        // The limit stops the loop if a voice never ends. At 192 kHz it allows about 26 seconds.
        for (int blocks = 0; blocks < 10000; ++blocks)
        {
            juce::AudioBuffer<float> buffer (channels, preparedBlock);
            // The note sounds once: processBlock empties the MIDI buffer, so the later rounds pass
            // in nothing.
            p.processBlock (buffer, midi);
            for (int ch = 0; ch < channels; ++ch)
                out.insert (out.end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + preparedBlock);
            if (activeVoices (p) == 0)
                break;
        }
        return out;
    }
};

// Runs the storm, lets the voices end, then compares one letter with the same letter on a
// processor that has seen nothing else.
TEST_P (ProcessorStorm, StaysBoundedAndLeavesLettersWhole)
{
    const auto c = GetParam();
    LexiphonProcessor p;
    prepare (p, c);
    // The worst case: all 16 voices at full velocity, each on the loudest sample of the bank. With
    // a gain of 0.65 and a peak of 1.0 the bound would be 10.4.
    const float bound = 16.0f * LexiphonProcessor::outputGain * loudestLetterPeak (p);
    // With a bound of zero, an empty bank and its silence would pass the checks below.
    ASSERT_GT (bound, 0.0f);

    // The seed depends on the case alone, so a failure repeats on the next run: 44100 Hz mono
    // gives 44100 * 31 + 1 = 1367101.
    juce::Random random (juce::int64 (c.rate) * 31 + c.channels);
    juce::MidiBuffer midi;
    // The key that the editor holds down, or -1 for none.
    int heldByEditor = -1;

    for (int b = 0; b < blocksPerStorm; ++b)
    {
        const int n = blockSizes[random.nextInt (int (std::size (blockSizes)))];
        // nextInt needs a limit above zero. In an empty block all events therefore land on
        // position 0.
        const int slots = std::max (n, 1);

        // A burst now and then holds more note-ons than there are voices.
        const int events = random.nextInt (10) == 0 ? 20 + random.nextInt (20) : random.nextInt (8);
        // Ordinary blocks draw 0 to 7 events and bursts 20 to 39, so events >= 20 tells a burst.
        // About a third of its events are sure to be letter note-ons.
        for (int e = 0; e < events; ++e)
            if (random.nextInt (3) == 0 && events >= 20)
                midi.addEvent (juce::MidiMessage::noteOn (1 + random.nextInt (16), randomLetterNote (random), 1.0f),
                    random.nextInt (slots));
            else
                addRandomMessage (midi, random, random.nextInt (slots));

        // Letter keys pressed and let go between blocks, as the editor does.
        if (random.nextBool())
        {
            // A key stays down until the next press, which may be several blocks later, so
            // releases often arrive in another block than their presses.
            if (heldByEditor >= 0)
                p.keyboardState.noteOff (1, heldByEditor, 0.8f);
            heldByEditor = randomLetterNote (random);
            p.keyboardState.noteOn (1, heldByEditor, random.nextBool() ? 0.8f : 1.0f);
        }

        juce::AudioBuffer<float> buffer (c.channels, n);
        // The buffer comes in with samples in it, as a host's may.
        for (int ch = 0; ch < c.channels; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, n);
        ASSERT_TRUE (renderChecked (p, buffer, midi, bound)) << "block " << b << " of " << n << " samples";
    }
    // Lets go of the last key so that the storm leaves none down.
    if (heldByEditor >= 0)
        p.keyboardState.noteOff (1, heldByEditor, 0.8f);

    // Let the storm ring out: every letter ends by itself.
    juce::MidiBuffer none;
    // The longest a letter may last, in blocks, plus one. For 30 seconds at 44.1 kHz that is
    // 1323000 / 512, rounded up to 2584, plus 1.
    const int maxBlocks = int (std::ceil (LexiphonProcessor::maxSampleSeconds * c.rate / preparedBlock)) + 1;
    int blocks = 0;
    for (; blocks < maxBlocks && activeVoices (p) > 0; ++blocks)
    {
        juce::AudioBuffer<float> buffer (c.channels, preparedBlock);
        ASSERT_TRUE (renderChecked (p, buffer, none, bound));
    }
    ASSERT_EQ (activeVoices (p), 0) << "letters still sounding after " << blocks << " blocks";

    // Drawn from the same generator, so the letter compared is also fixed for each case.
    const int note = randomLetterNote (random);
    LexiphonProcessor fresh;
    prepare (fresh, c);
    const auto expected = strikeAlone (fresh, c.channels, note);
    const auto afterStorm = strikeAlone (p, c.channels, note);
    // Two silent results would be equal too, so the expected one must contain sound.
    ASSERT_GT (std::count_if (expected.begin(), expected.end(), [] (float s) { return s != 0.0f; }), 0);
    // Exact equality, in length as well as in samples. Comparing inside EXPECT_TRUE keeps a
    // failure from printing the vectors.
    EXPECT_TRUE (afterStorm == expected) << "note " << note << " sounds different after the storm";
}

// System exclusive and meta events are taken out of a block before it is played, and must not
// change what the block's other messages do, nor when.
TEST (ProcessorLongMessages, ChangeNothingAroundThem)
{
    // Renders the same notes with or without the long messages, so these are the one difference
    // between the two results.
    const auto render = [] (bool withLongMessages)
    {
        LexiphonProcessor p;
        p.prepareToPlay (44100.0, preparedBlock);
        const juce::uint8 body[]{0x7e, 0x7f, 0x09, 0x01, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
        std::vector<float> out;
        // The notes move ten samples later with each block. In block 0 they share sample 0 with
        // the system exclusive message, and in block 7 they stand at 70.
        for (int b = 0; b < 8; ++b)
        {
            juce::MidiBuffer midi;
            if (withLongMessages)
                midi.addEvent (juce::MidiMessage::createSysExMessage (body, int (std::size (body))), 0);
            midi.addEvent (juce::MidiMessage::noteOn (1, noteForLetter (b), 1.0f), 10 * b);
            // Placed between two notes on the same sample. MidiBuffer keeps events of equal time
            // in the order they were added, so the text sits between them in the data.
            if (withLongMessages)
                midi.addEvent (juce::MidiMessage::textMetaEvent (1, "between"), 10 * b);
            midi.addEvent (juce::MidiMessage::noteOn (2, noteForLetter (b + 9), 0.5f), 10 * b);
            if (withLongMessages)
                midi.addEvent (juce::MidiMessage::createSysExMessage (body, 4), preparedBlock - 1);
            // The editor plays the alphabet from its end, Z down to S, while the host plays A to H
            // and J to Q. No letter is struck twice.
            p.keyboardState.noteOn (1, noteForLetter (25 - b), 0.8f);

            juce::AudioBuffer<float> buffer (2, preparedBlock);
            p.processBlock (buffer, midi);
            // The left channel is enough here, as both renders are compared in the same way.
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + preparedBlock);
        }
        return out;
    };

    const auto plain = render (false);
    ASSERT_GT (std::count_if (plain.begin(), plain.end(), [] (float s) { return s != 0.0f; }), 0);
    EXPECT_TRUE (render (true) == plain);
}

// Seven rates in mono and in stereo make 14 storms.
std::vector<StormCase> stormCases()
{
    std::vector<StormCase> cases;
    for (double rate : {22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0})
        for (int channels : {1, 2})
            cases.push_back ({rate, channels});
    return cases;
}

INSTANTIATE_TEST_SUITE_P (RatesAndLayouts, ProcessorStorm, testing::ValuesIn (stormCases()), caseName);

} // namespace
