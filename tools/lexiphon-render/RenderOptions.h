#pragma once

#include <juce_core/juce_core.h>

// What one run of lexiphon-render was asked to do, read from its command line.
class RenderOptions
{
public:
    static constexpr double defaultSampleRate = 44100.0;
    static constexpr int defaultBlockSize = 512;
    static constexpr double defaultIntervalMs = 650.0;
    static constexpr float defaultVelocity = 1.0f;
    static constexpr int defaultChannels = 2;
    static constexpr int defaultBits = 24;

    // Reads the arguments that follow the program name. On failure the result's message
    // is one line saying what was wrong, and the options are left as they were.
    static juce::Result parse (const juce::StringArray& arguments, RenderOptions& result);

    // The bundle used without --plugin: the one this build made, else the user's ~/.vst3 copy.
    static juce::File defaultPluginBundle();

    static juce::String helpText();

    bool wantsHelp() const noexcept { return showHelp; }
    bool hasText() const noexcept { return textGiven; }
    bool hasMidiFile() const noexcept { return midiFile != juce::File(); }
    bool hasScript() const noexcept { return hasText() || hasMidiFile(); }
    bool wantsAudio() const noexcept { return outFile != juce::File(); }
    bool wantsEditor() const noexcept { return editorFile != juce::File(); }

    juce::String text;
    juce::File midiFile;
    juce::File outFile;
    juce::File editorFile;
    juce::File pluginBundle;
    double sampleRate = defaultSampleRate;
    int blockSize = defaultBlockSize;
    double intervalMs = defaultIntervalMs;
    float velocity = defaultVelocity;
    int numChannels = defaultChannels;
    int bitsPerSample = defaultBits;
    int selectedLetter = -1;

private:
    bool showHelp = false;
    bool textGiven = false;
};
