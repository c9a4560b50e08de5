#pragma once

// Small sound sources for the engine tests: a reader that synthesises its
// samples, and a helper that renders a synthesiser block by block.

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

namespace testsounds
{
// A mono float reader whose sample i is fn (i); it can report any length and
// rate, and tells when it is destroyed.
class SyntheticReader : public juce::AudioFormatReader
{
public:
    SyntheticReader (
        juce::int64 frames, double rate, std::function<float (juce::int64)> fn = {}, bool* destroyedFlag = nullptr)
        : juce::AudioFormatReader (nullptr, "synthetic")
        , sample (std::move (fn))
        , destroyed (destroyedFlag)
    {
        sampleRate = rate;
        lengthInSamples = frames;
        numChannels = 1;
        bitsPerSample = 32;
        usesFloatingPointData = true;
    }

    ~SyntheticReader() override
    {
        if (destroyed != nullptr)
            *destroyed = true;
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
        juce::int64 startSampleInFile, int numSamples) override
    {
        for (int ch = 0; ch < numDestChannels; ++ch)
        {
            if (destChannels[ch] == nullptr)
                continue;
            auto* dest = reinterpret_cast<float*> (destChannels[ch] + startOffsetInDestBuffer);
            for (int i = 0; i < numSamples; ++i)
            {
                const auto index = startSampleInFile + i;
                dest[i] = (sample && index >= 0 && index < lengthInSamples) ? sample (index) : 0.0f;
            }
        }
        return true;
    }

private:
    std::function<float (juce::int64)> sample;
    bool* destroyed;
};

// A recognisable test tone: a slow ramp, so that every sample differs and
// overlapping or shifted copies show.
inline float ramp (juce::int64 i)
{
    return 0.25f + 0.5f * static_cast<float> (i % 1000) / 1000.0f;
}

inline juce::SamplerSound* makeSound (int note, juce::int64 frames, double rate = 44100.0)
{
    SyntheticReader reader (frames, rate, ramp);
    juce::BigInteger notes;
    notes.setBit (note);
    return new juce::SamplerSound ("test", reader, notes, note, 0.001, 0.02, 30.0);
}
} // namespace testsounds
