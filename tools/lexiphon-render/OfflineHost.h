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

    // Called now and then with the seconds rendered so far.
    using Progress = std::function<void (double renderedSeconds)>;

    OfflineHost (juce::AudioPluginInstance& plugin, Settings settings);

    // Sets the bus layout (no input, mono or stereo output) and prepares the plug-in.
    juce::Result prepare();

    // Renders the script into the writer; the number of frames written is kept.
    juce::Result render (const MidiScript& script, juce::AudioFormatWriter& writer, const Progress& progress);

    void release();

    juce::int64 getFramesWritten() const noexcept { return framesWritten; }

private:
    juce::AudioPluginInstance& plugin;
    Settings settings;
    bool prepared = false;
    juce::int64 framesWritten = 0;
};
