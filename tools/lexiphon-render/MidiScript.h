#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// The MIDI a render sends, in time order, with times in seconds from the start.
class MidiScript
{
public:
    struct TimedMessage
    {
        double seconds = 0.0;
        juce::MidiMessage message;
    };

    // Letters strike their keys on channel 1, one per interval; a space is a rest of one
    // interval. Any other character is refused, named in the message.
    static juce::Result fromText (const juce::String& text, double intervalMs, float velocity, MidiScript& result);

    // Every channel message of every track, timed through the file's tempo map.
    static juce::Result fromMidiFile (const juce::File& file, MidiScript& result);

    const std::vector<TimedMessage>& getMessages() const noexcept { return messages; }

    // When the last event has passed: the last message, or a trailing rest or end-of-track
    // that comes later.
    double getEndSeconds() const noexcept { return endSeconds; }

private:
    std::vector<TimedMessage> messages;
    double endSeconds = 0.0;
};
