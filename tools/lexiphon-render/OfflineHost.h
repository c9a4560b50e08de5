#pragma once

#include "MidiScript.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

// Drives a hosted instrument offline as a host would: sets its output bus, prepares it,
// feeds it the script's MIDI block by block, writes what it plays and releases it.
class OfflineHost
{
public:
    struct Settings
    {
        double sampleRate = 44100.0;
        int blockSize = 512;
        int numChannels = 2;
    };

    // How long the output must stay silent after the last event for the render to end.
    static constexpr double silenceSeconds = 0.1;
    // Samples at or below this level (-100 dBFS) count as silence.
    static constexpr float silenceLevel = 1.0e-5f;
    // Bounds a render whose plug-in claims an infinite tail and never falls silent.
    static constexpr double longestTailSeconds = 600.0;

    // Called after every block with the fraction done, from 0 to 1.
    using Progress = std::function<void (double fractionDone)>;

    OfflineHost (juce::AudioPluginInstance& plugin, Settings settings);

    // Sets the bus layout (no input, mono or stereo output) and prepares the plug-in.
    juce::Result prepare();

    // Renders the script, scaled by gain, into the writer, or only measures it when the writer
    // is null. progress gets the fraction of the expected length done so far.
    juce::Result render (
        const MidiScript& script, juce::AudioFormatWriter* writer, float gain, const Progress& progress);

    void release();

    // The longest a render of the script may last: its last event plus the plug-in's tail.
    double getLongestSeconds (const MidiScript& script) const;

    juce::int64 getFramesWritten() const noexcept { return framesWritten; }
    // The loudest sample of the last render, after the gain.
    float getPeak() const noexcept { return peak; }
    // Samples beyond full scale, which an integer format clips.
    juce::int64 getSamplesOverFullScale() const noexcept { return overFullScale; }

private:
    double getTailSeconds() const;

    juce::AudioPluginInstance& plugin;
    Settings settings;
    bool prepared = false;
    juce::int64 framesWritten = 0;
    float peak = 0.0f;
    juce::int64 overFullScale = 0;
};
