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
    // interval. Other characters are refused, all of them named in the message.
    static juce::Result fromText (const juce::String& text, double intervalMs, float velocity, MidiScript& result);

    // Every channel message of every track of a Standard MIDI File, timed through its tempo map.
    // name is how messages refer to the file. A file cut short is "truncated"; a time
    // division or tempo of 0 makes it "corrupt".
    static juce::Result fromMidiData (const juce::MemoryBlock& data, const juce::String& name, MidiScript& result);

    const std::vector<TimedMessage>& getMessages() const noexcept { return messages; }

    // When the last event has passed: the last channel message, or for text a trailing rest.
    double getEndSeconds() const noexcept { return endSeconds; }

    // Note-ons that strike no letter key, in order, and how many there were.
    const std::vector<int>& getNotesOutsideKeys() const noexcept { return outsideKeys; }

private:
    std::vector<TimedMessage> messages;
    std::vector<int> outsideKeys;
    double endSeconds = 0.0;
};
