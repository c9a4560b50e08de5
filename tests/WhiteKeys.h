#pragma once

// The keys the letters lie on, found from the framework's note names rather than from the
// plug-in's own table: the white keys (names without a sharp) from middle C up.

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

inline std::vector<int> whiteKeysFromMiddleC (int count = 26)
{
    std::vector<int> keys;
    for (int note = 60; static_cast<int> (keys.size()) < count; ++note)
        if (!juce::MidiMessage::getMidiNoteName (note, true, false, 4).containsChar ('#'))
            keys.push_back (note);
    return keys;
}
