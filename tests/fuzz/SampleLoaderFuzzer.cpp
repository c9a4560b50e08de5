// Arbitrary bytes as a recording: opened through the processor's format
// manager and handed to loadReader, as the embedded letters are. A refusal
// must leave the sounds exactly as they were; an accepted sound must take its
// letter's place at the end of the list and play without harm.

#include "Plugin.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
void fail (const char* what)
{
    std::fprintf (stderr, "sample-loader fuzzer: %s\n", what);
    std::abort();
}

// Holding the sounds keeps a replaced one alive for the comparison.
std::vector<juce::SynthesiserSound::Ptr> sounds (const juce::Synthesiser& synth)
{
    std::vector<juce::SynthesiserSound::Ptr> list;
    for (int i = 0; i < synth.getNumSounds(); ++i)
        list.push_back (synth.getSound (i));
    return list;
}

struct Target
{
    Target()
    {
        processor.prepareToPlay (44100.0, block);
        buffer.setSize (2, block);
        midi.ensureSize (256);
    }

    static constexpr int block = 256;
    LexiphonProcessor processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};

Target& target()
{
    static Target instance;
    return instance;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    target();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& t = target();
    auto& synth = t.processor.synth;

    // The letter comes from the input too, so every key gets replaced over a run.
    const int letter = static_cast<int> (size % numLetters);
    const auto before = sounds (synth);

    auto stream = std::make_unique<juce::MemoryInputStream> (data, size, false);
    std::unique_ptr<juce::AudioFormatReader> reader (t.processor.formatManager.createReaderFor (std::move (stream)));

    // A few header bytes can claim up to 30 s at any rate, which the sound would allocate and read as
    // megabytes of silence from past the end of the input: that measures the machine, not the loader.
    // A claim the loader refuses by its header alone goes to it as it is, so those checks still see
    // every length; any other is cut to its first frames, which is all a short input holds anyway.
    constexpr juce::int64 maxFrames = 4096;
    if (reader != nullptr && reader->lengthInSamples > maxFrames
        && ! (static_cast<double> (reader->lengthInSamples) / reader->sampleRate > LexiphonProcessor::maxSampleSeconds))
        reader = std::make_unique<juce::AudioSubsectionReader> (reader.release(), 0, maxFrames, true);

    const bool loaded = t.processor.loadReader (letter, std::move (reader));

    const auto after = sounds (synth);
    if (! loaded)
    {
        if (after != before)
            fail ("a refused recording changed the sounds");
        return 0;
    }

    if (after.size() != static_cast<size_t> (numLetters) || after.back() == before.back()
        || ! after.back()->appliesToNote (noteForLetter (letter)))
        fail ("an accepted recording is not the last sound, on its letter's key");

    // Everything else keeps its order, with only the letter's old sound gone.
    std::vector<juce::SynthesiserSound::Ptr> others;
    for (const auto& sound : before)
        if (! sound->appliesToNote (noteForLetter (letter)))
            others.push_back (sound);
    if (! std::equal (others.begin(), others.end(), after.begin()))
        fail ("an accepted recording disturbed the other letters");

    // Play the new sound for a block and let it go, so the next input starts from silence.
    t.midi.clear();
    t.midi.addEvent (juce::MidiMessage::noteOn (1, noteForLetter (letter), 1.0f), 0);
    t.processor.processBlock (t.buffer, t.midi);
    t.processor.releaseResources();
    return 0;
}
