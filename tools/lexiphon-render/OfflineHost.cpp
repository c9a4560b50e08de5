/*
 * Plays a script through an instrument plug-in without an audio device. prepare() must succeed
 * first: it settles the bus layout and readies the plug-in, and render() then steps through the
 * script in blocks of fixed size until release() ends the session. Times become whole sample
 * positions counted from the start of the render. After each block render() works out again where
 * the output ends, so the last block may be written in part. The frame count and levels are reset
 * by each render() and describe the latest one.
 */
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

    // The channel count is checked as well as the layout's acceptance, because render() copies
    // exactly numChannels channels out of the plug-in's buffer.
    if (!plugin.setBusesLayout (layout) || plugin.getMainBusNumOutputChannels() != settings.numChannels)
        return juce::Result::fail (
            plugin.getName() + " refuses a " + (settings.numChannels == 1 ? "mono" : "stereo") + " output");

    // Set before prepareToPlay(), so the plug-in already knows it runs offline when it allocates
    // and configures itself.
    plugin.setNonRealtime (true);
    plugin.setPlayConfigDetails (0, settings.numChannels, settings.sampleRate, settings.blockSize);
    plugin.prepareToPlay (settings.sampleRate, settings.blockSize);
    prepared = true;
    return juce::Result::ok();
}

void OfflineHost::release()
{
    // A second call, or one without a successful prepare(), does nothing.
    if (prepared)
        plugin.releaseResources();

    prepared = false;
}

double OfflineHost::getTailSeconds() const
{
    const auto tailSeconds = plugin.getTailLengthSeconds();

    // An infinite or NaN tail fails the finite test and gets the longest tail allowed.
    if (!std::isfinite (tailSeconds) || tailSeconds > longestTailSeconds)
        return longestTailSeconds;

    return std::max (0.0, tailSeconds);
}

double OfflineHost::getLongestSeconds (const MidiScript& script) const
{
    return script.getEndSeconds() + getTailSeconds();
}

juce::Result OfflineHost::render (
    const MidiScript& script, juce::AudioFormatWriter* writer, float gain, const Progress& progress)
{
    jassert (prepared);

    const auto rate = settings.sampleRate;
    const auto toSamples = [rate] (double seconds) { return static_cast<juce::int64> (std::llround (seconds * rate)); };

    const auto lastEvent = toSamples (script.getEndSeconds());
    const auto silenceLength = toSamples (silenceSeconds);
    // The tail lasts at least one sample so that the last event is still played. With blocks of
    // 512, an event at sample 512 and no tail, the end is 513, which forces the second block that
    // carries it.
    const auto tailEnd = lastEvent + std::max<juce::int64> (1, toSamples (getTailSeconds()));

    const auto& messages = script.getMessages();
    size_t next = 0;

    // processBlock() takes input and output in the same buffer, so it needs the larger of the two
    // channel counts.
    const auto numBufferChannels = std::max (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (std::max (1, numBufferChannels), settings.blockSize);
    juce::AudioBuffer<float> output (settings.numChannels, settings.blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    juce::int64 position = 0;
    juce::int64 loudEnd = 0; // one past the last sample above the silence level
    framesWritten = 0;
    peak = 0.0f;
    overFullScale = 0;

    for (;;)
    {
        const auto blockEnd = position + settings.blockSize;

        midi.clear();

        while (next < messages.size())
        {
            // A time before this block is moved to its first sample, so the offset below is never
            // negative. In the block from 512 to 1023, an event at 700 gets offset 188 and one at
            // 1024 waits.
            const auto at = std::max (toSamples (messages[next].seconds), position);

            if (at >= blockEnd)
                break;

            midi.addEvent (messages[next].message, static_cast<int> (at - position));
            ++next;
        }

        buffer.clear();
        plugin.processBlock (buffer, midi);

        // Silence is judged on what the plug-in played, so the gain never changes the length.
        for (int channel = 0; channel < settings.numChannels; ++channel)
        {
            output.copyFrom (channel, 0, buffer, channel, 0, settings.blockSize);
            const auto* samples = output.getReadPointer (channel);

            // Searching backwards finds the channel's last loud sample first, which is the one
            // that matters.
            for (int i = settings.blockSize; --i >= 0;)
                if (std::abs (samples[i]) > silenceLevel)
                {
                    loudEnd = std::max (loudEnd, position + i + 1);
                    break;
                }
        }

        // With a last event at 44100, sound up to 50000 and a rate of 44100, the end is 50000 +
        // 4410 = 54410, unless the tail ends sooner. Later sound can move the end back, but it
        // never moves forward.
        const auto end = std::min (std::max (lastEvent, loudEnd) + silenceLength, tailEnd);
        const auto count = static_cast<int> (std::min<juce::int64> (settings.blockSize, end - position));

        if (count > 0)
        {
            if (gain != 1.0f)
                output.applyGain (0, count, gain);

            for (int channel = 0; channel < settings.numChannels; ++channel)
            {
                const auto* samples = output.getReadPointer (channel);

                for (int i = 0; i < count; ++i)
                {
                    const auto level = std::abs (samples[i]);
                    peak = std::max (peak, level);
                    // Channels count separately: a stereo frame beyond full scale on both sides
                    // adds two. A level of exactly 1.0 does not count.
                    overFullScale += level > 1.0f ? 1 : 0;
                }
            }

            if (writer != nullptr && !writer->writeFromAudioSampleBuffer (output, 0, count))
                return juce::Result::fail ("the audio writer failed");
        }

        framesWritten += std::max (0, count);
        position = blockEnd;

        if (position >= end)
            break;

        // tailEnd is the longest the render can last, so one that falls silent early finishes
        // before the fraction reaches 1.
        if (progress != nullptr)
            progress (std::min (
                1.0, static_cast<double> (position) / static_cast<double> (std::max<juce::int64> (1, tailEnd))));
    }

    return juce::Result::ok();
}
