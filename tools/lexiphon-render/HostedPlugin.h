#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// Finds Lexiphun in a VST3 bundle on disk and makes an instance of it through JUCE's VST3
// hosting, as a host would; the plug-in's own code is never linked into this program.
class HostedPlugin
{
public:
    // Fails, with the bundle's path in the message, when the bundle is missing, is no loadable
    // VST3 module or holds some other plug-in.
    static juce::Result load (const juce::File& bundle, double sampleRate, int blockSize,
                              std::unique_ptr<juce::AudioPluginInstance>& result);

    static juce::String expectedName();
    static juce::String expectedVendor();
};
