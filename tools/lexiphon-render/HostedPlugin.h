#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// Finds Lexiphun in a VST3 bundle on disk and makes an instance of it through JUCE's VST3
// hosting, as a host would; the plug-in's own code is never linked into this program.
class HostedPlugin
{
public:
    // path is a bundle, or a folder of bundles of which the first holding Lexiphun is used.
    // Fails, naming what was found and why it did not load, when the bundle is missing, is no
    // loadable VST3 module or holds some other plug-in.
    static juce::Result load (
        const juce::File& path, double sampleRate, int blockSize, std::unique_ptr<juce::AudioPluginInstance>& result);

    // Where a bundle is looked for without --plugin, in order: the bundle this build made (when
    // the program runs from its build tree), then the VST3 folders of the user and the system.
    static juce::Array<juce::File> searchPath();

    // Loads the first of the bundles that exists.
    static juce::Result loadFirstOf (const juce::Array<juce::File>& bundles, double sampleRate, int blockSize,
        std::unique_ptr<juce::AudioPluginInstance>& result);

    static juce::String expectedName();
    static juce::String expectedVendor();

private:
    static juce::Result loadBundle (
        const juce::File& bundle, double sampleRate, int blockSize, std::unique_ptr<juce::AudioPluginInstance>& result);
};
