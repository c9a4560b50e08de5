#pragma once

#include <juce_core/juce_core.h>

// What one run of lexiphon-render was asked to do, read from its command line.
struct RenderOptions
{
    enum class AudioFormat
    {
        wav,
        flac,
        ogg
    };

    // Reads the arguments that follow the program name. On failure the result's message
    // is one line saying what was wrong, and the options are left as they were.
    static juce::Result parse (const juce::StringArray& arguments, RenderOptions& result);
    static juce::String helpText();
    static juce::String versionText();

    bool hasText() const noexcept { return textGiven; }
    bool hasTextFile() const noexcept { return textFile.isNotEmpty(); }
    bool hasMidiFile() const noexcept { return midiFile.isNotEmpty(); }
    bool hasScript() const noexcept { return hasText() || hasTextFile() || hasMidiFile(); }
    bool wantsAudio() const noexcept { return outFile.isNotEmpty(); }
    bool wantsEditor() const noexcept { return editorFile.isNotEmpty(); }
    bool hasPlugin() const noexcept { return pluginBundle != juce::File(); }

    // Paths are kept as given; "-" is standard input or output.
    juce::String text, textFile, midiFile, outFile, editorFile;
    juce::File pluginBundle; // none: search HostedPlugin::searchPath()
    AudioFormat format = AudioFormat::wav;
    double sampleRate = 44100.0, intervalMs = 650.0, gainDb = 0.0, maxSeconds = 3600.0;
    int blockSize = 512, numChannels = 2, bitsPerSample = 24, selectedLetter = -1;
    float velocity = 1.0f;
    bool normalize = false, quiet = false, showHelp = false, showVersion = false, textGiven = false;
};
