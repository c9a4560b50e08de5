// What a block of audio costs: the processor, the framework's stock sampler on
// the same sounds, and the least work any one-shot engine must do, each with
// the same letters kept sounding at the same rates, block sizes and layouts.

#include "BenchSupport.h"

#include "AlphabetData.h"
#include "Letters.h"
#include "LexiphonProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace
{
constexpr float strikeVelocity = 0.8f;

struct RenderCase
{
    int letters;
    double sampleRate;
    int blockSize;
    int channels;

    explicit RenderCase (const benchmark::State& state)
        : letters (static_cast<int> (state.range (0)))
        , sampleRate (static_cast<double> (state.range (1)))
        , blockSize (static_cast<int> (state.range (2)))
        , channels (static_cast<int> (state.range (3)))
    {
    }

    // Letters A, B, C ... one per voice.
    std::vector<int> notes() const
    {
        std::vector<int> result;
        for (int i = 0; i < letters; ++i)
            result.push_back (noteForLetter (i));
        return result;
    }
};

// Strikes again every letter of the case whose voice has ended, so the count of
// sounding letters stays what the case says from the first block to the last.
class Restriker
{
public:
    Restriker (juce::Synthesiser& synth, std::vector<int> notesToKeep)
        : notes (std::move (notesToKeep))
    {
        // Cached once: the synthesiser's own getter takes its lock on every call.
        for (int i = 0; i < synth.getNumVoices(); ++i)
            voices.push_back (synth.getVoice (i));
    }

    void strikeEnded (juce::MidiBuffer& midi)
    {
        std::array<bool, 128> sounding{};
        for (const auto* voice : voices)
            if (const int note = voice->getCurrentlyPlayingNote(); note >= 0)
                sounding[static_cast<std::size_t> (note)] = true;

        for (const int note : notes)
            if (!sounding[static_cast<std::size_t> (note)])
                midi.addEvent (juce::MidiMessage::noteOn (1, note, strikeVelocity), 0);
    }

private:
    std::vector<int> notes;
    std::vector<juce::SynthesiserVoice*> voices;
};

void setCounters (benchmark::State& state, const RenderCase& renderCase)
{
    const auto invertedRate = benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert;
    state.counters[bench::perSampleCounter] = benchmark::Counter (renderCase.blockSize, invertedRate);
    if (renderCase.letters > 0)
        state.counters[bench::perVoiceSampleCounter] =
            benchmark::Counter (renderCase.blockSize * renderCase.letters, invertedRate);
}

void renderLexiphon (benchmark::State& state)
{
    const RenderCase renderCase (state);
    LexiphonProcessor processor;
    processor.setPlayConfigDetails (0, renderCase.channels, renderCase.sampleRate, renderCase.blockSize);
    processor.prepareToPlay (renderCase.sampleRate, renderCase.blockSize);

    juce::AudioBuffer<float> buffer (renderCase.channels, renderCase.blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (2048);
    Restriker restriker (processor.synth, renderCase.notes());

    for (auto _ : state)
    {
        restriker.strikeEnded (midi);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    setCounters (state, renderCase);
}

// The framework's own sampler voice in a synthesiser holding the very sounds the
// processor loaded, driven the way the processor drives its own.
void renderStockSampler (benchmark::State& state)
{
    const RenderCase renderCase (state);
    const LexiphonProcessor loaded;

    juce::Synthesiser synth;
    for (int i = 0; i < LexiphonProcessor::numVoices; ++i)
        synth.addVoice (new juce::SamplerVoice());
    for (int i = 0; i < loaded.synth.getNumSounds(); ++i)
        synth.addSound (loaded.synth.getSound (i));
    synth.setCurrentPlaybackSampleRate (renderCase.sampleRate);

    juce::AudioBuffer<float> buffer (renderCase.channels, renderCase.blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (2048);
    Restriker restriker (synth, renderCase.notes());

    for (auto _ : state)
    {
        restriker.strikeEnded (midi);
        buffer.clear();
        synth.renderNextBlock (buffer, midi, 0, renderCase.blockSize);
        buffer.applyGain (LexiphonProcessor::outputGain);
        midi.clear();
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    setCounters (state, renderCase);
}

// A letter already resampled to the output rate, as the ideal engine would hold it.
std::vector<float> resampledLetter (int letterIndex, double outputRate)
{
    const auto name = juce::String::charToString (static_cast<juce::juce_wchar> ('A' + letterIndex)) + "_wav";
    int size = 0;
    const auto* data = AlphabetData::getNamedResource (name.toRawUTF8(), size);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (
        formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (data, static_cast<size_t> (size), false)));

    const int length = static_cast<int> (reader->lengthInSamples);
    juce::AudioBuffer<float> source (1, length + 1);
    source.clear();
    reader->read (&source, 0, length, 0, true, false);

    const double step = reader->sampleRate / outputRate;
    const auto outputLength = static_cast<std::size_t> (static_cast<double> (length - 1) / step);
    std::vector<float> result (outputLength);
    const float* in = source.getReadPointer (0);
    for (std::size_t i = 0; i < outputLength; ++i)
    {
        const double position = static_cast<double> (i) * step;
        const auto index = static_cast<int> (position);
        const auto alpha = static_cast<float> (position - index);
        result[i] = in[index] * (1.0f - alpha) + in[index + 1] * alpha;
    }
    return result;
}

// The least work a one-shot engine must do: clear the block, then add each
// sounding stream, already at the output rate, with its gain into every channel.
void renderIdealMix (benchmark::State& state)
{
    const RenderCase renderCase (state);
    const float gain = strikeVelocity * LexiphonProcessor::outputGain;

    std::vector<std::vector<float>> streams;
    for (int i = 0; i < renderCase.letters; ++i)
        streams.push_back (resampledLetter (i, renderCase.sampleRate));
    std::vector<std::size_t> positions (streams.size(), 0);

    const auto blockSize = static_cast<std::size_t> (renderCase.blockSize);
    std::vector<std::vector<float>> output (
        static_cast<std::size_t> (renderCase.channels), std::vector<float> (blockSize));

    for (auto _ : state)
    {
        for (auto& channel : output)
            std::fill (channel.begin(), channel.end(), 0.0f);

        for (std::size_t s = 0; s < streams.size(); ++s)
        {
            const auto& stream = streams[s];
            auto& position = positions[s];
            std::size_t done = 0;

            while (done < blockSize)
            {
                const auto count = std::min (blockSize - done, stream.size() - position);
                const float* in = stream.data() + position;

                for (auto& channel : output)
                {
                    float* out = channel.data() + done;
                    for (std::size_t i = 0; i < count; ++i)
                        out[i] += gain * in[i];
                }

                done += count;
                position += count;
                if (position == stream.size())
                    position = 0;
            }
        }

        benchmark::DoNotOptimize (output.front().data());
        benchmark::ClobberMemory();
    }

    setCounters (state, renderCase);
}

void renderCases (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({"letters", "rate", "block", "channels"})
        ->ArgsProduct ({{0, 1, 16}, {44100, 48000, 96000}, {64, 512, 2048}, {1, 2}})
        ->MinTime (0.05)
        ->Unit (benchmark::kMicrosecond);
}
} // namespace

BENCHMARK (renderLexiphon)->Name (std::string ("Render/") + bench::engineLexiphon)->Apply (renderCases);
BENCHMARK (renderStockSampler)->Name (std::string ("Render/") + bench::engineStock)->Apply (renderCases);
BENCHMARK (renderIdealMix)->Name (std::string ("Render/") + bench::engineIdeal)->Apply (renderCases);
