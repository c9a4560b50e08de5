#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Opens a hosted plug-in's editor in a window on the X display, clicks a letter key if asked,
// and takes the editor's picture.
//
// A hosted VST3 editor draws into its own X window, embedded in ours by another copy of JUCE
// (the plug-in's), so a snapshot of our components would show an empty frame: the pixels are
// read back from the X server instead: from the editor's own window, kept off the screen as well
// through the Composite extension, so that another window over it is not in the picture. A
// display without Composite gives only the screen's pixels, and a window over the editor fails
// the picture.
class EditorSnapshot
{
public:
    // Fails with a one-line message when there is no usable X display.
    static juce::Result checkDisplay();

    // letterToSelect is a letter index 0-25, or -1 to click nothing.
    static juce::Result capture (juce::AudioPluginInstance& plugin, int letterToSelect, juce::Image& result);
};
