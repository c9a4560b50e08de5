// Arbitrary bytes as a recording: opened through the processor's format
// manager and handed to loadReader, as the embedded letters are. A refusal
// must leave the sounds exactly as they were; an accepted sound must take its
// letter's place at the end of the list and play without harm.

#include "Plugin.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

uint32_t readSize (const uint8_t* p, bool bigEndian)
{
    return bigEndian ? (uint32_t (p[0]) << 24 | uint32_t (p[1]) << 16 | uint32_t (p[2]) << 8 | p[3])
                     : (uint32_t (p[3]) << 24 | uint32_t (p[2]) << 16 | uint32_t (p[1]) << 8 | p[0]);
}

// JUCE's WAV and AIFF readers allocate and copy a metadata chunk at the size its header claims, and walk
// AIFF marker and comment lists by their stated count: a few bytes can cost gigabytes or seconds before
// the loader sees the recording, which tests the machine, not the loader. Such inputs are skipped. The
// audio chunk's claim stays free: its length is what the loader judges, and the reader is cut anyway.
bool metadataFitsInput (const uint8_t* data, size_t size)
{
    const auto is = [] (const uint8_t* p, const char* id) { return std::memcmp (p, id, 4) == 0; };

    if (size < 12)
        return true;

    const bool riff = (is (data, "RIFF") || is (data, "RF64")) && is (data + 8, "WAVE");
    const bool form = is (data, "FORM") && (is (data + 8, "AIFF") || is (data + 8, "AIFC"));
    if (!riff && !form)
        return true;

    // RF64 keeps the audio length in its ds64 chunk, and the reader skips the audio by that.
    uint64_t rf64DataLength = 0;
    if (is (data, "RF64") && size >= 36 && is (data + 12, "ds64"))
        rf64DataLength = uint64_t (readSize (data + 28, false)) | uint64_t (readSize (data + 32, false)) << 32;

    for (size_t pos = 12; pos + 8 <= size;)
    {
        const auto* chunk = data + pos;
        const size_t rest = size - pos - 8;
        uint64_t length = readSize (chunk + 4, form);

        if (is (chunk, riff ? "data" : "SSND"))
        {
            if (rf64DataLength > 0)
                length = rf64DataLength;
            if (length > rest)
                return true; // nothing the reader looks at follows
        }
        else if (length > rest) // a missing pad byte after the last chunk is left to the reader
        {
            return false;
        }
        else if (form && (is (chunk, "MARK") || is (chunk, "COMT")) &&
                 (length < 2 || uint64_t (chunk[8] << 8 | chunk[9]) * 8 > length - 2))
        {
            return false; // each marker or comment takes at least 8 bytes
        }

        pos += 8 + size_t (length + (length & 1));
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    target();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (!metadataFitsInput (data, size))
        return 0;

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
    // The cut counts bytes, since a header can also claim thousands of channels per frame.
    constexpr juce::int64 maxBytes = 4096 * 2 * 4;
    const auto frameBytes =
        reader == nullptr
            ? juce::int64 (1)
            : juce::jmax<juce::int64> (1, juce::int64 (reader->numChannels) * ((reader->bitsPerSample + 7) / 8));
    const auto maxFrames = juce::jmax<juce::int64> (1, maxBytes / frameBytes);

    if (reader != nullptr && reader->lengthInSamples > maxFrames &&
        !(static_cast<double> (reader->lengthInSamples) / reader->sampleRate > LexiphonProcessor::maxSampleSeconds))
        reader = std::make_unique<juce::AudioSubsectionReader> (reader.release(), 0, maxFrames, true);

    const bool loaded = t.processor.loadReader (letter, std::move (reader));

    const auto after = sounds (synth);
    if (!loaded)
    {
        if (after != before)
            fail ("a refused recording changed the sounds");
        return 0;
    }

    if (after.size() != static_cast<size_t> (numLetters) || after.back() == before.back() ||
        !after.back()->appliesToNote (noteForLetter (letter)))
        fail ("an accepted recording is not the last sound, on its letter's key");

    // Everything else keeps its order, with only the letter's old sound gone.
    std::vector<juce::SynthesiserSound::Ptr> others;
    for (const auto& sound : before)
        if (!sound->appliesToNote (noteForLetter (letter)))
            others.push_back (sound);
    if (!std::equal (others.begin(), others.end(), after.begin()))
        fail ("an accepted recording disturbed the other letters");

    // Play the new sound for a block and let it go, so the next input starts from silence.
    t.midi.clear();
    t.midi.addEvent (juce::MidiMessage::noteOn (1, noteForLetter (letter), 1.0f), 0);
    t.processor.processBlock (t.buffer, t.midi);
    t.processor.releaseResources();
    return 0;
}
