// What an instance costs before it plays: the time to construct a processor,
// which decodes all 26 letters, and the heap it holds afterwards.

#include "AlphabetData.h"
#include "Letters.h"
#include "LexiphonProcessor.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// The embedded WAV files that each instance decodes, as they are stored.
double recordingBytes()
{
    double total = 0.0;
    for (int letter = 0; letter < numLetters; ++letter)
    {
        const auto name = juce::String::charToString (static_cast<juce::juce_wchar> ('A' + letter)) + "_wav";
        int size = 0;
        AlphabetData::getNamedResource (name.toRawUTF8(), size);
        total += size;
    }
    return total;
}

double heapInUse()
{
    const auto info = mallinfo2();
    return static_cast<double> (info.uordblks + info.hblkhd);
}

void constructProcessor (benchmark::State& state)
{
    for (auto _ : state)
    {
        auto processor = std::make_unique<LexiphonProcessor>();
        benchmark::DoNotOptimize (processor.get());
    }
}

struct Payload
{
    const char* bytes = nullptr;
    std::size_t samples = 0;
};

// The 16-bit samples of a WAV file: its chunks follow the 12-byte RIFF header.
Payload dataChunk (const char* file, std::size_t size)
{
    for (std::size_t at = 12; at + 8 <= size;)
    {
        const auto* header = reinterpret_cast<const unsigned char*> (file + at);
        const std::size_t length = std::size_t (header[4]) | (std::size_t (header[5]) << 8) |
                                   (std::size_t (header[6]) << 16) | (std::size_t (header[7]) << 24);
        if (std::memcmp (header, "data", 4) == 0)
            return {file + at + 8, std::min (length, size - at - 8) / 2};
        at += 8 + length + (length & 1);
    }
    return {};
}

// The least construction must do: turn each recording's 16-bit samples into
// floats in buffers allocated for them, with no format reader in between.
void convertRecordings (benchmark::State& state)
{
    std::vector<Payload> payloads;
    for (int letter = 0; letter < numLetters; ++letter)
    {
        const auto name = juce::String::charToString (static_cast<juce::juce_wchar> ('A' + letter)) + "_wav";
        int size = 0;
        const auto* data = AlphabetData::getNamedResource (name.toRawUTF8(), size);
        const auto payload = dataChunk (data, static_cast<std::size_t> (size));
        if (payload.bytes == nullptr)
        {
            state.SkipWithError ("a recording has no data chunk");
            return;
        }
        payloads.push_back (payload);
    }

    for (auto _ : state)
    {
        std::vector<std::vector<float>> decoded;
        decoded.reserve (payloads.size());
        for (const auto& payload : payloads)
        {
            auto& samples = decoded.emplace_back (payload.samples);
            for (std::size_t i = 0; i < payload.samples; ++i)
            {
                std::int16_t value;
                std::memcpy (&value, payload.bytes + 2 * i, sizeof (value));
                samples[i] = static_cast<float> (value) * (1.0f / 32768.0f);
            }
        }
        benchmark::DoNotOptimize (decoded.data());
    }
}

// One instance, measured once: the heap grows by exactly what it keeps.
void processorHeap (benchmark::State& state)
{
    // A first instance builds the framework's one-time statics, which no later instance pays for.
    std::make_unique<LexiphonProcessor>().reset();

    double held = 0.0, sampleBytes = 0.0;
    for (auto _ : state)
    {
        const double before = heapInUse();
        const auto processor = std::make_unique<LexiphonProcessor>();
        held = heapInUse() - before;

        sampleBytes = 0.0;
        for (int i = 0; i < processor->synth.getNumSounds(); ++i)
            if (auto* sound = dynamic_cast<juce::SamplerSound*> (processor->synth.getSound (i).get()))
                if (const auto* data = sound->getAudioData())
                    sampleBytes += static_cast<double> (data->getNumChannels()) * data->getNumSamples() *
                                   static_cast<double> (sizeof (float));
    }

    state.counters["heap_bytes"] = held;
    state.counters["sample_bytes"] = sampleBytes;
    state.counters["recording_bytes"] = recordingBytes();
    state.counters["heap_per_recording_byte"] = held / recordingBytes();
    state.counters["heap_per_sample_byte"] = held / sampleBytes;
}
} // namespace

BENCHMARK (constructProcessor)->Name ("Startup/ConstructProcessor")->Unit (benchmark::kMillisecond)->MinTime (0.5);
BENCHMARK (convertRecordings)->Name ("Startup/IdealConvertRecordings")->Unit (benchmark::kMillisecond)->MinTime (0.3);
BENCHMARK (processorHeap)->Name ("Memory/ProcessorHeap")->Iterations (1);
