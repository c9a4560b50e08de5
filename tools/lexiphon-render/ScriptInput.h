#pragma once

#include "MidiScript.h"
#include "RenderOptions.h"

// Reads what the options ask to play (--text, --text-file or --midi, from a file or standard
// input) into a script.
class ScriptInput
{
public:
    // Returns the exit status, 0 when the script is ready, having said what went wrong.
    static int load (const RenderOptions& options, MidiScript& script);

    // The text a --text-file holds: UTF-8, with its line ends and tabs read as spaces. name is
    // how the message refers to the file.
    static juce::Result textFromData (const juce::MemoryBlock& data, const juce::String& name, juce::String& text);
};
