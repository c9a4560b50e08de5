#include "OfflineHost.h"

#include <cmath>

OfflineHost::OfflineHost (juce::AudioPluginInstance& pluginToHost, Settings hostSettings)
    : plugin (pluginToHost)
    , settings (hostSettings)
{
}

juce::Result OfflineHost::prepare()
{
    auto layout = plugin.getBusesLayout();

    for (auto& input : layout.inputBuses)
        input = juce::AudioChannelSet::disabled();

    if (layout.outputBuses.isEmpty())
        return juce::Result::fail (plugin.getName() + " has no audio output");

    layout.outputBuses.getReference (0) =
        settings.numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();

    if (! plugin.setBusesLayout (layout) || plugin.getMainBusNumOutputChannels() != settings.numChannels)
        return juce::Result::fail (plugin.getName() + " refuses a " + (settings.numChannels == 1 ? "mono" : "stereo")
                                   + " output");

    plugin.setNonRealtime (true);
    plugin.setPlayConfigDetails (0, settings.numChannels, settings.sampleRate, settings.blockSize);
    plugin.prepareToPlay (settings.sampleRate, settings.blockSize);
    prepared = true;
    return juce::Result::ok();
}

void OfflineHost::release()
{
    if (prepared)
        plugin.releaseResources();

    prepared = false;
}

juce::Result OfflineHost::render (const MidiScript& script, juce::AudioFormatWriter& writer, const Progress& progress)
{
    jassert (prepared);

    const auto rate = settings.sampleRate;
    const auto toSamples = [rate] (double seconds) { return static_cast<juce::int64> (std::llround (seconds * rate)); };

    auto tailSeconds = plugin.getTailLengthSeconds();

    if (! std::isfinite (tailSeconds) || tailSeconds > longestTailSeconds)
        tailSeconds = longestTailSeconds;

    const auto lastEvent = toSamples (script.getEndSeconds());
    const auto silenceLength = toSamples (silenceSeconds);
    const auto tailEnd = lastEvent + std::max<juce::int64> (1, toSamples (std::max (0.0, tailSeconds)));

    const auto& messages = script.getMessages();
    size_t next = 0;

    const auto numBufferChannels = std::max (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (std::max (1, numBufferChannels), settings.blockSize);
    juce::AudioBuffer<float> output (settings.numChannels, settings.blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    juce::int64 position = 0;
    juce::int64 loudEnd = 0; // one past the last sample above the silence level
    auto nextReport = toSamples (1.0);
    framesWritten = 0;

    for (;;)
    {
        const auto blockEnd = position + settings.blockSize;

        midi.clear();

        while (next < messages.size())
        {
            const auto at = std::max (toSamples (messages[next].seconds), position);

            if (at >= blockEnd)
                break;

            midi.addEvent (messages[next].message, static_cast<int> (at - position));
            ++next;
        }

        buffer.clear();
        plugin.processBlock (buffer, midi);

        for (int channel = 0; channel < settings.numChannels; ++channel)
        {
            output.copyFrom (channel, 0, buffer, channel, 0, settings.blockSize);
            const auto* samples = output.getReadPointer (channel);

            for (int i = settings.blockSize; --i >= 0;)
                if (std::abs (samples[i]) > silenceLevel)
                {
                    loudEnd = std::max (loudEnd, position + i + 1);
                    break;
                }
        }

        const auto end = std::min (std::max (lastEvent, loudEnd) + silenceLength, tailEnd);
        const auto count = static_cast<int> (std::min<juce::int64> (settings.blockSize, end - position));

        if (count > 0 && ! writer.writeFromAudioSampleBuffer (output, 0, count))
            return juce::Result::fail ("writing the audio failed (is the disk full?)");

        framesWritten += std::max (0, count);
        position = blockEnd;

        if (position >= end)
            break;

        if (progress != nullptr && position >= nextReport)
        {
            progress (static_cast<double> (position) / rate);
            nextReport = position + toSamples (0.5);
        }
    }

    if (progress != nullptr)
        progress (static_cast<double> (framesWritten) / rate);

    return juce::Result::ok();
}
