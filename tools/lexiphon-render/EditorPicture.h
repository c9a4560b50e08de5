#pragma once

#include "OutputFile.h"
#include "RenderOptions.h"

#include <juce_audio_processors/juce_audio_processors.h>

// Takes the hosted plug-in's editor's picture (after clicking --select's key) and writes it
// to the target as a PNG.
class EditorPicture
{
public:
    EditorPicture (juce::AudioPluginInstance& plugin, const RenderOptions& options);

    // Returns the exit status, having said what went wrong.
    int run (OutputFile& target);

private:
    juce::AudioPluginInstance& plugin;
    const RenderOptions& options;
};
