#pragma once

#include "MidiScript.h"
#include "OutputFile.h"
#include "RenderOptions.h"

#include <juce_audio_processors/juce_audio_processors.h>

// Plays the script through the hosted plug-in offline and writes the sound to the target in
// the format the options name, then reports its length, peak and clipping.
class AudioRender
{
public:
    AudioRender (juce::AudioPluginInstance& plugin, const RenderOptions& options);

    // Fails before anything is rendered when the render could outlast --max-seconds.
    juce::Result checkLength (const MidiScript& script) const;

    // Returns the exit status, having said what went wrong.
    int run (const MidiScript& script, OutputFile& target);

    // "61 s (0:01:01)": whole seconds, rounded up, with hours, minutes and seconds from a minute on.
    static juce::String describeLength (double seconds);

private:
    void report (const juce::String& target, juce::int64 frames, float peak, juce::int64 overFullScale) const;

    juce::AudioPluginInstance& plugin;
    const RenderOptions& options;
};
