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
    static constexpr double defaultMaxSeconds = 3600.0;

    enum class AudioFormat
    {
        wav,
        flac,
        ogg
    };

    // Reads the arguments that follow the program name. On failure the result's message
    // is one line saying what was wrong, and the options are left as they were.
    static juce::Result parse (const juce::StringArray& arguments, RenderOptions& result);

    // Where a bundle is looked for without --plugin, in order: the bundle this build made (when
    // the program runs from its build tree), then the VST3 folders of the user and the system.
    static juce::Array<juce::File> pluginSearchPath();

    static juce::String helpText();
    static juce::String versionText();

    bool wantsHelp() const noexcept { return showHelp; }
    bool wantsVersion() const noexcept { return showVersion; }
    bool hasText() const noexcept { return textGiven; }
    bool hasTextFile() const noexcept { return textFile.isNotEmpty(); }
    bool hasMidiFile() const noexcept { return midiFile.isNotEmpty(); }
    bool hasScript() const noexcept { return hasText() || hasTextFile() || hasMidiFile(); }
    bool wantsAudio() const noexcept { return outFile.isNotEmpty(); }
    bool wantsEditor() const noexcept { return editorFile.isNotEmpty(); }
    bool hasPlugin() const noexcept { return pluginBundle != juce::File(); }

    // Paths are kept as given; "-" is standard input or output.
    juce::String text;
    juce::String textFile;
    juce::String midiFile;
    juce::String outFile;
    juce::String editorFile;
    juce::File pluginBundle; // none: search pluginSearchPath()
    AudioFormat format = AudioFormat::wav;
    double sampleRate = defaultSampleRate;
    int blockSize = defaultBlockSize;
    double intervalMs = defaultIntervalMs;
    float velocity = defaultVelocity;
    int numChannels = defaultChannels;
    int bitsPerSample = defaultBits;
    int selectedLetter = -1;
    double gainDb = 0.0;
    bool normalize = false;
    bool quiet = false;
    double maxSeconds = defaultMaxSeconds;

private:
    bool showHelp = false;
    bool showVersion = false;
    bool textGiven = false;
};
